/*
 * Ties a RecordsModel and its grid to the options, the store, a navigator and two filter groups.
 * Full reads (tsRecordsShow) and imports (ApplyImport) replace or merge the rows. ShowReadRows
 * then syncs the suspension list, filters, sets the level columns and restores the selected record
 * by key. The filter groups, their lists and the navigator change filter_ and call RefreshView,
 * which filters again against today's date. Outside hooks such as ShowRecordCount,
 * RegisteredNumbers, ExcColsDis, ShowGraphTab and ReloadRegistry are each tested before being
 * called.
 */
#include "views/recordstab.h"

#include "views/hinttext.h"

#include "database/rof2store.h"
#include "models/optionmodel.h"
#include "views/recordsgrid.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace rof2 {
namespace {

// The hourglass for the length of a handler.
struct WaitCursor {
    // The override cursor is pushed on construction and popped on destruction, so every return
    // path of a handler restores it. Copying is barred so that one push always meets one pop.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

constexpr int kNavigatorWidth = 470;
constexpr int kNavigatorHeight = 25;
constexpr int kFilterWidth = 230;
constexpr int kFilterHeight = 72;

} // namespace

RecordsTab::RecordsTab(OptionModel& options, QWidget* parent) : QWidget(parent), options_(options) {
    setObjectName(QStringLiteral("tsRecordsContent"));
    model = new RecordsModel(this);
    // The format is set before the grid exists, so the grid's first FitColumns measures texts in
    // the current format.
    model->SetFormat(options_.Format());
    dbg3 = new RecordsGrid(model, options_, this);

    grDB = new QGroupBox(this);
    grDB->setObjectName(QStringLiteral("grDB"));
    // Navigator and filter heights with 6-pixel margins above and below and 4 between: 6 + 25 + 4
    // + 72 + 6 = 113.
    grDB->setFixedHeight(6 + kNavigatorHeight + 4 + kFilterHeight + 6);
    // The group has no layout; its children are placed by hand in LayoutFilterGroup whenever it is
    // resized.
    grDB->installEventFilter(this);
    BuildNavigator();
    BuildFilters();

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(2);
    lay->addWidget(dbg3, 1);
    lay->addWidget(grDB);

    // The colours need a repaint only; the decimals and the setpoint new texts.
    connect(&options_, &OptionModel::coloursChanged, this, [this] {
        dbg3->viewport()->update();
        dbg3->Frozen()->viewport()->update();
    });
    connect(&options_, &OptionModel::formatsChanged, this,
            [this] { model->SetFormat(options_.Format()); });
    // A change of MaxTCnt from anywhere shows or hides level columns here.
    connect(&options_.settings(), &Settings::changed, this, [this](SettingKey key) {
        if (key == SettingKey::MaxTCnt)
            dbg3->SetSensorColumns(MaxTCnt());
    });
}

void RecordsTab::BuildNavigator() {
    DBNTemper = new QWidget(grDB);
    DBNTemper->setObjectName(QStringLiteral("DBNTemper"));
    DBNTemper->setFixedSize(kNavigatorWidth, kNavigatorHeight);
    auto* lay = new QHBoxLayout(DBNTemper);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    struct Button {
        QToolButton** member;
        const char* name;
        QStyle::StandardPixmap icon;
        const char* hint;
    };
    // The order matters: a button's position is the index DBNTemperClick receives, 0 to 3 for
    // moves and 4 for the refresh.
    const Button buttons[] = {
        {&nbFirst, "nbFirst", QStyle::SP_MediaSkipBackward, "Первая запись"},
        {&nbPrior, "nbPrior", QStyle::SP_MediaSeekBackward, "Предыдущая запись"},
        {&nbNext, "nbNext", QStyle::SP_MediaSeekForward, "Следующая запись"},
        {&nbLast, "nbLast", QStyle::SP_MediaSkipForward, "Последняя запись"},
        {&nbRefresh, "nbRefresh", QStyle::SP_BrowserReload, "Освежить данные"},
    };
    int i = 0;
    for (const Button& b : buttons) {
        auto* t = new QToolButton(DBNTemper);
        t->setObjectName(QLatin1String(b.name));
        t->setIcon(style()->standardIcon(b.icon));
        // Expanding buttons share the fixed 470 pixels: five buttons get 94 each.
        t->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        t->setAutoRaise(false);
        SetHint(t, QString::fromUtf8(b.hint));
        // i is captured by value, so each button keeps its own index.
        connect(t, &QToolButton::clicked, this, [this, i] { DBNTemperClick(i); });
        lay->addWidget(t);
        *b.member = t;
        ++i;
    }
}

void RecordsTab::BuildFilters() {
    rgFiltDate = new RadioGroup(QStringLiteral("Фильтр по дате"),
                                {QStringLiteral("отключен"), QStringLiteral("текущие сутки"),
                                 QStringLiteral("указанная дата")},
                                1, grDB);
    rgFiltDate->setObjectName(QStringLiteral("rgFiltDate"));
    SetHint(rgFiltDate, QStringLiteral("Выборка записей по дате"));
    // The list is a child of its group and is placed beside the group's last item by
    // LayoutFilterGroup.
    CombDate = new QComboBox(rgFiltDate);
    CombDate->setObjectName(QStringLiteral("CombDate"));
    CombDate->setPlaceholderText(QStringLiteral("XX.XX.XXXX"));
    CombDate->setFixedWidth(92);
    SetHint(CombDate, QStringLiteral("Выбор даты фильтра"));

    rgFiltPodv = new RadioGroup(
        QStringLiteral("Фильтр по № подв."),
        {QStringLiteral("отключен"), QStringLiteral("текущий №"), QStringLiteral("указанный №")}, 1,
        grDB);
    rgFiltPodv->setObjectName(QStringLiteral("rgFiltPodv"));
    SetHint(rgFiltPodv, QStringLiteral("Выборка записей по № подвески"));
    CombPodvs = new QComboBox(rgFiltPodv);
    CombPodvs->setObjectName(QStringLiteral("CombPodvs"));
    CombPodvs->setPlaceholderText(QStringLiteral("XXX"));
    CombPodvs->setFixedWidth(60);
    SetHint(CombPodvs, QStringLiteral("Выбор № подвески"));

    for (RadioGroup* g : {rgFiltDate, rgFiltPodv}) {
        g->setFixedSize(kFilterWidth, kFilterHeight);
        // Setting 0 on a fresh group changes the index from -1 and emits indexChanged. The
        // handlers are connected only at the end of this method, so no filter runs yet.
        g->SetItemIndex(0);
    }
    for (QComboBox* c : {CombDate, CombPodvs}) {
        // The narrow face of the grid keeps a whole date inside the fixed width.
        QFont narrow = c->font();
        narrow.setStretch(QFont::Condensed);
        c->setFont(narrow);
        // The lists start disabled and empty. The date list is enabled in ApplyFilterAndColumns
        // and the suspension list in rgFiltPodvClick, each only for its "chosen" filter.
        c->setEnabled(false);
        c->setCurrentIndex(-1);
        // The user's choice only; the program's own changes of the lists filter nothing.
        connect(c, &QComboBox::activated, this, [this] { CombDateChange(); });
    }
    connect(rgFiltDate, &RadioGroup::indexChanged, this, [this] { rgFiltDateClick(); });
    connect(rgFiltPodv, &RadioGroup::indexChanged, this, [this] { rgFiltPodvClick(); });
}

bool RecordsTab::eventFilter(QObject* watched, QEvent* e) {
    if (watched == grDB && e->type() == QEvent::Resize)
        LayoutFilterGroup();
    return QWidget::eventFilter(watched, e);
}

void RecordsTab::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Showing the tab tests the rows again: "today" may have moved on.
    RefreshView();
    if (ShowRecordCount)
        ShowRecordCount();
}

