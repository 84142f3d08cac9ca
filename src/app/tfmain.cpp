#include "app/tfmain.h"

#include "views/hinttext.h"

#include "models/optionmodel.h"
#include "operations/statustext.h"
#include "views/batteryindicator.h"
#include "views/icons.h"
#include "views/menuitemhint.h"
#include "views/optionstab.h"
#include "views/podvstab.h"
#include "views/recordsgrid.h"
#include "views/recordstab.h"
#include "views/servicetab.h"
#include "views/textpane.h"
#include "views/tfprogress.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QStatusBar>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace rof2 {

namespace {
// The battery stands this far from the window's right edge.
constexpr int kBatteryRightMargin = 16;
constexpr int kToolBarHeight = 48;
const std::array<int, 4> kPanelWidths = {150, 150, 200, 150};

// Lets a disabled menu item be highlighted, so that its hint can be read: the print
// item's hint says exactly when printing becomes possible, which matters while it is not.
class MenuStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_Menu_AllowActiveAndDisabled)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};
} // namespace

TFMain::TFMain(const TFMainContext& context)
    : QMainWindow(nullptr), session_(std::make_unique<DeviceSession>(context.backend, context.now)),
      JustCleared(session_->JustCleared), tmrTUC(session_->Poll()), ctx_(context),
      link_(session_->Link()) {
    setObjectName(QStringLiteral("FMain"));
    setWindowTitle(kProgramTitle);
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(8);
    setFont(f);
    setMinimumSize(Settings::kMinWidth, Settings::kMinHeight);
    move(274, 240);
    resize(Settings::kMinWidth, Settings::kMinHeight);

    link_.ShowError = [this](const QString& text) {
        ctx_.dialogs->Message(kProgramTitle, ErrorBoxText(text), DialogService::Icon::Error);
    };

    // Made before the controls, which are tied to it; the file is read at start-up.
    settings_ = std::make_unique<Settings>(ctx_.dataDir);

    BuildActions();
    BuildMenuAndToolBar();
    BuildTabs();
    BuildStatusBar();
    battery_ = new BatteryIndicator(tlb1, this);
    BuildTimeTab();
    BindSettings();

    tmr1.setInterval(3000);
    connect(&tmrTUC, &QTimer::timeout, this, &TFMain::actTUCReadExecute);
    connect(session_.get(), &DeviceSession::waitChanged, this, [](bool waiting) {
        if (waiting)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    });
    connect(session_.get(), &DeviceSession::usbEventHandled, this, &TFMain::ShowUsbState);
    connect(session_.get(), &DeviceSession::closeDue, this, &QWidget::close);
    connect(&tmr1, &QTimer::timeout, this, &TFMain::tmr1Timer);
}

TFMain::~TFMain() {
    if (qApp)
        qApp->removeEventFilter(this);
    link_.OnConnect = nullptr;
    link_.OnDisconnect = nullptr;
}

void TFMain::SetHint(QObject* o, const QString& hint) {
    o->setProperty("hint", hint);
    if (auto* a = qobject_cast<QAction*>(o))
        a->setToolTip(ForScreen(hint));
    else if (auto* w = qobject_cast<QWidget*>(o))
        w->setToolTip(ForScreen(hint));
}

QString TFMain::HintOf(const QObject* o) {
    return o ? o->property("hint").toString() : QString();
}

