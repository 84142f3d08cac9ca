/*
 * Runs the suspension registry tab. It builds the title, a SuspensionGrid and a navigator, and
 * sends the grid's key signals and the navigator's buttons to the save, insert, delete, cancel,
 * edit and refresh actions on the SuspensionModel it owns. The grid asks LeaveRow before its
 * cursor leaves a row, so a changed pending row is posted through SaveRow and an untouched one is
 * cancelled. After a save or a delete succeeds, RefreshSuspensionLists pushes the registered
 * numbers to the other tabs through the Fill callbacks and suspensionsChanged. shown_ is set only
 * by non-spontaneous show and hide events, and it gates every navigator button.
 */
#include "views/suspensionstab.h"

#include "views/recordsgrid.h"
#include "views/recordstab.h"

#include "operations/statustext.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QShowEvent>
#include <QVBoxLayout>

namespace rof2 {

// A function-local static, built on the first call and shared by every later caller; the
// constructor passes it to DBNPodvs->SetHints.
const std::array<QString, DbNavigator::kButtonCount>& SuspensionsTab::NavigatorHints() {
    // The double spaces are the program's own.
    static const std::array<QString, DbNavigator::kButtonCount> hints = {
        QStringLiteral("Первая подвеска"),        QStringLiteral("Предыдущая  подвеска"),
        QStringLiteral("Следующая  подвеска"),    QStringLiteral("Последняя  подвеска"),
        QStringLiteral("Добавить  подвеску"),     QStringLiteral("Удалить подвеску"),
        QStringLiteral("Редактировать подвеску"), QStringLiteral("Применить изменения"),
        QStringLiteral("Отменить изменения"),     QStringLiteral("Освежить данные"),
    };
    return hints;
}

SuspensionsTab::SuspensionsTab(Rof2Store& store, DialogService& dialogs, QWidget* parent)
    : QWidget(parent), store_(store), dialogs_(dialogs), model_(new SuspensionModel(store, this)) {
    setObjectName(QStringLiteral("tsPodvs"));
    auto* lay = new QVBoxLayout(this);
    // The grid ends 4 pixels inside the page on the right; the same on the left
    // keeps the navigator, centred in its group, centred under the grid too.
    lay->setContentsMargins(4, 4, 4, 4);
    lay->setSpacing(4);

    lblTitle = new QLabel(kTitle, this);
    lblTitle->setObjectName(QStringLiteral("lblPodvsTitle"));
    lblTitle->setAlignment(Qt::AlignCenter);
    QFont f = lblTitle->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 2);
    lblTitle->setFont(f);
    lay->addWidget(lblTitle);

    dbgPodvs = new SuspensionGrid(model_, this);
    // The stretch factor 1 gives the grid all spare height; the title and the navigator group keep
    // their natural heights.
    lay->addWidget(dbgPodvs, 1);

    gr1 = new QGroupBox(this);
    gr1->setObjectName(QStringLiteral("gr1"));
    auto* gl = new QHBoxLayout(gr1);
    gl->setContentsMargins(4, 4, 4, 4);
    DBNPodvs = new DbNavigator(gr1);
    DBNPodvs->setObjectName(QStringLiteral("DBNPodvs"));
    DBNPodvs->SetHints(NavigatorHints());
    // Equal stretches on both sides keep the navigator centred however wide the group grows.
    gl->addStretch(1);
    gl->addWidget(DBNPodvs);
    gl->addStretch(1);
    lay->addWidget(gr1);

    // The grid's guard runs the tab's LeaveRow, so any cursor move in the grid can trigger a save
    // or a cancel first.
    dbgPodvs->LeaveRow = [this] { return LeaveRow(); };
    connect(dbgPodvs, &SuspensionGrid::insertRequested, this, &SuspensionsTab::InsertRow);
    connect(dbgPodvs, &SuspensionGrid::deleteRequested, this, &SuspensionsTab::DeleteRow);
    connect(dbgPodvs, &SuspensionGrid::cancelRequested, this, &SuspensionsTab::CancelRow);
    connect(dbgPodvs, &SuspensionGrid::focusLeft, this, [this] {
        // A new row left untouched is dropped when the grid loses the keyboard.
        if (model_->GetState() == SuspensionModel::State::Insert && !model_->Modified() &&
            !model_->Cancel())
            dialogs_.Beep();
    });
    connect(DBNPodvs, &DbNavigator::clicked, this, &SuspensionsTab::NavigatorClicked);
    // These four connections keep the navigator's buttons in step with the model's state and row
    // count.
    connect(model_, &SuspensionModel::stateChanged, this, &SuspensionsTab::UpdateNavigator);
    connect(model_, &QAbstractItemModel::modelReset, this, &SuspensionsTab::UpdateNavigator);
    connect(model_, &QAbstractItemModel::rowsInserted, this, &SuspensionsTab::UpdateNavigator);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, &SuspensionsTab::UpdateNavigator);
    connect(dbgPodvs->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // An invalid current index (no row) clears the indicator with -1; the navigator is
                // updated because First, Prior, Next and Last depend on the row.
                model_->SetIndicatorRow(current.isValid() ? current.row() : -1);
                UpdateNavigator();
            });
    // shown_ is still false at this point, so every navigator button starts disabled until the tab
    // is first shown.
    UpdateNavigator();
}

