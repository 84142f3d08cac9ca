#pragma once
// The records grid dbg3: a read-only table over RecordsModel with a row
// indicator, whole-row selection that stays visible without focus, the four
// leading columns frozen (an overlay view on the same model and selection, as
// level columns scroll sideways beneath it), the sensor columns laid out by the
// maximum sensor count, and hover hints built when the pointer enters another cell.
#include <QTableView>

#include <functional>
#include <vector>

namespace rof2 {

class OptionModel;
class RecordsModel;
class RecordsDelegate;

class RecordsGrid : public QTableView {
    Q_OBJECT
public:
    static inline const QColor kBackground{220, 220, 220}; // 14474460
    static constexpr int kRowHeight = 18;

    RecordsGrid(RecordsModel* model, const OptionModel& options, QWidget* parent = nullptr);

    RecordsModel* Model() const { return model_; }
    QTableView* Frozen() const { return frozen_; }

    // Shows the levels 1 ... n with width 38 and hides the rest (n is brought into 0 ... 24).
    // A column whose texts need more than its designed width is as wide as its longest text.
    void SetSensorColumns(int n);
    // The width a column takes when shown: the designed one, or more where a text of the
    // records read (over-limit marker in bold included) or the title would not fit.
    int FittedWidth(int column) const { return fitted_.at(static_cast<size_t>(column)); }
    // Pixels a cell needs beside its text: the bold text of a level above the setpoint
    // starts 2 pixels in and must end a pixel clear of the grid line, which takes one.
    static constexpr int kCellMargin = 2 + 1 + 1;

    // --- Hover hints ---
    // The program's hints switch (HintsEn); switching it off takes the shown hint away.
    bool HintsEnabled() const;
    // The cell under a point of one of the grid's parts (viewports, headers), counted as
    // the user sees it: column 0 the row indicator, 1 to 4 the frozen columns, then the
    // shown levels; row -1 the title row or no row. Column -1: no column.
    QPoint CellAt(const QWidget* part, const QPoint& pos) const;
    // dbg3MouseMove for a grid cell: rebuilds the hint when the cell differs from the last
    // one and shows it at `globalPos`. True when the hint was rebuilt.
    bool dbg3MouseMove(const QPoint& cell, const QPoint& globalPos);
    // The grid's current hint text, lines separated by a carriage return.
    QString HintText() const { return hint_; }
    int HintBuilds() const { return hintBuilds_; }

    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void updateGeometries() override;

private:
    // Works the fitted widths out again and applies them to the shown columns.
    void FitColumns();
    void UpdateFrozenGeometry();
    void ForgetHintCell();
    void HintsSwitched();
    int FrozenWidth() const;

    RecordsModel* model_;
    RecordsDelegate* delegate_;
    QTableView* frozen_;
    const OptionModel& options_;
    QPoint hintCell_{-2, -2};
    QString hint_;
    int hintBuilds_ = 0;
    std::vector<int> fitted_;
};

} // namespace rof2