void RecordsTab::LayoutFilterGroup() {
    // The navigator centred in the group; the date filter starts where it starts, the
    // suspension filter ends where it ends; each list sits 2 pixels inside the right edge
    // of its group, level with the group's last item.
    const int navLeft = (grDB->width() - DBNTemper->width()) / 2;
    DBNTemper->move(navLeft, 6);
    const int top = 6 + kNavigatorHeight + 4;
    rgFiltDate->move(navLeft, top);
    rgFiltPodv->move(navLeft + DBNTemper->width() - rgFiltPodv->width(), top);
    for (RadioGroup* g : {rgFiltDate, rgFiltPodv}) {
        g->layout()->activate(); // the items' places are needed now
        QComboBox* c = g == rgFiltDate ? CombDate : CombPodvs;
        QRadioButton* last = g->Item(g->Count() - 1);
        // Centred on the last item using the list's size hint, whatever height the list had
        // before.
        c->move(g->width() - c->width() - 2,
                last->geometry().center().y() - c->sizeHint().height() / 2);
        c->resize(c->width(), c->sizeHint().height());
    }
}

// --- Refreshes ---

void RecordsTab::tsRecordsShow() {
    // Rows and suspensions are read into locals. loaded_ is true only when both reads succeed,
    // which ApplyImport needs before it can merge.
    WaitCursor wait;
    RecordSet rows;
    SuspensionIndex suspensions;
    loaded_ = false;
    if (Rof2Store* store = OpenStore())
        loaded_ = rows.Load(*store) && suspensions.Load(*store);
    // The key is read while the old rows are still in the model; after SetData the same row number
    // may hold another record.
    const std::optional<RecordsModel::Key> selected = CurrentKey();
    model->SetData(std::move(rows), std::move(suspensions));
    ShowReadRows(selected);
}