// Only rows that carry a nomer are collected, in the order the store returns them; rows without a
// number are skipped.
std::vector<int> SuspensionsTab::SuspensionNumbers() const {
    std::vector<int> out;
    for (const SuspensionRow& r : store_.Suspensions()) {
        if (r.nomer)
            out.push_back(*r.nomer);
    }
    return out;
}

int SuspensionsTab::CurrentRow() const {
    const QModelIndex i = dbgPodvs->currentIndex();
    return i.isValid() ? i.row() : -1;
}

void SuspensionsTab::SelectRow(int row, int column) {
    // A row outside the model is ignored; with column -1 the current column is kept, or column 0
    // when there is no current index.
    if (row < 0 || row >= model_->RowCount())
        return;
    if (column < 0) {
        const QModelIndex cur = dbgPodvs->currentIndex();
        column = cur.isValid() ? cur.column() : 0;
    }
    const QModelIndex i = model_->index(row, column);
    dbgPodvs->setCurrentIndex(i);
    dbgPodvs->scrollTo(i);
}

void SuspensionsTab::RefreshSuspensionLists() {
    // The grid is re-read only while it is on screen; it comes back to the same
    // row number, as the user left it.
    if (shown_ && !model_->Pending()) {
        // Row and column are read before Reload. For example, if the cursor was on row 7 and the
        // reload yields 6 rows, the clamp moves it to row 5, in the same column.
        const int row = CurrentRow();
        const int column = dbgPodvs->currentIndex().column();
        model_->Reload();
        SelectRow(std::clamp(row, 0, model_->RowCount() - 1), column);
    } else {
        model_->Reload(); // put off until the pending change ends
    }

    // The numbers are computed once and given unchanged to both lists; an unset callback is simply
    // skipped.
    const std::vector<int> numbers = SuspensionNumbers();
    if (FillSuspensionList)
        FillSuspensionList(numbers);
    // The graph's list is emptied too when the registry is: it must not offer
    // suspensions that no longer exist.
    if (FillGraphList)
        FillGraphList(numbers);
    // Emitted on every call, whichever branch of the reload ran above.
    emit suspensionsChanged();
}

void SuspensionsTab::ShowRegistryMessage(const StoreViolation& violation) {
    // Order matters: the beep first, then the status panel text, then the modal box; the box's
    // caption is the program title plus the registry suffix.
    const RegistryMessage message = BuildRegistryMessage(violation);
    dialogs_.Beep();
    if (ShowStatus)
        ShowStatus(message.statusText);
    dialogs_.Message(kProgramTitle + kRegistryErrorCaptionSuffix, message.boxText,
                     DialogService::Icon::Warning);
}

bool SuspensionsTab::SaveRow() {
    // An editor still open holds typed text the model has not seen yet; submitting it first makes
    // Pending and Modified reflect that text.
    dbgPodvs->SubmitEditor();
    if (!model_->Pending())
        return true;
    // Post may leave the saved row at another index, given by PostedRow, so only the column is
    // carried over.
    const int column = dbgPodvs->currentIndex().column();
    const WriteResult w = model_->Post();
    if (w.ok) {
        SelectRow(model_->PostedRow(), column);
        RefreshSuspensionLists();
        return true;
    }
    // Any failure of the save is worded by the registry; a failure that breaks
    // no rule of the table shows the store's own text.
    const StoreViolation v =
        w.violation ? *w.violation : StoreViolation{ViolationKind::Other, QString(), w.error};
    ShowRegistryMessage(v);
    // While the row is still pending, the cursor goes back to it; returning false makes the grid's
    // guard keep the cursor there.
    if (model_->Pending())
        SelectRow(model_->PendingRow(), column);
    return false;
}

