#pragma once
// sgColors: the colour range table of the options tab, two columns (labels,
// colours) under a title row, 78 × 18 pixel cells. A double click on a row edits
// that row's colour in a colour dialog; the right button offers "Вернуть к
// изначальным", which sets all seven colours back to their defaults.
#include <QAction>
#include <QColor>
#include <QMenu>
#include <QWidget>

#include <functional>

namespace rof2 {

class OptionModel;

class ColorTable : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumnWidth = 78;
    static constexpr int kRowHeight = 18;
    static constexpr int kRows = 8;

    ColorTable(OptionModel& options, QWidget* parent = nullptr);

    // The colour dialog (dlgColor): returns the chosen colour, or an invalid one when
    // the user cancels. Tests put their own answer here.
    std::function<QColor(const QColor& initial, QWidget* parent)> PickColour;

    // The cell under a point: column 0 or 1, row 0 (titles) to 7; -1 outside.
    QPoint CellAt(const QPoint& pos) const;
    // Remembers the cell of a mouse press; a double click then edits its row.
    void MouseDownAt(const QPoint& cell) { pressed_ = cell; }
    void EditColour(); // the double-click reaction
    QString CellText(int column, int row) const;

    QMenu* PopM1;
    QAction* N1; // "Вернуть к изначальным"

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    OptionModel& options_;
    QPoint pressed_{-1, -1};
};

} // namespace rof2