void TFMain::BuildActions() {
    auto make = [this](const char* name, const QString& caption, const QString& hint, int image,
                       bool enabled, bool visible) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QLatin1String(name));
        if (image >= 0)
            a->setIcon(ActionIcon(image));
        SetHint(a, hint);
        a->setEnabled(enabled);
        a->setVisible(visible);
        a->setIconVisibleInMenu(true);
        return a;
    };
    actRecRead = make("actRecRead", QStringLiteral("Чтение записей"),
                      QStringLiteral("Чтение записей из РОФ-2"), kImgRecRead, false, true);
    actTimeSynchr = make("actTimeSynchr", QStringLiteral("Синхронизация"),
                         QStringLiteral("Синхронизация времени РОФ-2 с компьютером"),
                         kImgTimeSynchr, false, true);
    actClearDB = make("actClearDB", QStringLiteral("Очистка БД"),
                      QStringLiteral("Полная очистка базы данных"), kImgClearDB, false, true);
    actClearDev = make("actClearDev", QStringLiteral("Очистка РОФ-2"),
                       QStringLiteral("Очистка памяти РОФ-2"), kImgClearDev, false, true);
    actPrint = make("actPrint", QStringLiteral("Печать"),
                    QStringLiteral("Печать суточного отчета.\r\n"
                                   "Возможна при активном фильтре по дате\r\n"
                                   "и неактивном - по номеру подвески."),
                    kImgPrint, false, true);
    actTimeRead = make("actTimeRead", QStringLiteral("Чтение времени"), QString(), -1, false, true);
    actCorrWrite =
        make("actCorrWrite", QStringLiteral("Запись поправки"), QString(), -1, false, true);
    actExcel = make("actExcel", QStringLiteral("Экспорт в Excel"),
                    QStringLiteral("Экспорт в Excel"), kImgExcel, false, false);
    actExit = make("actExit", QStringLiteral("Выход"), QStringLiteral("Выход из программы"),
                   kImgExit, true, true);
    actTUCRead = make("actTUCRead", QStringLiteral("Чтение параметров"), QString(), -1, true, true);
    actCalc = make("actCalc", QStringLiteral("Экспорт в Calc"), QStringLiteral("Экспорт в Calc"),
                   kImgCalc, false, false);

    connect(actRecRead, &QAction::triggered, this, &TFMain::actRecReadExecute);
    connect(actTimeSynchr, &QAction::triggered, this, &TFMain::actTimeSynchrExecute);
    connect(actTimeRead, &QAction::triggered, this, &TFMain::actTimeReadExecute);
    connect(actTUCRead, &QAction::triggered, this, &TFMain::actTUCReadExecute);
    connect(actExit, &QAction::triggered, this, &QWidget::close);
}