void RecordsTab::ShowReadRows(const std::optional<RecordsModel::Key>& selected) {
    // The suspension list is synced first, so filter_.suspensionText is current before the filter
    // runs.
    if (RegisteredNumbers)
        SyncSuspensionList(RegisteredNumbers());
    ApplyFilterAndColumns();
    // The selected record stays selected, wherever an import or the trimming moved it.
    if (selected)
        SelectRecord(*selected);
    else
        MoveToLastRow();
}

void RecordsTab::ApplyImport(const RecordDelta& delta) {
    Rof2Store* store = OpenStore();
    SuspensionIndex suspensions;
    // Following the import needs the rows as they were before it; a shared store
    // changes under the view too.
    if (!store || delta.reRead || !loaded_ || !suspensions.Load(*store)) {
        tsRecordsShow();
        return;
    }
    WaitCursor wait;
    const std::optional<RecordsModel::Key> selected = CurrentKey();
    model->MergeImport(delta, std::move(suspensions));
    // A negative rowsAfter means the delta carries no count, so the store is asked instead.
    const qint64 rows = delta.rowsAfter >= 0 ? delta.rowsAfter : store->RecordCount();
    if (model->Records().Size() != rows) {
        // Behind the table after all (a write of something else): read it whole.
        tsRecordsShow();
        return;
    }
    ShowReadRows(selected);
}

std::optional<RecordsModel::Key> RecordsTab::CurrentKey() const {
    const QModelIndex i = dbg3->currentIndex();
    // A current index past the rows has no key.
    if (!i.isValid() || i.row() >= model->rowCount())
        return std::nullopt;
    return model->KeyAt(i.row());
}

void RecordsTab::SelectRecord(const RecordsModel::Key& key) {
    // A negative row means the record is filtered out or gone; the selection is then left as it
    // is.
    const int row = model->RowOf(key);
    if (row < 0)
        return;
    // The cursor's column is kept, or 0 when there was no cursor.
    const int column = std::max(dbg3->currentIndex().column(), 0);
    dbg3->setCurrentIndex(model->index(row, column));
    dbg3->scrollTo(model->index(row, column));
}

void RecordsTab::RefreshView() {
    const std::optional<RecordsModel::Key> selected = CurrentKey();
    ApplyFilterAndColumns();
    // Filtering again may have rebuilt the rows; the record stays selected.
    if (selected && !dbg3->currentIndex().isValid())
        SelectRecord(*selected);
}

void RecordsTab::ApplyFilterAndColumns() {
    // Now().date() is the day the "current day" filter compares with, which is why showing the tab
    // refreshes.
    model->ApplyFilter(filter_, Now().date());
    // An empty view leaves the columns as they are.
    if (model->rowCount() > 0) {
        // Without the ExcColsDis hook, false is passed. SetSensorColumns also stores the count in
        // the settings.
        SetSensorColumns(model->SensorColumns(ExcColsDis && ExcColsDis()));
    }
    // The list of dates is usable only with records present.
    CombDate->setEnabled(filter_.date == RecordFilter::DateChosen && model->Records().Size() > 0);
    UpdatePrintEnabled();
}

