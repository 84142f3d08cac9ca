#pragma once
// The main window: start-up and shutdown, the layout of tool bar, menu, tabs
// and status bar, the connection state and battery indicator, the record
// import with its progress window, the hints and the service tab.
#include "app/commandline.h"
#include "database/rof2store.h"
#include "device/usblink.h"
#include "operations/devicesession.h"
#include "output/spreadsheetapps.h"
#include "settings/settings.h"
#include "views/dialogservice.h"
#include "views/tfprogress.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QFrame>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>

#include <array>
#include <functional>
#include <memory>

namespace rof2 {

namespace sim {
class SimulatedBackend;
}

class BatteryIndicator;
class ExportCommands;
class GraphTab;
class ImportView;
class OptionModel;
class OptionsTab;
class SuspensionsTab;
class RecordsTab;
class TMenuItemHint;
class SelfHeatingTab;
class ServiceTab;
class TimeTab;
class TextPane;
class WindowChrome;

// What the window is started with; tests put their own clock, boxes and backend here.
struct TFMainContext {
    CommandLine commandLine;
    QString dataDir;                  // where ROF2.ini and the database live
    UsbBackend* backend = nullptr;    // not owned
    DialogService* dialogs = nullptr; // not owned; must be set
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    // The spreadsheet programs of the desktop, asked once at start-up.
    std::function<SpreadsheetApps()> detectSpreadsheets = [] { return DetectSpreadsheetApps(); };
    // --simulate: the demo logger, which the service tab can unplug and plug back.
    sim::SimulatedBackend* simulator = nullptr;
    int simulatedDevice = -1;
    // Only the per-user folder is made when missing; one named by the user must exist; the
    // installation's machine-wide folder is checked, or made and granted, by start-up.
    Rof2Store::FolderMode dataFolderMode = Rof2Store::FolderMode::MustExist;
    // install.ini's Database: the tables on that server instead of the file in the data
    // folder, opened with the installation's table password.
    QString databaseServer;
    QString tablePassword;
};

class TFMain : public QMainWindow {
    Q_OBJECT
    // The link, the poll and the rules between operations; first, so that the
    // references below can be bound to it.
    std::unique_ptr<DeviceSession> session_;

public:
    explicit TFMain(const TFMainContext& context);
    ~TFMain() override;

    // Start-up. False when it ended the program (its box has been shown then);
    // the window must not be shown and the settings are not saved.
    bool FormCreate();
    // Shows the window in the state loaded from the settings.
    void ShowAsLoaded();
    // Shutdown: tables closed, settings saved, USB closed; runs once.
    void FormClose();
    bool IsClosed() const { return closed_; }

    // A close request from outside (SIGTERM, SIGINT): open boxes are answered
    // with their defaults, then the window closes as with actExit. When a device
    // operation is running, the window closes as soon as it has ended.
    void RequestClose();

    // --- Device link and events ---
    DeviceSession& Session() { return *session_; }
    UsbLink& Link() { return session_->Link(); }
    Rof2Store& Store() { return store_; }
    // One device-change event from the watcher; re-checks the link once.
    void OnUsbEvent(uint32_t event);

    QString PanelText(int panel) const; // a status bar panel

    // --- Actions and their handlers ---
    void actRecReadExecute();
    void actTimeSynchrExecute();
    void actTimeReadExecute();
    void actCorrWriteExecute();
    void actClearDevExecute();
    void actClearDBExecute();
    void tsTimeShow();
    TimeTab* TimeControls() const { return timeTab_; }
    // pnlAccum, pnlAcc and their gauges on the tool bar.
    BatteryIndicator* Battery() const { return battery_; }
    void actTUCReadExecute();

    bool ServiceMode() const { return serviceMode_; }

    // Controls (names as the program's other parts know them).
    QToolBar* tlb1;
    QAction* actRecRead;
    QAction* actTimeSynchr;
    QAction* actClearDB;
    QAction* actClearDev;
    QAction* actPrint;
    QAction* actTimeRead;
    QAction* actCorrWrite;
    QAction* actExcel;
    QAction* actExit;
    QAction* actTUCRead;
    QAction* actCalc;
    QMenu* mmiFile;
    QMenu* mmiROF;
    QTabWidget* PC1;
    QWidget* tsRecords;
    QWidget* tsGraph;
    QWidget* tsTime;
    SuspensionsTab* tsPodvs;       // the suspension registry editor
    SelfHeatingTab* tsSelfHeating; // the warming spots found in the records
    QWidget* tsOptions;
    ServiceTab* tsAdvanced;
    QTableView* dbg3;                 // the records grid (recordsTab->dbg3)
    OptionModel* options = nullptr;   // colours, decimals, setpoint
    RecordsTab* recordsTab = nullptr; // grid, navigator and filters of tsRecords
    GraphTab* graphTab = nullptr;     // the chart and the selectors of tsGraph
    OptionsTab* optionsTab = nullptr; // the controls of tsOptions
    QCheckBox* cbAutoRead;
    QCheckBox* cbAutoSync;
    QCheckBox* CBHints;
    TMenuItemHint* MenuItemHint = nullptr;
    TextPane* RE3() const;
    std::array<QLabel*, 4> SB{};

    // The exact hint text of a control or action (line breaks as the program keeps them).
    static QString HintOf(const QObject* o);
    bool HintsOn() const { return settings_->boolean(SettingKey::HintsEn); }
    int HintHidePause() const { return settings_->integer(SettingKey::HintHidePause); }
    // The one holder of the user settings while the program runs.
    Settings& UserSettings() const { return *settings_; }

    // The progress window while an import runs (tests look at it).
    TFProgress* Progress() const;
    // Called after every progress step of the import (tests watch the gauge).
    std::function<void(const TFProgress&)> OnProgressShown;

signals:
    // Shutdown has run: the program may end.
    void Closed();

protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void UpdateConnectionState();
    // The status bar: the operation that starts, a result code, the visible rows.
    void ShowOperationStart(const QAction* action);
    void ShowResult(ResultCode code);
    void ShowRecordCount();
    void CBHintsClick();
    // Resize rules of the window.
    void FormResize();
    // Shows or hides a page of PC1. A hidden page cannot be reached in any way:
    // not by its tab, Ctrl+Tab, Ctrl+Shift+Tab or the wheel over the tab bar.
    void ShowTab(QWidget* page, bool on);
    void BuildTabs();
    void BuildTimeTab();
    void ShowStoreError(const QString& text);
    void BindSettings();
    void LoadSettings();
    void SaveSettings();
    void ApplyServiceMode();
    bool PrepareSharedDataFolder(); // start-up step 5; false: the start ends (box shown)
    void RememberBounds();
    void tsRecordsShow();
    void OnMenuHovered(QAction* item);
    void ToggleSimulatorPlug();
    void CloseWhenFree();
    void ShowUsbState(); // the device tree and the demo logger's plug after a check

    TFMainContext ctx_;
    Rof2Store store_;
    WindowChrome* chrome_ = nullptr;
    ImportView* import_ = nullptr;
    ExportCommands* export_ = nullptr; // actExcel, actCalc and "Сохранить как…"
    TimeTab* timeTab_ = nullptr;
    BatteryIndicator* battery_ = nullptr;
    std::unique_ptr<Settings> settings_;
    bool serviceMode_ = false;
    bool created_ = false;
    bool closed_ = false;
    bool polling_ = false;      // a parameter poll is waiting for the logger
    bool boundsLoaded_ = false; // the window's bounds are remembered from loading on
    int loadedState_ = Settings::kStateNormal;
};

} // namespace rof2