bool SuspensionsTab::LeaveRow() {
    // There are three outcomes: nothing pending lets the cursor go, a changed row must save, and
    // an untouched row is dropped. A failed Cancel only beeps and still lets the cursor go.
    if (!model_->Pending())
        return true;
    if (model_->Modified())
        return SaveRow();
    if (!model_->Cancel())
        dialogs_.Beep();
    return true;
}

void SuspensionsTab::InsertRow(bool append) {
    dbgPodvs->SubmitEditor();
    // Down on an untouched new row at the end: it is already there.
    if (append && model_->GetState() == SuspensionModel::State::Insert && !model_->Modified() &&
        CurrentRow() == model_->PendingRow())
        return;
    // The current row must be saved or dropped before a new one opens; a failed save cancels the
    // insert.
    if (!LeaveRow())
        return;
    // Insert inserts before the current row, or at 0 when there is none (CurrentRow -1 gives
    // max(0, -1) = 0); append inserts after the last row.
    const int at = append ? model_->RowCount() : std::max(0, CurrentRow());
    const int row = model_->Insert(at);
    // A negative result means the model refused the insert, and the selection is left alone.
    if (row >= 0)
        SelectRow(row, 0);
}

void SuspensionsTab::DeleteRow() {
    dbgPodvs->SubmitEditor();
    const int row = CurrentRow();
    if (row < 0 || row >= model_->RowCount())
        return;
    // A new row not yet stored is dropped at once, with no question asked.
    if (model_->GetState() == SuspensionModel::State::Insert && row == model_->PendingRow()) {
        CancelRow(); // nothing stored yet: the new row just goes
        return;
    }
    if (!dialogs_.Question(kDeleteCaption, kDeleteQuestion))
        return;
    const int column = dbgPodvs->currentIndex().column();
    // After a delete the cursor keeps its index unless that was the last row. For example,
    // deleting row 4 of rows 0 to 4 leaves 4 rows and selects min(4, 3) = 3.
    const WriteResult w = model_->Delete(row);
    if (!w.ok) {
        // On failure the selection and the other tabs' lists stay as they were.
        dialogs_.Message(kProgramTitle, ErrorBoxText(w.error), DialogService::Icon::Error);
        return;
    }
    SelectRow(std::min(row, model_->RowCount() - 1), column);
    RefreshSuspensionLists();
}

void SuspensionsTab::CancelRow() {
    // The editor is discarded rather than submitted, so text typed into it never reaches the
    // model.
    dbgPodvs->DiscardEditor();
    const int row = CurrentRow();
    const int column = dbgPodvs->currentIndex().column();
    if (!model_->Cancel())
        dialogs_.Beep();
    // Cancelling an inserted row removes it and can leave no current index; the cursor is then put
    // back on the same row number, clamped to the rows left.
    if (!dbgPodvs->currentIndex().isValid())
        SelectRow(std::clamp(row, 0, model_->RowCount() - 1), column);
}

void SuspensionsTab::EditRow() {
    dbgPodvs->SubmitEditor();
    // With no rows there is nothing to edit, so the first row is appended instead.
    if (model_->RowCount() == 0) {
        InsertRow(true); // editing an empty registry starts its first row
        return;
    }
    model_->Edit(std::max(0, CurrentRow()));
}

void SuspensionsTab::RefreshRows() {
    dbgPodvs->SubmitEditor();
    if (!LeaveRow())
        return;
    const int row = CurrentRow();
    // The current row's stored number is taken before the reload, so the cursor can find that
    // suspension again even if its index changes.
    const std::optional<int> nomer = model_->StoredNomer(row);
    const int column = dbgPodvs->currentIndex().column();
    if (!model_->Reload()) {
        dialogs_.Message(kProgramTitle, ErrorBoxText(model_->LastError()),
                         DialogService::Icon::Error);
        return;
    }
    const int found = nomer ? model_->RowOfNomer(*nomer) : -1;
    // If the number is not found after the reload, the cursor falls back to the old row number,
    // clamped to the new count.
    SelectRow(found >= 0 ? found : std::clamp(row, 0, model_->RowCount() - 1), column);
}

