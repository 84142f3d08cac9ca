// Start-up and shutdown of the main window, and the settings it loads and saves.
#include "access/shareddatafolder.h"
#include "app/tfmain.h"
#include "operations/statustext.h"
#include "simulator/simulatedbackend.h"
#include "views/batteryindicator.h"
#include "views/exportcommands.h"
#include "views/hinttext.h"
#include "views/menuitemhint.h"
#include "views/optionstab.h"
#include "views/recordsgrid.h"
#include "views/recordstab.h"
#include "views/servicetab.h"
#include "views/settingcontrols.h"
#include "views/suspensionstab.h"
#include "views/textpane.h"
#include "views/timetab.h"
#include "views/windowchrome.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace rof2 {

using K = Settings::Key;

bool TFMain::FormCreate() {
    // 1. The link answers device events from now on.
    Link().UsbEnabled = true;
    // 2. The graph tab appears only while a suspension filter is on in service mode.
    ShowTab(tsGraph, false);
    // 3. The settings (made with the window, file in the data folder) are read in step 13.
    // 4. The records grid's column widths come with the records view.
    // 5. The machine-wide data folder: made and opened to the users once, checked at every
    // start. (The program's own folder is never opened: anyone could replace the program.)
    if (ctx_.dataFolderMode == Rof2Store::FolderMode::Shared && !PrepareSharedDataFolder())
        return false;
    // 6. The store needs no session; the table password is the database server's, when the
    // installation names one.
    // 7.
    Link().ProductFilter = QStringLiteral("ROF");
    Link().OnConnect = [this] { UpdateConnectionState(); };
    Link().OnDisconnect = [this] { UpdateConnectionState(); };
    // 8.
    const bool opened = ctx_.databaseServer.isEmpty()
                            ? store_.Open(ctx_.dataDir, ctx_.dataFolderMode)
                            : store_.PrepareDataFolder(ctx_.dataDir, ctx_.dataFolderMode) &&
                                  store_.OpenServer(ctx_.databaseServer, ctx_.tablePassword);
    if (!opened) {
        // The fixed text, and under it the reason, so that the user knows what to
        // fix; the journal gets the reason too.
        qWarning("%s", qPrintable(store_.ErrorText()));
        ctx_.dialogs->MessageWithDetails(
            kProgramTitle, QStringLiteral("База данных недоступна!\rПриложение будет закрыто."),
            store_.ErrorText(), DialogService::Icon::Error);
        store_.Close();
        return false;
    }
    recordsTab->SetStore(&store_);
    if (store_.Created()) {
        // A new, empty database where one was expected is worth noticing (a wrong folder).
        const QString line = QStringLiteral("Создана новая база данных: %1")
                                 .arg(QDir::toNativeSeparators(store_.FilePath()));
        qWarning("%s", qUtf8Printable(line));
        tsAdvanced->RE3->AppendLine(line);
    }
    // 9. The application-wide hint hook (hints switch, hint hiding time, records grid).
    qApp->installEventFilter(this);
    // 10.
    session_->JustCleared = false;
    // 11. - 12.
    PC1->setCurrentWidget(tsRecords);
    setWindowTitle(kProgramTitle);
    // 13.
    LoadSettings();
    // 14. The Sync grid writes its times with milliseconds (TimeTab).
    // 15.
    serviceMode_ = ctx_.commandLine.serviceMode;
    ApplyServiceMode();
    // 16. The suspension lists and the date list.
    tsPodvs->RefreshSuspensionLists();
    recordsTab->FillDateList();
    // 17. A logger already attached is opened here, and the automatic actions run.
    // The window comes first: an import's progress window must not stand alone on
    // the screen as if it were the program.
    ShowAsLoaded();
    // The service tab's panes exist only in service mode, which is fixed from here on.
    if (serviceMode_)
        Link().SetConnectionPanes(tsAdvanced->RE1, tsAdvanced->RE2, &tsAdvanced->tree);
    Link().UsbOpen();
    if (serviceMode_)
        tsAdvanced->ShowDeviceTree();
    // 18. - 19. The colour table and the sensor columns come with the options and the view.
    tsRecordsShow();
    // 20. Created after the settings, so it takes the loaded hint hiding time.
    MenuItemHint = new TMenuItemHint(this, settings_->integer(K::HintHidePause));
    // 21.
    export_->SetApps(ctx_.detectSpreadsheets());
    // 22.
    ShowRecordCount();
    created_ = true;
    if (session_->ClosePending()) {
        session_->SetClosePending(false);
        QTimer::singleShot(0, this, &QWidget::close);
    }
    return true;
}

