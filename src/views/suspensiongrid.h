#pragma once
// dbgPodvs: the editable grid of the suspension registry. In-place editing with
// Tab and Enter moving from cell to cell, the cell clipboard actions, a guard
// that saves (or drops) the row being edited before the cursor leaves it, and
// the hints of the title cells, shown at once.
#include "models/suspensionmodel.h"

#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>

namespace rof2 {

// The cell editors: whole numbers for the number and the sensor count, at most
// 128 characters for the description; Enter acts like Tab.
class SuspensionDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    QWidget* Editor() const { return editor_; }

signals:
    // The user typed into a cell of `row` (the row goes into editing at once).
    void typingStarted(int row) const;

protected:
    bool eventFilter(QObject* editor, QEvent* event) override;

private:
    mutable QPointer<QWidget> editor_;
};

class SuspensionGrid : public QTableView {
    Q_OBJECT
public:
    static constexpr int kNomerWidth = 50;
    static constexpr int kSensCntWidth = 56;
    static constexpr int kIndicatorWidth = 12;

    static QString StandingHint(); // the grid's three-line hint
    // The hint over the title cell of a grid column (0 is the indicator; -1 outside).
    static QString TitleHint(int gridColumn);

    SuspensionGrid(SuspensionModel* model, QWidget* parent = nullptr);
    SuspensionModel* Model() const { return model_; }

    // Asked before the cursor leaves the current row; false keeps it there.
    std::function<bool()> LeaveRow;
    // Whether hints are shown at all (the program's hints switch).
    std::function<bool()> HintsEnabled = [] { return true; };

    // Moves the cursor to `row` through the guard, keeping the column.
    bool GoToRow(int row);
    // Writes an open cell editor into the row, or throws it away.
    void SubmitEditor();
    void DiscardEditor();

    // The grid's hint now, with its line breaks as the program keeps them.
    QString Hint() const;
    // The cell of the last mouse move as (grid column, grid row); row 0 is the title row,
    // column 0 the indicator, (-1, -1) outside every cell.
    QPoint LastCell() const { return lastCell_; }
    // The cell under a point of the grid (or of one of its parts).
    QPoint CellAt(const QWidget* part, const QPoint& pos) const;
    // Handles a pointer move over `part` at `pos` as the grid does.
    void PointerMoved(const QWidget* part, const QPoint& pos);

signals:
    void insertRequested(bool append); // Insert key; Down on the last row appends
    void deleteRequested();            // Ctrl+Delete
    void cancelRequested();            // Esc outside a cell editor
    void focusLeft();                  // the keyboard went to another control

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void SizeColumns();
    QModelIndex Guarded(const QModelIndex& target);
    void SetHint(const QString& hint);
    void CopySelection();
    void ClearCell(const QModelIndex& index);

    SuspensionModel* model_;
    SuspensionDelegate* delegate_;
    QPoint lastCell_{-1, -1};
};

} // namespace rof2
