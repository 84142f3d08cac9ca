/*
 * Lays out the Time tab: read-only time fields under captions, the correction spin boxes, three
 * buttons and a grid of past synchronisations, and shows what ClockSync returns. AttachClock must
 * run before any clock method, because those methods use clock_, syncTable_, settings_ and
 * dialogs_, which it sets. SetServiceMode shows or hides every widget in serviceOnly_; the same
 * flag makes TimeText show milliseconds and lets ShowSyncGrid fill the grid. The buttons do no
 * work themselves: BindActions makes each one follow and trigger a QAction.
 */
#include "views/timetab.h"

#include "database/rof2store.h"
#include "settings/settingstable.h"
#include "views/dialogservice.h"
#include "views/settingcontrols.h"

#include <QAction>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace rof2 {

namespace {
const QString kMsFormat = QStringLiteral("dd.MM.yyyy hh:mm:ss.zzz");
const QString kSecFormat = QStringLiteral("dd.MM.yyyy hh:mm:ss");
// The widest text a time field or grid column shows, with room for the frame.
int TimeWidth(const QFontMetrics& fm) {
    // The zeros make a sample as long as any real value; the 16 extra pixels leave room for the
    // field frame.
    return fm.horizontalAdvance(QStringLiteral("00.00.0000 00:00:00.000")) + 16;
}
const std::array<int, 3> kSyncColumnWidths = {83, 128, 127};
constexpr int kButtonWidth = 120;
} // namespace

CorrSpinBox::CorrSpinBox(QWidget* parent) : QSpinBox(parent) {}

void CorrSpinBox::Clear() {
    // Only the text is emptied; value() still returns the old number, which is why IsEmpty looks
    // at the text.
    lineEdit()->clear();
}

void CorrSpinBox::SetCorr(int v) {
    setValue(v);
    // The text is written explicitly, so the field shows the number even after Clear emptied it.
    lineEdit()->setText(textFromValue(value()));
}

bool CorrSpinBox::IsEmpty() const {
    // Blank text, or text the range does not accept such as a lone minus sign, counts as empty.
    return text().trimmed().isEmpty() || !hasAcceptableInput();
}