bool TFMain::PrepareSharedDataFolder() {
    const SharedDataFolder folder = SharedDataFolder::Prepare(ctx_.dataDir);
    const QString caption = QStringLiteral("Ошибка доступа");
    const QString where = QDir::toNativeSeparators(ctx_.dataDir);
    switch (folder.outcome) {
    case SharedDataFolder::Outcome::Ready:
    case SharedDataFolder::Outcome::Created:
        return true;
    case SharedDataFolder::Outcome::NotGranted:
        ctx_.dialogs->MessageWithDetails(
            caption, QStringLiteral("Перезапустите программу от имени администратора!"),
            folder.error.isEmpty()
                ? QStringLiteral("Папка данных %1 не открыта для группы users.").arg(where)
                : QStringLiteral("Папка данных %1: %2").arg(where, folder.error),
            DialogService::Icon::Warning);
        return false;
    case SharedDataFolder::Outcome::CannotCreate:
        ctx_.dialogs->MessageWithDetails(
            caption, QStringLiteral("Запустите программу от имени администратора!"),
            QStringLiteral("Папка данных %1 не создаётся: %2.").arg(where, folder.error),
            DialogService::Icon::Warning);
        return false;
    case SharedDataFolder::Outcome::GrantFailed:
        ctx_.dialogs->Message(kProgramTitle, ErrorBoxText(folder.error),
                              DialogService::Icon::Error);
        return false;
    }
    return false;
}

void TFMain::ApplyServiceMode() {
    ShowTab(tsAdvanced, serviceMode_);
    timeTab_->SetServiceMode(serviceMode_);
    timeTab_->ShowSyncGrid();
    if (serviceMode_) {
        tsAdvanced->WatchRevealGesture(dbg3->viewport());
        if (ctx_.simulator)
            tsAdvanced->OfferSimulatorPlug(ctx_.simulator->IsPlugged(ctx_.simulatedDevice));
    } else {
        tsAdvanced->DestroyUsbInfo();
    }
    chrome_->ShowClearDb(serviceMode_);
}

void TFMain::BindSettings() {
    // The controls of the settings that the options tab does not tie itself.
    BindSpinBox(tsAdvanced->seTxTimeout, *settings_, K::TxTimeout);
    BindSpinBox(tsAdvanced->seRcTimeout, *settings_, K::RcTimeout);
    // The link knows no settings: it keeps its own time-outs, set here when they change.
    connect(settings_.get(), &Settings::changed, this, [this](SettingKey key) {
        if (key == K::TxTimeout)
            Link().TxTimeoutMs = static_cast<uint32_t>(settings_->integer(key));
        else if (key == K::RcTimeout)
            Link().RcTimeoutMs = static_cast<uint32_t>(settings_->integer(key));
        else if (key == K::HintHidePause)
            SetHintHidePause(settings_->integer(key));
    });
}

void TFMain::LoadSettings() {
    Settings& s = *settings_;
    s.load();
    // Within the screens present: the stored bounds may come from another screen, or from
    // a hand-edited file with a size that would take gigabytes and minutes to draw.
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens << screen->availableGeometry();
    const QRect bounds = Settings::fitToScreens(s.integer(K::Left), s.integer(K::Top),
                                                s.integer(K::Width), s.integer(K::Height), screens);
    move(bounds.topLeft());
    resize(bounds.size());
    loadedState_ = s.integer(K::State);
    s.setNormalBounds(x(), y(), width(), height());
    boundsLoaded_ = true;
    // The controls, the options and the records view followed the loaded values; the link
    // and the hints get theirs here even where the file left the defaults.
    Link().TxTimeoutMs = static_cast<uint32_t>(s.integer(K::TxTimeout));
    Link().RcTimeoutMs = static_cast<uint32_t>(s.integer(K::RcTimeout));
    recordsTab->ServiceMode = ctx_.commandLine.serviceMode;
    recordsTab->SetMaxTCnt(s.integer(K::MaxTCnt)); // the grid laid out at once
    SetHintHidePause(s.integer(K::HintHidePause)); // every hint of the program, tool tips too
    // Loading a check box acts like the user's click: the hints switch takes effect.
    CBHintsClick();
}

void TFMain::ShowAsLoaded() {
    if (isVisible())
        return; // already shown by start-up, before the logger was opened
    if (loadedState_ == Settings::kStateMaximised)
        showMaximized();
    else if (loadedState_ == Settings::kStateMinimised)
        showMinimized();
    else
        show();
}

void TFMain::SaveSettings() {
    Settings& s = *settings_;
    // The bounds were kept up to date by the resize and move rules; where the window
    // stands now is taken once more, since placing a shown window need not move it in
    // Qt's eyes. The state is written as normal when minimised (the settings never hold 1).
    if (isVisible())
        RememberBounds();
    int state = Settings::kStateNormal;
    if (windowState() & Qt::WindowMaximized)
        state = Settings::kStateMaximised;
    s.setInteger(K::State, state);
    // Every other value has been in the settings since it changed.
    if (!s.save())
        ctx_.dialogs->Message(kProgramTitle, ErrorBoxText(s.errorText()),
                              DialogService::Icon::Error);
}

void TFMain::FormClose() {
    if (closed_ || !created_)
        return;
    closed_ = true;
    session_->Poll().stop();
    battery_->tmrAccum.stop();
    tsAdvanced->tmr1.stop();
    if (MenuItemHint)
        MenuItemHint->DoActivateHint(nullptr);
    // Each step runs whatever happened to the one before: the settings and the
    // USB session must not be left behind by a failed table close.
    store_.Close();
    SaveSettings();
    Link().UsbClose();
    emit Closed();
}

} // namespace rof2
