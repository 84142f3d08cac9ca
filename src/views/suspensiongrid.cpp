/*
 * Edits the suspension registry in a table view over SuspensionModel and guards every move off a
 * row that has unsaved changes. Keyboard moves, clicks and GoToRow all pass their target through
 * Guarded. Guarded commits the open cell editor, asks LeaveRow, and then finds the aimed-at row
 * again by its number, because saving can reorder rows. The delegate reports the first keystroke
 * so the row is marked pending, and it turns plain Enter into commit-and-next. Event filters on
 * the viewport, both headers and the corner map the pointer to grid coordinates for the hints, and
 * keys for insert, delete and cancel become signals.
 */
#include "views/suspensiongrid.h"

#include "views/hinttext.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QToolTip>

namespace rof2 {

// --- SuspensionDelegate ---

QWidget* SuspensionDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                          const QModelIndex& index) const {
    auto* e = new QLineEdit(parent);
    e->setFrame(false);
    // Comment cells get only a length cap. Number cells take an optional sign and at most five
    // digits, with the empty text included, so a cell can be cleared while typing.
    if (index.column() == SuspensionModel::ColComment) {
        e->setMaxLength(SuspensionModel::kCommentMax);
    } else {
        // Whole numbers only; out-of-range values are left to the table, which
        // names the rule they break.
        e->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[+-]?\\d{0,5}")), e));
        e->setAlignment(Qt::AlignCenter);
    }
    const int row = index.row();
    // createEditor is const, but emitting a signal needs a non-const object.
    auto* self = const_cast<SuspensionDelegate*>(this);
    // textEdited fires only on the user's typing, not on the text the editor is loaded with, so
    // opening a cell does not mark its row.
    connect(e, &QLineEdit::textEdited, self, [self, row] { emit self->typingStarted(row); });
    // Kept so that the grid's SubmitEditor and DiscardEditor can reach the open editor.
    editor_ = e;
    return e;
}

