#pragma once
// The Suspensions tab (tsPodvs): the registry editor. Title, the grid dbgPodvs
// and the navigator DBNPodvs; saving through the suspensions table's own rules
// with the registry's messages, deleting after a question, and the refresh of
// the suspension lists of the other tabs after every save and deletion.
#include "models/suspensionmodel.h"
#include "views/dbnavigator.h"
#include "views/dialogservice.h"
#include "views/registrymessages.h"
#include "views/suspensiongrid.h"

#include <QGroupBox>
#include <QLabel>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace rof2 {

class RecordsTab;

class SuspensionsTab : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("Таблица термоподвесок");
    static inline const QString kDeleteCaption = QStringLiteral("Редактор подвесок");
    static inline const QString kDeleteQuestion =
        QStringLiteral("Вы дейтвительно хотите удалить подвеску?");
    static const std::array<QString, DbNavigator::kButtonCount>& NavigatorHints();

    SuspensionsTab(Rof2Store& store, DialogService& dialogs, QWidget* parent = nullptr);

    QLabel* lblTitle;
    SuspensionGrid* dbgPodvs;
    QGroupBox* gr1; // the bottom group holding the navigator
    DbNavigator* DBNPodvs;
    SuspensionModel& Model() { return *model_; }

    // The suspension lists of the other tabs, given the registered numbers in key
    // order; each shows them as plain decimal text ("7", not "007") with the first
    // selected. The records view fills CombPodvs with its change handler held off,
    // so the refill runs no filtering; the graph fills cbbPodvNum.
    std::function<void(const std::vector<int>&)> FillSuspensionList;
    std::function<void(const std::vector<int>&)> FillGraphList;
    // Refills those lists from the table (after every save and deletion, and at
    // start-up); re-reads the grid when it is on screen.
    void RefreshSuspensionLists();
    std::vector<int> SuspensionNumbers() const; // in key order

    // A row the suspensions table refused, from the editor or the import: beep,
    // the opening words in status panel 3, the box with the completed message.
    void ShowRegistryMessage(const StoreViolation& violation);

    // --- What the grid and the navigator do ---
    bool SaveRow();  // tblPodvs.Post with the post-error handling
    bool LeaveRow(); // before the cursor leaves a row: save a changed row, drop an untouched one
    void InsertRow(bool append);
    void DeleteRow(); // asks first; records are never touched
    void CancelRow(); // drops the pending change silently; a failure only beeps
    void EditRow();
    void RefreshRows();
    int CurrentRow() const;

    // Status panel 3 of the window.
    std::function<void(const QString&)> ShowStatus;
    // The suspension of the records view's current record, if any.
    std::function<std::optional<int>()> CurrentRecordSuspension;

    // Ties the tab to the records view beside it in the window: the registry keeps the view's
    // suspension list up to date, the view's markers follow every edit, and showing this tab
    // goes to the suspension of the view's current record.
    void FollowRecords(RecordsTab& records);

signals:
    // The registry changed (saved or deleted rows): the records view re-reads it.
    void suspensionsChanged();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void tsPodvsShow();
    void tsPodvsHide();
    void NavigatorClicked(DbNavigator::Button b);
    void UpdateNavigator();
    void SelectRow(int row, int column = -1);

    Rof2Store& store_;
    DialogService& dialogs_;
    SuspensionModel* model_;
    bool shown_ = false; // the grid is "attached": the tab is the page on screen
};

} // namespace rof2
