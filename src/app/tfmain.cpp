#include "app/tfmain.h"
#include "app/appsetup.h"

#include "models/optionmodel.h"
#include "operations/statustext.h"
#include "views/batteryindicator.h"
#include "views/exportcommands.h"
#include "views/graphtab.h"
#include "views/hinttext.h"
#include "views/importview.h"
#include "views/menuitemhint.h"
#include "views/optionstab.h"
#include "views/recordsgrid.h"
#include "views/recordstab.h"
#include "views/reportpreview.h"
#include "views/selfheatingtab.h"
#include "views/servicetab.h"
#include "views/suspensionstab.h"
#include "views/textpane.h"
#include "views/tfprogress.h"
#include "views/windowchrome.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QHelpEvent>
#include <QStatusBar>
#include <QToolTip>
#include <QVBoxLayout>

namespace rof2 {

namespace {
// The battery stands this far from the window's right edge.
constexpr int kBatteryRightMargin = 16;
} // namespace

TFMain::TFMain(const TFMainContext& context)
    : QMainWindow(nullptr), session_(std::make_unique<DeviceSession>(context.backend, context.now)),
      ctx_(context) {
    // The window stays painted and hears a termination signal while the logger answers.
    session_->StartExchangeThread();
    setObjectName(QStringLiteral("FMain"));
    setWindowTitle(kProgramTitle);
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(8);
    setFont(f);
    setMinimumSize(Settings::kMinWidth, Settings::kMinHeight);
    move(274, 240);
    resize(Settings::kMinWidth, Settings::kMinHeight);

    Link().ShowError = [this](const QString& text) {
        ctx_.dialogs->Message(kProgramTitle, ErrorBoxText(text), DialogService::Icon::Error);
    };

    // Made before the controls, which are tied to it; the file is read at start-up.
    settings_ = std::make_unique<Settings>(ctx_.dataDir);
    settings_->setSharedWithGroup(ctx_.dataFolderMode == Rof2Store::FolderMode::Shared);
    setWindowIcon(ProgramIcon());

    chrome_ = new WindowChrome(this);
    tlb1 = chrome_->tlb1;
    mmiFile = chrome_->mmiFile;
    mmiROF = chrome_->mmiROF;
    SB = chrome_->SB;
    actRecRead = chrome_->actRecRead;
    actTimeSynchr = chrome_->actTimeSynchr;
    actClearDB = chrome_->actClearDB;
    actClearDev = chrome_->actClearDev;
    actPrint = chrome_->actPrint;
    actTimeRead = chrome_->actTimeRead;
    actCorrWrite = chrome_->actCorrWrite;
    actExcel = chrome_->actExcel;
    actExit = chrome_->actExit;
    actTUCRead = chrome_->actTUCRead;
    actCalc = chrome_->actCalc;
    connect(actRecRead, &QAction::triggered, this, &TFMain::actRecReadExecute);
    connect(actTimeSynchr, &QAction::triggered, this, &TFMain::actTimeSynchrExecute);
    connect(actTimeRead, &QAction::triggered, this, &TFMain::actTimeReadExecute);
    connect(actTUCRead, &QAction::triggered, this, &TFMain::actTUCReadExecute);
    connect(actExit, &QAction::triggered, this, &QWidget::close);
    connect(chrome_, &WindowChrome::menuItemHovered, this, &TFMain::OnMenuHovered);

    BuildTabs();
    battery_ = new BatteryIndicator(tlb1, this);
    BuildTimeTab();
    BindSettings();

    import_ = new ImportView(*this, *ctx_.dialogs, *recordsTab, *tsPodvs);
    export_ = new ExportCommands(*recordsTab, actExcel, actCalc, optionsTab->chkAsText,
                                 *ctx_.dialogs, this);
    export_->SetStatusPanels(SB[2], SB[3]);
    mmiFile->insertAction(actExit, export_->actExportSave);
    import_->OnProgressShown = [this](const TFProgress& p) {
        if (OnProgressShown)
            OnProgressShown(p);
    };
    auto* print = new ReportPreview(*recordsTab, *options, *ctx_.dialogs, this);
    print->ShowOperationStart = [this] { chrome_->ShowOperationStart(actPrint); };
    print->ShowState = [this](const QString& s) { SB[3]->setText(s); };
    print->Now = ctx_.now;
    connect(actPrint, &QAction::triggered, print, &ReportPreview::actPrintExecute);
    connect(&session_->Poll(), &QTimer::timeout, this, &TFMain::actTUCReadExecute);
    connect(session_.get(), &DeviceSession::waitChanged, this, [](bool waiting) {
        if (waiting)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    });
    connect(session_.get(), &DeviceSession::usbEventHandled, this, &TFMain::ShowUsbState);
    connect(session_.get(), &DeviceSession::closeDue, this, &QWidget::close);
}

TFMain::~TFMain() {
    if (qApp)
        qApp->removeEventFilter(this);
    Link().OnConnect = nullptr;
    Link().OnDisconnect = nullptr;
}

QString TFMain::HintOf(const QObject* o) {
    return ObjectHint(o);
}

TFProgress* TFMain::Progress() const {
    return import_->Progress();
}

void TFMain::BuildTabs() {
    auto* central = new QWidget(this);
    auto* lay = new QVBoxLayout(central);
    lay->setContentsMargins(0, 4, 0, 0); // the pages start 4 pixels below the tool bar
    PC1 = new QTabWidget(central);
    PC1->setObjectName(QStringLiteral("PC1"));
    PC1->setDocumentMode(true);
    PC1->setStyleSheet(QStringLiteral(
        "QTabBar::tab { border: 1px solid palette(mid); border-radius: 2px; padding: 3px 10px;"
        " margin: 1px 2px 2px 2px; background: palette(button); }"
        "QTabBar::tab:selected { background: palette(base); border-color: palette(dark); }"));
    lay->addWidget(PC1);
    setCentralWidget(central);

    auto page = [this](const char* name, const QString& caption) {
        auto* w = new QWidget;
        w->setObjectName(QLatin1String(name));
        PC1->addTab(w, caption);
        return w;
    };
    tsRecords = page("tsRecords", QStringLiteral("&Записи"));
    tsGraph = page("tsGraph", QStringLiteral("График"));
    tsTime = page("tsTime", QStringLiteral("Время"));
    tsPodvs = new SuspensionsTab(store_, *ctx_.dialogs);
    PC1->addTab(tsPodvs, QStringLiteral("Подвески"));
    tsSelfHeating = new SelfHeatingTab(*settings_);
    PC1->addTab(tsSelfHeating, SelfHeatingTab::Caption(0));
    tsOptions = page("tsOptions", QStringLiteral("Настройки"));
    tsAdvanced = new ServiceTab;
    tsAdvanced->setObjectName(QStringLiteral("tsAdvanced"));
    PC1->addTab(tsAdvanced, QStringLiteral("* Д С П *"));
    ShowTab(tsAdvanced, false);

    // Records: the grid, the navigator and the filters.
    auto* rl = new QVBoxLayout(tsRecords);
    rl->setContentsMargins(2, 2, 2, 2);
    options = new OptionModel(*settings_, this);
    recordsTab = new RecordsTab(*options, tsRecords);
    rl->addWidget(recordsTab);
    dbg3 = recordsTab->dbg3;
    recordsTab->actPrint = actPrint;
    recordsTab->Now = ctx_.now;
    recordsTab->ShowGraphTab = [this](bool on) { ShowTab(tsGraph, on); };
    recordsTab->ShowRecordCount = [this] { ShowRecordCount(); };
    recordsTab->ExcColsDis = [this] { return settings_->boolean(SettingKey::ExcColsDis); };
    tsSelfHeating->SetCaption = [this](const QString& c) {
        PC1->setTabText(PC1->indexOf(tsSelfHeating), c);
    };
    tsSelfHeating->FollowRecords(*recordsTab->model);
    statusBar()->addWidget(tsSelfHeating->StatusLabel(), 1);

    // Suspensions: the registry editor beside the records view.
    tsPodvs->ShowStatus = [this](const QString& text) { SB[3]->setText(text); };
    tsPodvs->FollowRecords(*recordsTab);
    tsPodvs->dbgPodvs->HintsEnabled = [this] { return HintsOn(); };

    // Graph: the line of one suspension from the records view's rows.
    graphTab = new GraphTab(*recordsTab, *options);
    graphTab->PlaceOn(tsGraph);
    tsPodvs->FillGraphList = [this](const std::vector<int>& n) { graphTab->FillSuspensionList(n); };

    // Options: colours, formats, limits and switches.
    auto* ol = new QVBoxLayout(tsOptions);
    ol->setContentsMargins(0, 0, 0, 0);
    optionsTab = new OptionsTab(*options, tsOptions);
    ol->addWidget(optionsTab);
    cbAutoRead = optionsTab->cbAutoRead;
    cbAutoSync = optionsTab->cbAutoSync;
    CBHints = optionsTab->CBHints;
    connect(optionsTab, &OptionsTab::checkBoxClicked, this, &TFMain::CBHintsClick);

    connect(tsAdvanced, &ServiceTab::SimulatorPlugToggled, this, &TFMain::ToggleSimulatorPlug);
    connect(tsAdvanced, &ServiceTab::logRevealed, this, [this] {
        FormResize();
        ctx_.dialogs->Beep();
    });
    // A right-button press empties the log and the next exchange is numbered 1.
    tsAdvanced->RE3->OnRightClear = [this] { Link().ExchangeCounter = 0; };
    Link().SetTrace(tsAdvanced->RE3); // every exchange is traced in the log pane
}

void TFMain::ShowTab(QWidget* page, bool on) {
    const int i = PC1->indexOf(page);
    // The tab widget's Ctrl+Tab and the tab bar's keys and wheel pass over disabled
    // tabs only, whether shown or not: a hidden page must be disabled as well.
    PC1->setTabEnabled(i, on);
    PC1->setTabVisible(i, on);
}

TextPane* TFMain::RE3() const {
    return tsAdvanced->RE3;
}

QString TFMain::PanelText(int panel) const {
    return SB.at(static_cast<size_t>(panel))->text();
}

void TFMain::FormResize() {
    battery_->MoveRightEdgeTo(width() - kBatteryRightMargin);
    if (PC1->isTabVisible(PC1->indexOf(tsAdvanced)))
        tsAdvanced->Relayout();
    RememberBounds();
}

void TFMain::RememberBounds() {
    if (!boundsLoaded_ || (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)))
        return;
    settings_->setNormalBounds(x(), y(), width(), height());
}