void SuspensionsTab::NavigatorClicked(DbNavigator::Button b) {
    // With no current row, Prior and Next count from row 0.
    const int row = std::max(0, CurrentRow());
    switch (b) {
    case DbNavigator::First:
        dbgPodvs->GoToRow(0);
        break;
    case DbNavigator::Prior:
        dbgPodvs->GoToRow(row - 1);
        break;
    case DbNavigator::Next:
        dbgPodvs->GoToRow(row + 1);
        break;
    case DbNavigator::Last:
        dbgPodvs->GoToRow(model_->RowCount() - 1);
        break;
    case DbNavigator::Insert:
        InsertRow(false);
        break;
    case DbNavigator::Delete:
        DeleteRow();
        break;
    case DbNavigator::Edit:
        EditRow();
        break;
    case DbNavigator::Post:
        SaveRow();
        break;
    case DbNavigator::Cancel:
        CancelRow();
        break;
    case DbNavigator::Refresh:
        RefreshRows();
        break;
    }
    // Focus always goes back to the grid, so keyboard editing can continue after any button.
    dbgPodvs->setFocus(Qt::OtherFocusReason);
}

void SuspensionsTab::UpdateNavigator() {
    const bool on = shown_;
    const int n = model_->RowCount();
    const int row = CurrentRow();
    const bool pending = model_->Pending();
    using B = DbNavigator::Button;
    // First and Prior share one condition, and Next and Last share another. For example, with 3
    // rows and the cursor on row 2, First and Prior are on while Next and Last are off.
    DBNPodvs->SetButtonEnabled(B::First, on && n > 0 && row > 0);
    DBNPodvs->SetButtonEnabled(B::Prior, on && n > 0 && row > 0);
    DBNPodvs->SetButtonEnabled(B::Next, on && n > 0 && row < n - 1);
    DBNPodvs->SetButtonEnabled(B::Last, on && n > 0 && row < n - 1);
    DBNPodvs->SetButtonEnabled(B::Insert, on);
    DBNPodvs->SetButtonEnabled(B::Delete, on && n > 0);
    // Edit and Post/Cancel are mutually exclusive: Edit only while nothing is pending, Post and
    // Cancel only while something is.
    DBNPodvs->SetButtonEnabled(B::Edit, on && !pending);
    DBNPodvs->SetButtonEnabled(B::Post, on && pending);
    DBNPodvs->SetButtonEnabled(B::Cancel, on && pending);
    DBNPodvs->SetButtonEnabled(B::Refresh, on);
}

void SuspensionsTab::tsPodvsShow() {
    // shown_ is set before the reload and the selection, so the UpdateNavigator calls triggered by
    // the model's signals already see the tab as shown.
    shown_ = true;
    const int keep = CurrentRow();
    // A failed reload shows the error but does not stop the cursor being placed.
    if (!model_->Reload())
        dialogs_.Message(kProgramTitle, ErrorBoxText(model_->LastError()),
                         DialogService::Icon::Error);
    int row = -1;
    // The records view's current suspension takes priority; the row kept from before is used only
    // when that number is absent or not in the registry.
    if (CurrentRecordSuspension) {
        if (const std::optional<int> n = CurrentRecordSuspension())
            row = model_->RowOfNomer(*n);
    }
    if (row < 0)
        row = std::clamp(keep, 0, model_->RowCount() - 1);
    SelectRow(row);
    UpdateNavigator();
}

void SuspensionsTab::tsPodvsHide() {
    shown_ = false;
    dbgPodvs->DiscardEditor();
    // Leaving the tab drops any unsaved change without a question.
    if (!model_->Cancel() && store_.IsOpen())
        dialogs_.Beep();
    UpdateNavigator();
}

void SuspensionsTab::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Spontaneous events come from the window system, such as minimising the window; only tab
    // switches and explicit show or hide run the handlers.
    if (!e->spontaneous())
        tsPodvsShow();
}

void SuspensionsTab::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    if (!e->spontaneous())
        tsPodvsHide();
}

void SuspensionsTab::FollowRecords(RecordsTab& records) {
    // The lambdas capture records by reference and the tab through this, so each object must
    // outlive the other's use of these callbacks.
    FillSuspensionList = [&records](const std::vector<int>& n) { records.FillSuspensionList(n); };
    records.RegisteredNumbers = [this] { return SuspensionNumbers(); };
    records.ReloadRegistry = [this] {
        // The reload is skipped while a change is pending, so the records view never reloads the
        // grid under a row being edited.
        if (!model_->Pending())
            model_->Reload();
    };
    CurrentRecordSuspension = [&records]() -> std::optional<int> {
        const QModelIndex i = records.dbg3->currentIndex();
        // No current record in the records grid means no suspension to go to.
        if (!i.isValid())
            return std::nullopt;
        return records.model->RowAt(i.row()).podvN;
    };
    connect(this, &SuspensionsTab::suspensionsChanged, &records, &RecordsTab::ReloadSuspensions);
}

} // namespace rof2