TimeTab::TimeTab(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TimeTab"));

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(6);
    // One labelled control: the caption above, the control below.
    auto block = [this, grid](QWidget* control, const QString& caption, int row, int col,
                              bool service) {
        auto* w = new QWidget(this);
        auto* v = new QVBoxLayout(w);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(2);
        auto* l = new QLabel(caption, w);
        l->setBuddy(control);
        control->setParent(w);
        v->addWidget(l);
        v->addWidget(control);
        grid->addWidget(w, row, col, Qt::AlignLeft | Qt::AlignBottom);
        labels_.emplace_back(control, l);
        if (service)
            serviceOnly_.push_back(w);
        return w;
    };

    leLastSync = MakeEdit("leLastSync");
    const QString syncHint =
        QStringLiteral("Дата и время последней синхронизации времени РОФ-2 с компьютером");
    leLastSync->setProperty("hint", syncHint);
    leLastSync->setToolTip(syncHint);
    leLastCorr = MakeEdit("leLastCorr");
    leCompTime = MakeEdit("leCompTime");
    leDeviceTime = MakeEdit("leDeviceTime");
    LEDeltaT = MakeEdit("LEDeltaT");
    LECorrCurr = MakeEdit("LECorrCurr");
    for (QLineEdit* e : {LEDeltaT, LECorrCurr})
        e->setFixedWidth(70);

    STPCWeekDay = new QLabel(this);
    STPCWeekDay->setObjectName(QStringLiteral("STPCWeekDay"));
    STDevWeekDay = new QLabel(this);
    STDevWeekDay->setObjectName(QStringLiteral("STDevWeekDay"));
    for (QLabel* l : {STPCWeekDay, STDevWeekDay})
        l->setMinimumWidth(90);

    seCorrNew = new CorrSpinBox(this);
    seCorrNew->setObjectName(QStringLiteral("seCorrNew"));
    seCorrNew->setRange(kCorrectionMin, kCorrectionMax);
    seCorrNew->setValue(0);
    seCorrNew->setFixedWidth(70);
    // Keeps NewCorr in step with every value the spin box takes.
    connect(seCorrNew, &QSpinBox::valueChanged, this, &TimeTab::seCorrNewChange);

    seDelay = new QSpinBox(this);
    seDelay->setObjectName(QStringLiteral("seDelay"));
    // The range and default come from the settings table; the spin box is bound to the stored
    // value only in AttachClock.
    seDelay->setRange(SettingMinimum(SettingKey::TimeRdDelay),
                      SettingMaximum(SettingKey::TimeRdDelay));
    seDelay->setValue(SettingDefault(SettingKey::TimeRdDelay));
    seDelay->setFixedWidth(70);

    block(leLastSync, QStringLiteral("Последняя синхронизация"), 0, 0, false);
    block(leLastCorr, QStringLiteral("Последняя коррекция"), 0, 1, true);
    block(leCompTime, QStringLiteral("Дата и время компьютера"), 1, 0, false);
    // The weekday labels sit in column 1, beside the times they describe.
    grid->addWidget(STPCWeekDay, 1, 1, Qt::AlignLeft | Qt::AlignBottom);
    block(leDeviceTime, QStringLiteral("Дата и время РОФ2"), 2, 0, false);
    grid->addWidget(STDevWeekDay, 2, 1, Qt::AlignLeft | Qt::AlignBottom);
    block(LEDeltaT, QStringLiteral("Разница во времени, с"), 3, 0, false);
    block(LECorrCurr, QStringLiteral("Поправка текущая"), 4, 0, true);
    block(seCorrNew, QStringLiteral("Поправка новая"), 4, 1, true);
    block(seDelay, QStringLiteral("Задержка, мс"), 5, 0, true);

    btnTimeRead = new QPushButton(QStringLiteral("Чтение времени"), this);
    btnTimeRead->setObjectName(QStringLiteral("btnTimeRead"));
    btnTimeSynchr = new QPushButton(QStringLiteral("Синхронизировать"), this);
    btnTimeSynchr->setObjectName(QStringLiteral("btnTimeSynchr"));
    btnCorrWrite = new QPushButton(QStringLiteral("Запись поправки"), this);
    btnCorrWrite->setObjectName(QStringLiteral("btnCorrWrite"));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    for (QPushButton* b : {btnTimeRead, btnTimeSynchr, btnCorrWrite}) {
        // Each button starts disabled; BindActions later makes it follow its action's enabled
        // state.
        b->setEnabled(false);
        // Never narrower than its caption: a clipped "Синхронизировать" reads as something else.
        b->setMinimumWidth(std::max(kButtonWidth, b->sizeHint().width()));
        buttons->addWidget(b);
        // Outside service mode the clock is read when the tab opens and synchronised
        // from the tool bar and the menu; the buttons belong to the service controls.
        serviceOnly_.push_back(b);
    }
    buttons->addStretch(1);
    // The buttons span three columns in row 6; the stretch on row 7 pushes everything up, and the
    // stretch on column 2 keeps the controls at the left.
    grid->addLayout(buttons, 6, 0, 1, 3);
    grid->setRowMinimumHeight(6, 40);
    grid->setRowStretch(7, 1);
    grid->setColumnStretch(2, 1);

    dbgSync = new QTableWidget(0, 3, this);
    dbgSync->setObjectName(QStringLiteral("dbgSync"));
    dbgSync->setHorizontalHeaderLabels({QStringLiteral("Сер.№"), QStringLiteral("Последняя синхр."),
                                        QStringLiteral("Последняя корр.")});
    dbgSync->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgSync->setTabKeyNavigation(false); // read-only: Tab leaves the grid
    dbgSync->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgSync->verticalHeader()->hide();
    dbgSync->verticalHeader()->setDefaultSectionSize(18);
    dbgSync->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    dbgSync->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The designed widths, widened where this font needs more for a whole time or title.
    const QFontMetrics fm = dbgSync->fontMetrics();
    const QFontMetrics titles = dbgSync->horizontalHeader()->fontMetrics();
    int gridWidth = 2 * dbgSync->frameWidth();
    for (int i = 0; i < 3; ++i) {
        // Example: for column 1 the design width is 128. If its title measures 124 pixels, it
        // needs 140, and the result then grows further if a full millisecond time is wider.
        int w = std::max(kSyncColumnWidths[static_cast<size_t>(i)],
                         titles.horizontalAdvance(dbgSync->horizontalHeaderItem(i)->text()) + 16);
        if (i > 0)
            w = std::max(w, TimeWidth(fm));
        dbgSync->setColumnWidth(i, w);
        gridWidth += w;
    }
    // Wide enough for its columns where the window allows; in a narrow window the
    // grid gives way and scrolls sideways instead of running past the tab's edge.
    dbgSync->setMinimumWidth(kSyncColumnWidths[0]);
    // The maximum width adds the frame and room for the vertical scroll bar, so all three columns
    // fit without a sideways scroll when space allows.
    dbgSync->setMaximumWidth(gridWidth + dbgSync->verticalScrollBar()->sizeHint().width());
    dbgSync->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    serviceOnly_.push_back(dbgSync);

    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(12, 12, 8, 8);
    root->addLayout(grid, 0);
    root->addWidget(dbgSync, 1);

    // The tab starts outside service mode, with the service controls hidden.
    SetServiceMode(false);
}