Rof2Store* RecordsTab::OpenStore() const {
    // A store that is set but not open counts as none.
    return store_ && store_->IsOpen() ? store_ : nullptr;
}

void RecordsTab::ReloadSuspensions() {
    SuspensionIndex suspensions;
    if (Rof2Store* store = OpenStore())
        suspensions.Load(*store);
    model->SetSuspensions(std::move(suspensions));
    RefreshView();
}

void RecordsTab::SetSensorColumns(int n) {
    // The settings bring n into 0 ... 24, the grid's level columns.
    static_assert(SettingMaximum(SettingKey::MaxTCnt) == kMaxLevels);
    options_.settings().setInteger(SettingKey::MaxTCnt, n);
    // The count is read back from the setting, so the grid gets the limited value: 30 becomes 24.
    dbg3->SetSensorColumns(MaxTCnt());
}

int RecordsTab::MaxTCnt() const {
    return options_.settings().integer(SettingKey::MaxTCnt);
}

void RecordsTab::SetMaxTCnt(int n) {
    SetSensorColumns(n);
}

int RecordsTab::RecordCount() const {
    return model->rowCount();
}

QString RecordsTab::RecordCountText() const {
    // Counts the rows after filtering, not the records read.
    return QStringLiteral("Записей: ") + QString::number(RecordCount());
}

void RecordsTab::FillDateList() {
    Rof2Store* store = OpenStore();
    // An open store gives its own date list; without one, the list is built from the rows already
    // read.
    FillDates(store ? StoredDateList(*store) : model->Records().DateList());
}

void RecordsTab::FillDates(const QStringList& dates) {
    // Filling the list is no choice of the user: no refresh follows.
    const QSignalBlocker block(CombDate);
    CombDate->clear();
    CombDate->addItems(dates);
    // Selects the last item, or none for an empty list. With signals blocked, filter_ takes the
    // text directly.
    CombDate->setCurrentIndex(static_cast<int>(dates.size()) - 1);
    filter_.dateText = CombDate->currentText();
}

void RecordsTab::ReadAgainFromServer() {
    // Other PCs import into the same database and edit its registry: the refresh reads the
    // registry and the days again too, keeping the day chosen where it is still there.
    if (ReloadRegistry)
        ReloadRegistry();
    const QString day = CombDate->currentText();
    FillDateList();
    // The earlier day is looked up in the new list. An empty or vanished day leaves the last date
    // that FillDateList chose.
    if (const int i = CombDate->findText(day); !day.isEmpty() && i >= 0) {
        const QSignalBlocker block(CombDate);
        CombDate->setCurrentIndex(i);
        filter_.dateText = day;
    }
}

void RecordsTab::SyncSuspensionList(const std::vector<int>& numbers) {
    std::vector<int> listed;
    for (int i = 0; i < CombPodvs->count(); ++i)
        listed.push_back(CombPodvs->itemText(i).toInt());
    // Numbers are compared, not texts, so the list is refilled only when the registered set or its
    // order differs.
    if (listed == numbers)
        return;
    // Emptied by the clearing of the records (or otherwise behind the registry):
    // filled again, the chosen number kept where it is still registered.
    const QString chosen = CombPodvs->currentText();
    FillSuspensionList(numbers);
    // As with dates, a number no longer registered leaves the first item that FillSuspensionList
    // chose.
    if (const int i = CombPodvs->findText(chosen); !chosen.isEmpty() && i >= 0) {
        const QSignalBlocker block(CombPodvs);
        CombPodvs->setCurrentIndex(i);
        filter_.suspensionText = CombPodvs->currentText();
    }
}

void RecordsTab::FillSuspensionList(const std::vector<int>& numbers) {
    const QSignalBlocker block(CombPodvs);
    CombPodvs->clear();
    for (int n : numbers)
        CombPodvs->addItem(QString::number(n));
    // Selects the first number, or none for an empty list.
    CombPodvs->setCurrentIndex(numbers.empty() ? -1 : 0);
    filter_.suspensionText = CombPodvs->currentText();
}