void TFMain::BuildMenuAndToolBar() {
    QMenuBar* mm = menuBar();
    mm->setObjectName(QStringLiteral("MM"));
    mmiFile = mm->addMenu(QStringLiteral("&Файл"));
    mmiFile->setObjectName(QStringLiteral("mmiFile"));
    mmiFile->addAction(actPrint);
    mmiFile->addAction(actExcel);
    mmiFile->addAction(actCalc); // pmiCalc
    mmiFile->addAction(actExit);
    mmiROF = mm->addMenu(QStringLiteral("&РОФ-2"));
    mmiROF->setObjectName(QStringLiteral("mmiROF"));
    mmiROF->addAction(actTimeSynchr);
    mmiROF->addAction(actRecRead);
    mmiROF->addAction(actClearDev);
    mmiROF->menuAction()->setEnabled(false);
    for (QMenu* m : {mmiFile, mmiROF}) {
        m->setStyleSheet(QStringLiteral("QMenu { icon-size: 32px; }"));
        auto* style = new MenuStyle(QApplication::style()->name());
        style->setParent(m);
        m->setStyle(style);
        // A menu reports the hover of its actions wherever it happens, the tool bar's
        // buttons included; the menu hint is for the items of an open menu only.
        connect(m, &QMenu::hovered, this, [this, m](QAction* item) {
            if (m->isVisible() && m->activeAction() == item)
                OnMenuHovered(item);
        });
        connect(m, &QMenu::aboutToHide, this, [this] { OnMenuHovered(nullptr); });
    }
    connect(mm, &QMenuBar::hovered, this, &TFMain::OnMenuHovered);

    tlb1 = new QToolBar(this);
    tlb1->setObjectName(QStringLiteral("tlb1"));
    tlb1->setMovable(false);
    tlb1->setFloatable(false);
    tlb1->setIconSize(QSize(32, 32));
    tlb1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    tlb1->setFixedHeight(kToolBarHeight);
    tlb1->setContextMenuPolicy(Qt::PreventContextMenu);
    tlb1->setStyleSheet(QStringLiteral("QToolBar#tlb1 { border-top: 1px solid palette(light);"
                                       " border-bottom: 1px solid palette(mid); spacing: 0px; }"
                                       "QToolBar#tlb1 QToolButton { width: 35px; height: 34px; }"
                                       "QToolBar#tlb1::separator { width: 8px; }"));
    auto button = [this](QAction* a, const char* name) {
        tlb1->addAction(a);
        if (QWidget* w = tlb1->widgetForAction(a)) {
            w->setObjectName(QLatin1String(name));
            w->setFixedSize(39, 38);
        }
    };
    button(actRecRead, "tbtnRecRead");
    button(actTimeSynchr, "tbtnTimeSynchr");
    button(actClearDev, "tbtnClearDev");
    tlb1->addSeparator();
    button(actClearDB, "tbtnClearDB");
    button(actExcel, "tbtnExcel");
    button(actCalc, "tbtnCalc");
    button(actPrint, "tbtnPrint");
    tlb1->addSeparator();
    button(actExit, "tbtnExit");
    addToolBar(Qt::TopToolBarArea, tlb1);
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
    tsPodvs = new PodvsTab(store_, *ctx_.dialogs);
    PC1->addTab(tsPodvs, QStringLiteral("Подвески"));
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

    // Suspensions: the registry editor beside the records view.
    tsPodvs->ShowStatus = [this](const QString& text) { SB[3]->setText(text); };
    tsPodvs->FollowRecords(*recordsTab);
    tsPodvs->dbgPodvs->HintsEnabled = [this] { return HintsOn(); };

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
    // A right-button press empties the log and the next exchange is numbered 1.
    tsAdvanced->RE3->OnRightClear = [this] { link_.ExchangeCounter = 0; };
    link_.SetTrace(tsAdvanced->RE3); // every exchange is traced in the log pane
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

void TFMain::BuildStatusBar() {
    QStatusBar* sb = statusBar();
    sb->setObjectName(QStringLiteral("SB"));
    sb->setFixedHeight(23);
    sb->setSizeGripEnabled(true);
    sb->setStyleSheet(QStringLiteral("QStatusBar::item { border: none; }"));
    for (size_t i = 0; i < SB.size(); ++i) {
        auto* l = new QLabel(sb);
        l->setObjectName(QStringLiteral("SBPanel%1").arg(i));
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        l->setFixedWidth(kPanelWidths[i]);
        l->setContentsMargins(2, 0, 2, 0);
        sb->addWidget(l);
        SB[i] = l;
    }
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
    // The check box has already written the setting (toggled comes before clicked).
    const bool on = HintsOn();
    recordsTab->SetHintsEnabled(on);
    if (!on) {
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
    if (serviceMode_ && dbg3 && watched == dbg3->viewport()) {
        if (e->type() == QEvent::MouseButtonPress) {
            auto* me = static_cast<QMouseEvent*>(e);
            if (me->buttons() == Qt::RightButton && me->modifiers() == Qt::ControlModifier)
                tmr1.start();
        } else if (e->type() == QEvent::MouseButtonRelease) {
            tmr1.stop();
        }
    }
    return QMainWindow::eventFilter(watched, e);
}

void TFMain::tmr1Timer() {
    tmr1.stop();
    tsAdvanced->grLog->show();
    FormResize();
    tsAdvanced->Relayout();
    ctx_.dialogs->Beep();
}

void TFMain::tsRecordsShow() {
    recordsTab->tsRecordsShow();
}

} // namespace rof2