void TFMain::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    FormResize();
}

// The window manager may place the window after it was shown (its frame, the
// screen's edges) without resizing it: remember where it really is.
void TFMain::moveEvent(QMoveEvent* e) {
    QMainWindow::moveEvent(e);
    RememberBounds();
}

void TFMain::changeEvent(QEvent* e) {
    QMainWindow::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange)
        RememberBounds();
}

void TFMain::closeEvent(QCloseEvent* e) {
    if (closed_) {
        e->accept();
        return;
    }
    if (session_->Busy()) {
        // Closing the store under a running import would lose its rows.
        session_->SetClosePending(true);
        e->ignore();
        return;
    }
    if (!created_) {
        // A request (a signal) that came while start-up was still running.
        session_->SetClosePending(true);
        e->ignore();
        return;
    }
    FormClose();
    e->accept();
}

void TFMain::RequestClose() {
    // Nobody is left to answer: every box closes as answered with its default
    // (nothing is deleted on the way out), and so do the other dialogs.
    ctx_.dialogs->AnswerAllByDefault();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* d = qobject_cast<QDialog*>(w);
        if (d && d->isVisible() && d->isModal())
            d->reject();
    }
    session_->SetClosePending(true);
    // Queued: the loops of the boxes just closed must first return to their callers.
    QTimer::singleShot(0, this, &TFMain::CloseWhenFree);
}