TimeTab::~TimeTab() = default;

void TimeTab::AttachClock(UsbLink& link, Rof2Store& store, Settings& settings,
                          std::function<QDateTime()> now, DialogService& dialogs,
                          ExchangeRunner run) {
    settings_ = &settings;
    BindSpinBox(seDelay, settings, SettingKey::TimeRdDelay);
    // syncTable_ must exist before clock_, because ClockSync is given a reference to it.
    syncTable_ = std::make_unique<SyncTable>(store);
    clock_ = std::make_unique<ClockSync>(link, *syncTable_, std::move(now));
    clock_->SetExchangeRunner(std::move(run));
    dialogs_ = &dialogs;
}

void TimeTab::ShowLastSync() {
    // Both fields are cleared first, so a store with no sync row leaves them empty.
    leLastCorr->clear();
    leLastSync->clear();
    const auto row = clock_->LastSync();
    if (!row)
        return;
    // A time the row never got reads as the zero date-time, as the table always showed it.
    LastSyncTime = row->timeSync.value_or(ZeroDateTime());
    leLastSync->setText(TimeText(LastSyncTime));
    LastCorrTime = row->timeCorr.value_or(ZeroDateTime());
    leLastCorr->setText(TimeText(LastCorrTime));
}

void TimeTab::ShowSyncGrid() {
    if (serviceMode_)
        ShowSyncRows(syncTable_->Rows());
}

void TimeTab::ShowDeviceTimeView(const std::optional<DeviceTimeView>& v) {
    if (!v) {
        // Not a clock reading (wrong length, impossible date): the fields stay empty.
        dialogs_->Beep();
        return;
    }
    ShowDeviceTime(*v);
    if (v->noInterval)
        dialogs_->Beep(); // synchronised this very second: no new correction
}

bool TimeTab::ReadClock() {
    const TimeReadResult r = clock_->ReadTime();
    // The device fields change only on success; the computer time is shown in every case.
    if (r.code == kRcOk)
        ShowDeviceTimeView(r.view);
    ShowComputerTime(TimeText(r.pc), r.pc);
    return r.code == kRcOk;
}

SyncResult TimeTab::Synchronise() {
    // The old device reading and both weekdays are cleared before the exchange, so a failed sync
    // shows no stale values.
    ClearDeviceFields();
    STPCWeekDay->clear();
    STDevWeekDay->clear();
    SyncResult r = clock_->Synchronise(settings_->integer(SettingKey::TimeRdDelay));
    LastSyncTime = r.sent;
    // The sent time is always shown with milliseconds, even outside service mode where TimeText
    // shows seconds.
    const QString sent = MillisecondText(r.sent);
    leLastSync->setText(sent);
    ShowComputerTime(sent, r.sent);
    ShowDeviceTimeView(r.view);
    ShowSyncGrid();
    return r;
}

CorrectionResult TimeTab::WriteCorrection(int value) {
    CorrectionResult r = clock_->WriteCorrection(value);
    // The echoed correction is shown when there is one, and the field is emptied when there is
    // none.
    LECorrCurr->setText(r.echo ? QString::number(*r.echo) : QString());
    MarkCorrEcho(r.echoed);
    // The last-correction time and the grid are updated only when the device echoed the value;
    // otherwise the result is a beep.
    if (r.echoed) {
        LastCorrTime = r.written;
        leLastCorr->setText(MillisecondText(r.written));
        ShowSyncGrid();
    } else {
        dialogs_->Beep();
    }
    return r;
}

QLineEdit* TimeTab::MakeEdit(const char* name) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(true);
    // Click focus only: Tab skips these fields, but a click can still select their text.
    e->setFocusPolicy(Qt::ClickFocus);
    e->setFixedWidth(TimeWidth(e->fontMetrics()));
    SetReadOnlyColour(e, palette().color(QPalette::Button));
    return e;
}

