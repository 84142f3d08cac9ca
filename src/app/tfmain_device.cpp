// The main window's side of the device link: connection state, status bar
// reporting, the battery poll and its indicator, and the record import.
#include "app/tfmain.h"
#include "operations/connectplan.h"
#include "operations/importreader.h"
#include "operations/parampoll.h"
#include "operations/statustext.h"
#include "simulator/simulatedbackend.h"
#include "views/batteryindicator.h"
#include "views/cngauge.h"
#include "views/importtexts.h"
#include "views/optionstab.h"
#include "views/podvstab.h"
#include "views/recordstab.h"
#include "views/servicetab.h"
#include "views/textpane.h"
#include "views/tfprogress.h"
#include "views/timetab.h"

#include <QApplication>
#include <QStatusBar>

namespace rof2 {

void TFMain::OnUsbEvent(uint32_t event) {
    session_->HandleUsbEvent(event);
}

void TFMain::ShowUsbState() {
    if (serviceMode_)
        tsAdvanced->ShowDeviceTree();
    if (ctx_.simulator)
        tsAdvanced->SetSimulatorPlugged(ctx_.simulator->IsPlugged(ctx_.simulatedDevice));
}

void TFMain::ToggleSimulatorPlug() {
    if (!ctx_.simulator)
        return;
    const bool plugged = ctx_.simulator->IsPlugged(ctx_.simulatedDevice);
    if (plugged)
        ctx_.simulator->Unplug(ctx_.simulatedDevice);
    else
        ctx_.simulator->Replug(ctx_.simulatedDevice);
    // The simulated bus has no watcher: report the change the way one would.
    OnUsbEvent(plugged ? kEventRemoveComplete : kEventArrival);
}

void TFMain::ShowOperationStart(const QAction* action) {
    SB[2]->setText(action->text());
    SB[3]->setText(kOperationRunning);
    // The exchange that follows blocks the window: show the texts now.
    statusBar()->repaint();
}

void TFMain::ShowResult(ResultCode code) {
    if (const auto text = ResultText(code))
        SB[3]->setText(*text);
}

void TFMain::ShowRecordCount() {
    // The rows visible through the filters.
    SB[0]->setText(recordsTab->RecordCountText());
}

void TFMain::UpdateConnectionState() {
    // Busy only: the automatic actions below run their own operations, and the
    // poll is started here when connected.
    const DeviceSession::Operation op(*session_, {false, false, false});
    const bool c = link_.Connected;
    battery_->ShowConnected(c);
    mmiROF->menuAction()->setEnabled(c);
    actRecRead->setEnabled(c);
    actTimeSynchr->setEnabled(c);
    actTimeRead->setEnabled(c);
    if (c) {
        timeTab_->ShowLastSync();
        setWindowTitle(ConnectedCaption(link_.ProductName, link_.SerialNumber));
        const ConnectPlan plan = session_->PlanConnect(PC1->currentWidget() == tsTime,
                                                       settings_->boolean(SettingKey::AutoSynchr),
                                                       settings_->boolean(SettingKey::AutoRead));
        if (plan.readTime)
            actTimeRead->trigger();
        if (plan.synchronise)
            actTimeSynchr->trigger();
        if (plan.readRecords)
            actRecRead->trigger();
        // The poll clears the unknown-state hint when it reads the battery, and
        // keeps it when the logger does not answer.
        actTUCRead->trigger();
        tmrTUC.start();
    } else {
        tmrTUC.stop();
        battery_->ShowDisconnected();
        setWindowTitle(DisconnectedCaption());
        actClearDev->setEnabled(false);
        actCorrWrite->setEnabled(false);
    }
}

void TFMain::actTUCReadExecute() {
    ShowOperationStart(actTUCRead);
    const ParamPollResult r = PollParams(link_);
    if (r.code == kRcOk)
        battery_->ShowState(*r.battery);
    else
        battery_->ShowUnknown();
    ShowResult(r.code);
}

void TFMain::actRecReadExecute() {
    if (!actRecRead->isEnabled() || importing_)
        return;
    importing_ = true;
    DeviceSession::Operation op(*session_);
    setEnabled(false);

    RecordWriter writer(store_);
    ImportReader import(link_, writer);
    connect(&import, &ImportReader::started, this, [this] { ShowOperationStart(actRecRead); });
    connect(&import, &ImportReader::progressChanged, this, [this](const ImportProgress& p) {
        if (!progress_) {
            progress_ = new TFProgress(this);
            progress_->show();
        }
        progress_->ShowImportStep(p);
        if (OnProgressShown)
            OnProgressShown(*progress_);
        // Paint the gauge; user input stays blocked by the disabled windows.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    connect(&import, &ImportReader::progressEnded, this, [this] {
        if (progress_) {
            progress_->close();
            delete progress_;
        }
        recordsTab->FillDateList();
        setEnabled(true);
    });
    // The import's suspension saves go through the registry: its messages, its list refresh.
    connect(&writer, &RecordWriter::suspensionRejected, tsPodvs, &PodvsTab::ShowRegistryMessage);
    connect(&writer, &RecordWriter::suspensionsChanged, tsPodvs, &PodvsTab::RefreshSuspensionLists);
    connect(&import, &ImportReader::storeFailed, this, [this](const QString& text) {
        ctx_.dialogs->Message(kProgramTitle, ErrorBoxText(text), DialogService::Icon::Error);
    });
    connect(&import, &ImportReader::finished, this, [this](const ImportResult& r) {
        actClearDev->setEnabled(r.ClearAllowed());
        ShowResult(r.lastCode);
        SB[1]->setText(NewRecordsText(r.newRecords));
    });

    ImportSettings s;
    s.txTimeoutMs = static_cast<uint32_t>(settings_->integer(SettingKey::TxTimeout));
    s.rcTimeoutMs = static_cast<uint32_t>(settings_->integer(SettingKey::RcTimeout));
    // The value now, not the one read at start: raising it on the options tab is
    // how the user keeps records older than the table would hold.
    s.maxRecords = settings_->integer(SettingKey::MaxRecords);
    const ImportResult result = import.Run(s);

    if (progress_) // every path closes the progress window
        delete progress_;
    setEnabled(true);
    tsRecordsShow();
    ShowRecordCount();
    op.EndWait();
    // The user must know why "Очистка РОФ-2" stays off after a read that went
    // through, and how to keep the records that only the logger still holds.
    if (const QString why = LeftInLoggerText(result); !why.isEmpty())
        ctx_.dialogs->Message(kProgramTitle, why, DialogService::Icon::Warning);
    importing_ = false;
}

} // namespace rof2