bool SuspensionDelegate::eventFilter(QObject* object, QEvent* event) {
    auto* editor = qobject_cast<QWidget*>(object);
    if (editor && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        // The keypad flag is masked so that the keypad's Enter counts as plain; Shift+Enter and
        // similar keys fall through to the base handling.
        const bool plain = (k->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (plain && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::EditNextItem);
            // The key is consumed so that the editor does not also handle it after being committed
            // and closed.
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

// --- SuspensionGrid ---

QString SuspensionGrid::StandingHint() {
    return QStringLiteral("Редактор подвесок.\r\n"
                          "Номер подвески и количество датчиков обязательно должны иметь "
                          "ненулевые значения.\r\n"
                          "Описание может содержать любую информацию, заполняется по желанию.");
}

// gridColumn is CellAt's 1-based column: 1 to 3 are the three column titles, while 0 (the corner)
// and -1 (outside) get the general text.
QString SuspensionGrid::TitleHint(int gridColumn) {
    switch (gridColumn) {
    case 1:
        return QStringLiteral("Заводской номер подвески.\rОбязательно должен иметь значение!\r"
                              "Диапазон: от 1 до 255.");
    case 2:
        return QStringLiteral("Количество датчиков в исправной подвеске.\r"
                              "Обязательно должно иметь значение!\rДиапазон: от 1 до 24.");
    case 3:
        return QStringLiteral("Произвольная информация о подвеске.\rЗаполняется по желанию.\r"
                              "Отображается в подсказках на таблице температур.\r"
                              "Может содержать до 128 символов.");
    default:
        return QStringLiteral("Редактор свойств термоподвесок");
    }
}

SuspensionGrid::SuspensionGrid(SuspensionModel* model, QWidget* parent)
    : QTableView(parent), model_(model), delegate_(new SuspensionDelegate(this)) {
    setObjectName(QStringLiteral("dbgPodvs"));
    setModel(model_);
    setItemDelegate(delegate_);
    // AnyKeyPressed lets typing on a cell open its editor with that key.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setTabKeyNavigation(true);
    setWordWrap(false);
    setAlternatingRowColors(false);

    QHeaderView* h = horizontalHeader();
    h->setSectionResizeMode(QHeaderView::Interactive);
    SizeColumns();
    h->setStretchLastSection(true);
    h->setHighlightSections(false);
    h->setSectionsClickable(false);
    QHeaderView* v = verticalHeader(); // the row indicator
    v->setSectionResizeMode(QHeaderView::Fixed);
    v->setDefaultSectionSize(18);
    v->setFixedWidth(kIndicatorWidth);
    v->setSectionsClickable(false);
    v->setHighlightSections(false);

    connect(delegate_, &SuspensionDelegate::typingStarted, this, [this](int row) {
        // Only the first keystroke on a row calls Edit; later ones on the already pending row do
        // not.
        if (model_->PendingRow() != row)
            model_->Edit(row);
    });

    // The title hints follow the pointer over every part of the grid.
    QList<QWidget*> parts = {viewport(), h->viewport(), v->viewport()};
    // The first button child found is taken to be the corner button above the row indicator.
    if (auto* corner = findChild<QAbstractButton*>())
        parts << corner;
    for (QWidget* w : parts) {
        // Tracking makes these parts send MouseMove with no button held, which the hints need.
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
    SetHint(StandingHint());

    // The keyboard leaving the grid (not for its own cell editor, not for another window).
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        auto inside = [this](QWidget* w) { return w && (w == this || isAncestorOf(w)); };
        // Reported only when focus goes from the grid or a descendant, such as its cell editor, to
        // another widget in the same window; focus going to nothing or to another window is
        // ignored.
        if (inside(old) && now && !inside(now) && now->window() == window())
            emit focusLeft();
    });
}

void SuspensionGrid::SizeColumns() {
    // 50 and 56 pixels as designed; wider only where this platform's font would
    // not fit the title into them.
    QHeaderView* h = horizontalHeader();
    // Example: a header margin of 4 gives 12 pixels of padding, so a title 45 pixels wide needs 57
    // and widens its column past 50.
    const int margins = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h) + 4;
    const QFontMetrics fm(h->font());
    const int widths[] = {kNomerWidth, kSensCntWidth};
    for (int c : {int(SuspensionModel::ColNomer), int(SuspensionModel::ColSensCnt)}) {
        const int needed = fm.horizontalAdvance(SuspensionModel::Title(c)) + margins;
        h->resizeSection(c, std::max(widths[c], needed));
    }
}

void SuspensionGrid::changeEvent(QEvent* e) {
    QTableView::changeEvent(e);
    if (e->type() == QEvent::FontChange)
        SizeColumns();
}

QString SuspensionGrid::Hint() const {
    return property("hint").toString();
}

void SuspensionGrid::SetHint(const QString& hint) {
    setProperty("hint", hint);
    setToolTip(ForScreen(hint));
}

QPoint SuspensionGrid::CellAt(const QWidget* part, const QPoint& pos) const {
    const QPoint outside(-1, -1);
    if (part == viewport()) {
        const int r = rowAt(pos.y()), c = columnAt(pos.x());
        // The coordinates are 1-based, with 0 for the headers: cell (row 2, column 0) is (1, 3),
        // the header over column 1 is (2, 0), row 0's indicator is (0, 1), and anywhere else is
        // (-1, -1).
        return r < 0 || c < 0 ? outside : QPoint(c + 1, r + 1);
    }
    if (part == horizontalHeader()->viewport()) {
        const int c = horizontalHeader()->logicalIndexAt(pos.x());
        return c < 0 ? outside : QPoint(c + 1, 0);
    }
    if (part == verticalHeader()->viewport()) {
        const int r = verticalHeader()->logicalIndexAt(pos.y());
        return r < 0 ? outside : QPoint(0, r + 1);
    }
    if (part && part->parentWidget() == this && qobject_cast<const QAbstractButton*>(part))
        return QPoint(0, 0); // the corner above the indicator
    return outside;
}

void SuspensionGrid::PointerMoved(const QWidget* part, const QPoint& pos) {
    const QPoint cell = CellAt(part, pos);
    // The hint changes only when the pointer reaches another cell, not on every pixel.
    if (cell == lastCell_)
        return;
    // A header cell (y 0) takes its column's title, with the corner counting as column 0; leaving
    // the grid (y -1) brings back the general text.
    lastCell_ = cell;
    // Over a data row the hint stays what it was.
    if (cell.y() <= 0)
        SetHint(TitleHint(cell.y() == 0 ? cell.x() : -1));
    // HintsEnabled may be unset; then nothing pops up, but the stored hint and the tooltip still
    // change.
    if (part && HintsEnabled && HintsEnabled())
        ShowHint(part->mapToGlobal(pos), ForScreen(Hint()), const_cast<QWidget*>(part));
}

bool SuspensionGrid::eventFilter(QObject* watched, QEvent* e) {
    auto* part = qobject_cast<QWidget*>(watched);
    if (part && e->type() == QEvent::MouseMove) {
        PointerMoved(part, static_cast<QMouseEvent*>(e)->position().toPoint());
    } else if (part && e->type() == QEvent::ToolTip) {
        // The grid's own hint, not the cells' texts.
        if (HintsEnabled && HintsEnabled())
            ShowHint(static_cast<QHelpEvent*>(e)->globalPos(), ForScreen(Hint()), part);
        // The event is always consumed, so no tooltip shows while hints are off.
        return true;
    }
    return QTableView::eventFilter(watched, e);
}

void SuspensionGrid::SubmitEditor() {
    QWidget* editor = delegate_->Editor();
    if (state() == QAbstractItemView::EditingState && editor) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void SuspensionGrid::DiscardEditor() {
    QWidget* editor = delegate_->Editor();
    // RevertModelCache closes the editor without committing, so the typed text is dropped.
    if (state() == QAbstractItemView::EditingState && editor)
        closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

QModelIndex SuspensionGrid::Guarded(const QModelIndex& target) {
    // Nothing is checked for an invalid target, when no edit is pending, or for a move within the
    // same row.
    const QModelIndex cur = currentIndex();
    if (!target.isValid() || !model_->Pending() || (cur.isValid() && target.row() == cur.row()))
        return target;
    // A cell still being typed into belongs to the row that is being left.
    SubmitEditor();
    // The target's number is read before LeaveRow, because LeaveRow may save and reorder the rows.
    const std::optional<int> nomer = model_->StoredNomer(target.row());
    const int column = target.column();
    const int oldRow = target.row();
    if (LeaveRow && !LeaveRow()) {
        // On refusal the cursor goes back to the pending row, or stays on the current row if none
        // is marked, and keeps its column.
        const int r = model_->PendingRow() >= 0 ? model_->PendingRow() : cur.row();
        return model_->index(r, cur.isValid() ? cur.column() : column);
    }
    // Saving may have moved rows (a saved row goes to its number's place, a
    // dropped new row takes its line with it): go to the row aimed at.
    int row = nomer ? model_->RowOfNomer(*nomer) : -1;
    // A new row has no stored number, and a saved row's number may no longer be found. In both
    // cases the old index is kept in range: aiming at row 5 of a registry now 5 rows long gives
    // row 4.
    if (row < 0)
        row = std::clamp(oldRow, 0, std::max(0, model_->RowCount() - 1));
    return model_->index(row, column);
}

bool SuspensionGrid::GoToRow(int row) {
    SubmitEditor();
    if (row < 0 || row >= model_->RowCount())
        return false;
    const QModelIndex cur = currentIndex();
    const QModelIndex target = Guarded(model_->index(row, cur.isValid() ? cur.column() : 0));
    if (!target.isValid())
        return false;
    setCurrentIndex(target);
    return !model_->Pending() || target.row() == model_->PendingRow();
}

QModelIndex SuspensionGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const QModelIndex cur = currentIndex();
    const int lastColumn = SuspensionModel::kColumnCount - 1;
    QModelIndex next;
    // Tab runs along the row and on to the next one; it does not wrap to the top.
    if (cur.isValid() && action == MoveNext && cur.column() == lastColumn) {
        // At the last column Tab goes to the first column of the next row. On the last row it
        // stays in that row: (row 2, column 2) of three rows becomes (2, 0).
        const int row = cur.row() + 1 < model_->RowCount() ? cur.row() + 1 : cur.row();
        next = model_->index(row, 0);
    } else if (cur.isValid() && action == MovePrevious && cur.column() == 0) {
        // Shift+Tab at the first column goes to the previous row's last column; on row 0 it goes
        // to the same row's last column.
        next = model_->index(cur.row() > 0 ? cur.row() - 1 : cur.row(), lastColumn);
    } else {
        next = QTableView::moveCursor(action, modifiers);
    }
    // Every keyboard move, including the base class's arrows and paging, passes the guard.
    return Guarded(next);
}

void SuspensionGrid::CopySelection() {
    QModelIndexList cells = selectionModel()->selectedIndexes();
    if (cells.isEmpty() && currentIndex().isValid())
        cells << currentIndex();
    if (cells.isEmpty())
        return;
    // QModelIndex orders by row, then column, so the text follows reading order whatever order the
    // cells were selected in.
    std::sort(cells.begin(), cells.end());
    QString text;
    int row = cells.first().row();
    bool first = true;
    for (const QModelIndex& i : cells) {
        if (!first)
            text += i.row() != row ? QStringLiteral("\n") : QStringLiteral("\t");
        text += i.data(Qt::DisplayRole).toString();
        row = i.row();
        first = false;
    }
    QGuiApplication::clipboard()->setText(text);
}

void SuspensionGrid::ClearCell(const QModelIndex& index) {
    // Goes through the model's setData as typing an empty text would.
    if (index.isValid())
        model_->setData(index, QString(), Qt::EditRole);
}

void SuspensionGrid::keyPressEvent(QKeyEvent* e) {
    const QModelIndex cur = currentIndex();
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    if ((e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab) && (mods & Qt::ControlModifier)) {
        // Tab moves between the cells; with Ctrl it changes the page, as everywhere else.
        e->ignore();
        return;
    }
    if (e->matches(QKeySequence::Copy)) {
        CopySelection();
    } else if (e->matches(QKeySequence::Cut)) {
        CopySelection();
        // Cut copies the whole selection but clears only the current cell.
        ClearCell(cur);
    } else if (e->matches(QKeySequence::Paste)) {
        if (cur.isValid()) {
            const QString text = QGuiApplication::clipboard()->text();
            // Only the first line of the clipboard goes in, with carriage returns removed: 12, CR,
            // LF, 34 puts 12.
            model_->setData(cur, text.section(QLatin1Char('\n'), 0, 0).remove(QLatin1Char('\r')),
                            Qt::EditRole);
        }
    } else if (e->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else if (mods == Qt::NoModifier &&
               (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        // Enter outside an editor takes the same path as Tab, guard included.
        const QModelIndex next = moveCursor(MoveNext, Qt::NoModifier);
        if (next.isValid())
            setCurrentIndex(next);
    } else if (mods == Qt::NoModifier && e->key() == Qt::Key_Insert) {
        // Insert asks for a new row with false, while the Down arrow on the last row (or in an
        // empty grid) asks with true.
        emit insertRequested(false);
    } else if (mods == Qt::NoModifier && e->key() == Qt::Key_Down &&
               (model_->RowCount() == 0 ||
                (cur.isValid() && cur.row() == model_->RowCount() - 1))) {
        emit insertRequested(true);
    } else if (mods == Qt::ControlModifier && e->key() == Qt::Key_Delete) {
        emit deleteRequested();
    } else if (mods == Qt::NoModifier && e->key() == Qt::Key_Delete) {
        ClearCell(cur);
    } else if (mods == Qt::NoModifier && e->key() == Qt::Key_Escape) {
        emit cancelRequested();
    } else if (model_->RowCount() == 0 && !e->text().isEmpty() && e->text().at(0).isPrint()) {
        // Typing into an empty registry starts a new row with that key.
        emit insertRequested(true);
        // The key goes to the table only if a row now exists, so that it can start editing there.
        if (model_->RowCount() > 0)
            QTableView::keyPressEvent(e);
    } else {
        QTableView::keyPressEvent(e);
        // The method returns without accepting the key, because the base handler has already
        // decided whether the key was used.
        return;
    }
    e->accept();
}

void SuspensionGrid::mousePressEvent(QMouseEvent* e) {
    // Any open editor is committed before the click is judged, so its text belongs to the row
    // being left.
    SubmitEditor();
    const QModelIndex cur = currentIndex();
    const QModelIndex hit = indexAt(e->position().toPoint());
    if (hit.isValid() && model_->Pending() && (!cur.isValid() || hit.row() != cur.row())) {
        const QModelIndex target = Guarded(hit);
        if (target != hit) { // refused, or the rows moved under the pointer
            setCurrentIndex(target);
            // Focus is set here because the base press handling, which would set it, is skipped.
            setFocus(Qt::MouseFocusReason);
            e->accept();
            return;
        }
    }
    QTableView::mousePressEvent(e);
}

} // namespace rof2
