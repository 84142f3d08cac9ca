#pragma once
// The records tab: the grid dbg3 over the records table, the navigator DBNTemper
// and the filter group grDB (date and suspension filters). The main window
// calls tsRecordsShow, ShowRecordCount (through RecordCount), SetSensorColumns
// and FillDateList after every change of the records (import, clearing, start-up).
#include "models/recordsmodel.h"
#include "settings/settingstable.h"
#include "views/radiogroup.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QGroupBox>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace rof2 {

class OptionModel;
class RecordsGrid;
class Rof2Store;

class RecordsTab : public QWidget {
    Q_OBJECT
public:
    RecordsTab(OptionModel& options, QWidget* parent = nullptr);

    // --- What the main window gives the tab ---
    // The tab reads through the store's readers while the store is open.
    void SetStore(Rof2Store* store) { store_ = store; }
    QAction* actPrint = nullptr;            // enabled while a daily report can be printed
    std::function<void(bool)> ShowGraphTab; // tsGraph visible or not
    std::function<void()> ShowRecordCount;  // the status panel and the export actions
    std::function<bool()> ExcColsDis;       // chkExcColsDis
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };
    bool ServiceMode = false;

    // --- View refreshes ---
    // Re-reads the records and suspensions, tests the rows against the filters with the
    // current day and lays out the sensor columns; the records keep their filters.
    void tsRecordsShow();
    // After an import: the rows it inserted and those its trimming deleted, without
    // reading the table again (unless the store is shared or the view is behind it);
    // filters, selected record and columns as after a full read. The date list is the
    // caller's: the import's end fills it from the table first (FillDateList).
    void ApplyImport(const RecordDelta& delta);
    // The same without re-reading the records: the filters and the columns again.
    void RefreshView();
    // The suspensions again (their counts and comments), e.g. after the registry changed.
    void ReloadSuspensions();
    // Rebuilds the date list from all records and selects the latest date.
    void FillDateList();
    // The suspension list (registered numbers, ascending), first number selected.
    void FillSuspensionList(const std::vector<int>& numbers);
    // The registered numbers (ascending), read when the view is refreshed, so that the
    // suspension list is whole again after the records were cleared.
    std::function<std::vector<int>()> RegisteredNumbers;
    // Reads the registry from the store again (the navigator's refresh on a database server).
    std::function<void()> ReloadRegistry;
    // Shows levels 1 ... n; n outside 0 ... 24 is brought into that range. The count is
    // the MaxTCnt setting (saved at exit), held by the settings; their changes lay out too.
    void SetSensorColumns(int n);
    int MaxTCnt() const;
    void SetMaxTCnt(int n); // laid out at once
    // Rows visible through the filters (the first status panel).
    int RecordCount() const;
    QString RecordCountText() const; // "Записей: N"

    // --- Filter handlers (also run when the program sets a choice) ---
    void rgFiltDateClick();
    void rgFiltPodvClick();
    void CombDateChange();
    const RecordFilter& Filter() const { return filter_; }
    // The graph's choice of suspension (an item of CombPodvs): the list follows it, the rows
    // are filtered again and the grid goes to the last of them, where the graph's walk over
    // the rows leaves it.
    void FollowGraphChoice(int index);

    // Controls, named as the rest of the program knows them.
    RecordsModel* model;
    RecordsGrid* dbg3;
    QGroupBox* grDB;
    QWidget* DBNTemper;
    QToolButton* nbFirst;
    QToolButton* nbPrior;
    QToolButton* nbNext;
    QToolButton* nbLast;
    QToolButton* nbRefresh;
    RadioGroup* rgFiltDate;
    QComboBox* CombDate;
    RadioGroup* rgFiltPodv;
    QComboBox* CombPodvs;

    // The resize rules of the filter group.
    void LayoutFilterGroup();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void BuildNavigator();
    void BuildFilters();
    void DBNTemperClick(int button);
    void ReadAgainFromServer();
    void MoveToLastRow();
    void UpdatePrintEnabled();
    int CurrentSuspension() const;
    void ApplyFilterAndColumns();
    void FillDates(const QStringList& dates);
    void ShowReadRows(const std::optional<RecordsModel::Key>& selected);
    std::optional<RecordsModel::Key> CurrentKey() const;
    void SelectRecord(const RecordsModel::Key& key);
    void SyncSuspensionList(const std::vector<int>& numbers);

    OptionModel& options_;
    Rof2Store* store_ = nullptr;
    // The store while it is open; null once it is closed.
    Rof2Store* OpenStore() const;
    RecordFilter filter_;
    bool loaded_ = false; // the model holds the whole table as the store last gave it
};

} // namespace rof2