void TimeTab::SetReadOnlyColour(QLineEdit* e, const QColor& c) {
    QPalette p = e->palette();
    p.setColor(QPalette::Base, c);
    e->setPalette(p);
}

QLabel* TimeTab::LabelOf(const QWidget* control) const {
    // A linear search over the caption pairs; it returns nullptr for a control that has no
    // caption.
    for (const auto& [c, l] : labels_)
        if (c == control)
            return l;
    return nullptr;
}

void TimeTab::SetServiceMode(bool on) {
    serviceMode_ = on;
    for (QWidget* w : serviceOnly_)
        w->setVisible(on);
}

void TimeTab::BindActions(QAction* timeRead, QAction* timeSynchr, QAction* corrWrite) {
    auto bind = [this](QPushButton* b, QAction* a) {
        // The button takes the action's enabled state now and on each later change; a click
        // triggers the action, so button, menu and tool bar all run the same code.
        b->setEnabled(a->isEnabled());
        connect(a, &QAction::changed, b, [b, a] { b->setEnabled(a->isEnabled()); });
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
    };
    bind(btnTimeRead, timeRead);
    bind(btnTimeSynchr, timeSynchr);
    bind(btnCorrWrite, corrWrite);
}

QString TimeTab::TimeText(const QDateTime& t) const {
    return t.toString(serviceMode_ ? kMsFormat : kSecFormat);
}

QString TimeTab::MillisecondText(const QDateTime& t) {
    return t.toString(kMsFormat);
}

QString TimeTab::DeviceTimeText(const QDateTime& t) {
    return rof2::DeviceTimeText(t);
}

QDateTime TimeTab::ZeroDateTime() {
    // A fixed local date-time, used where a sync row lacks a time.
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::LocalTime);
}

void TimeTab::ClearDeviceFields() {
    leDeviceTime->clear();
    LEDeltaT->clear();
    LECorrCurr->clear();
    // Clears the spin box's text only; its value, and NewCorr with it, stays as it was.
    seCorrNew->Clear();
}

void TimeTab::ShowDeviceTime(const DeviceTimeView& v) {
    DeviceTime = v.deviceTime;
    leDeviceTime->setText(DeviceTimeText(v.deviceTime));
    LEDeltaT->setText(QString::number(v.deltaT));
    CurrentCorr = v.currentCorr;
    LECorrCurr->setText(QString::number(v.currentCorr));
    STDevWeekDay->setText(v.weekDay);
    if (v.proposedCorr) {
        seCorrNew->SetCorr(*v.proposedCorr);
        // setValue emits no valueChanged when the value is unchanged, so NewCorr is set by hand as
        // well.
        seCorrNewChange(seCorrNew->value());
    }
}

void TimeTab::ShowComputerTime(const QString& text, const QDateTime& t) {
    leCompTime->setText(text);
    STPCWeekDay->setText(WeekDayName(t));
}

void TimeTab::MarkCorrEcho(bool matches) {
    // corrMarked_ is true when the echo did not match; a yellow background marks the field, and a
    // match restores the read-only colour.
    corrMarked_ = !matches;
    SetReadOnlyColour(LECorrCurr, matches ? palette().color(QPalette::Button) : QColor(Qt::yellow));
}

void TimeTab::ShowSyncRows(const std::vector<SyncRow>& rows) {
    // Setting the row count resizes the grid to the rows given, dropping any extra rows; every
    // cell is then replaced, with empty text where a time is absent.
    dbgSync->setRowCount(static_cast<int>(rows.size()));
    auto cell = [](const QString& text) {
        auto* item = new QTableWidgetItem(text);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        return item;
    };
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const SyncRow& r = rows[static_cast<size_t>(i)];
        dbgSync->setItem(i, 0, cell(r.serN));
        dbgSync->setItem(i, 1, cell(r.timeSync ? MillisecondText(*r.timeSync) : QString()));
        dbgSync->setItem(i, 2, cell(r.timeCorr ? MillisecondText(*r.timeCorr) : QString()));
    }
}

std::optional<int> TimeTab::NewCorrValue() const {
    // Empty or unacceptable text gives nullopt, so a cleared spin box is never read as its old
    // value.
    if (seCorrNew->IsEmpty())
        return std::nullopt;
    return seCorrNew->value();
}

void TimeTab::seCorrNewChange(int value) {
    NewCorr = value;
}

} // namespace rof2