void RecordsTab::MoveToLastRow() {
    const int last = model->rowCount() - 1;
    // An empty view moves nothing.
    if (last >= 0) {
        dbg3->setCurrentIndex(model->index(last, 0));
        dbg3->scrollTo(model->index(last, 0));
    }
}

void RecordsTab::UpdatePrintEnabled() {
    // The daily report: a date filter on, no suspension filter, and rows to print.
    if (actPrint)
        actPrint->setEnabled(filter_.date != RecordFilter::DateOff &&
                             filter_.suspension == RecordFilter::SuspensionOff &&
                             model->rowCount() > 0);
}

int RecordsTab::CurrentSuspension() const {
    const QModelIndex i = dbg3->currentIndex();
    // With no current row the result is 0.
    return i.isValid() ? model->RowAt(i.row()).podvN : 0;
}

// --- Filter handlers ---

void RecordsTab::rgFiltDateClick() {
    WaitCursor wait;
    // -1 (no item) becomes 0, the off index; the group's item index is used directly as the filter
    // value.
    filter_.date = std::max(rgFiltDate->ItemIndex(), 0);
    filter_.dateText = CombDate->currentText();
    RefreshView();
    // After a filter change the last row becomes current, wherever the selection was.
    MoveToLastRow();
    dbg3->setFocus();
    if (ShowRecordCount)
        ShowRecordCount();
}

void RecordsTab::rgFiltPodvClick() {
    WaitCursor wait;
    filter_.suspension = std::max(rgFiltPodv->ItemIndex(), 0);
    CombPodvs->setEnabled(filter_.suspension == RecordFilter::SuspensionChosen);
    if (filter_.suspension == RecordFilter::SuspensionCurrent)
        filter_.rememberedSuspension = CurrentSuspension(); // does not follow later moves
    filter_.suspensionText = CombPodvs->currentText();
    if (ShowGraphTab)
        ShowGraphTab(filter_.suspension != RecordFilter::SuspensionOff && ServiceMode);
    RefreshView();
    MoveToLastRow();
    dbg3->setFocus();
    if (ShowRecordCount)
        ShowRecordCount();
}

void RecordsTab::CombDateChange() {
    WaitCursor wait;
    // Both texts are read, since both lists send the user's choice here.
    filter_.dateText = CombDate->currentText();
    filter_.suspensionText = CombPodvs->currentText();
    RefreshView();
    MoveToLastRow();
    if (ShowRecordCount)
        ShowRecordCount();
    // Focus moves to the grid only while the tab is visible.
    if (isVisible())
        dbg3->setFocus();
}

void RecordsTab::FollowGraphChoice(int index) {
    {
        // The blocker is scoped so it lifts before RefreshView. With it, the graph's choice does
        // not reach CombDateChange and refresh a second time.
        const QSignalBlocker block(CombPodvs);
        CombPodvs->setCurrentIndex(index);
    }
    filter_.suspensionText = CombPodvs->currentText();
    RefreshView();
    MoveToLastRow();
    if (ShowRecordCount)
        ShowRecordCount();
}

void RecordsTab::DBNTemperClick(int button) {
    const int rows = model->rowCount();
    // Without a current row, row is -1: Prior then gives 0, and Next gives 0 when there are rows.
    const int row = dbg3->currentIndex().isValid() ? dbg3->currentIndex().row() : -1;
    int target = row;
    switch (button) {
    case 0:
        target = 0;
        break;
    case 1:
        target = std::max(row - 1, 0);
        break;
    case 2:
        // Moves stop at the ends: with 10 rows, Next at row 9 stays at 9, and Prior at row 0 stays
        // at 0.
        target = std::min(row + 1, rows - 1);
        break;
    case 3:
        target = rows - 1;
        break;
    default:
        // On a server store, the registry and the date list are read again before the rows.
        if (store_ && store_->IsServer())
            ReadAgainFromServer();
        tsRecordsShow();
        if (ShowRecordCount)
            ShowRecordCount();
        break;
    }
    // With no rows, target can be -1 and nothing is selected. The refresh (4) has already restored
    // the selection in tsRecordsShow.
    if (button < 4 && rows > 0 && target >= 0) {
        dbg3->setCurrentIndex(model->index(target, 0));
        dbg3->scrollTo(model->index(target, 0));
    }
    dbg3->setFocus();
}

} // namespace rof2