void TFMain::CloseWhenFree() {
    if (closed_ || !session_->ClosePending())
        return;
    // The end of start-up or of the running operation closes the window then
    // (a running import commits first).
    if (!created_ || session_->Busy())
        return;
    if (ctx_.dialogs->OpenBoxes() > 0 || QApplication::activeModalWidget()) {
        QTimer::singleShot(10, this, &TFMain::CloseWhenFree);
        return;
    }
    session_->SetClosePending(false);
    close();
}

void TFMain::CBHintsClick() {
    // The check box has already written the setting (toggled comes before clicked);
    // the records grid follows the setting itself.
    if (!HintsOn()) {
        QToolTip::hideText();
        if (MenuItemHint)
            MenuItemHint->DoActivateHint(nullptr);
    }
}

void TFMain::OnMenuHovered(QAction* item) {
    if (!HintsOn() || !MenuItemHint)
        return;
    MenuItemHint->DoActivateHint(item);
}

bool TFMain::eventFilter(QObject* watched, QEvent* e) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (e->type() == QEvent::ToolTip && w && w->window() == this) {
        if (!HintsOn()) {
            QToolTip::hideText();
            return true;
        }
        // Shown here so that the program's hint hiding time applies.
        auto* he = static_cast<QHelpEvent*>(e);
        if (!w->toolTip().isEmpty()) {
            ShowHint(he->globalPos(), w->toolTip(), w);
            return true;
        }
        return false;
    }
    return QMainWindow::eventFilter(watched, e);
}

void TFMain::tsRecordsShow() {
    recordsTab->tsRecordsShow();
}

} // namespace rof2
