// The main window's side of the device link: connection state, status bar
// reporting, the battery poll and its indicator, and the record import.
#include "app/tfmain.h"
#include "operations/connectplan.h"
#include "operations/parampoll.h"
#include "operations/statustext.h"
#include "simulator/simulatedbackend.h"
#include "views/batteryindicator.h"
#include "views/exportcommands.h"
#include "views/importtexts.h"
#include "views/importview.h"
#include "views/recordstab.h"
#include "views/selfheatingtab.h"
#include "views/servicetab.h"
#include "views/timetab.h"
#include "views/windowchrome.h"

#include <QScopedValueRollback>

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
    chrome_->ShowOperationStart(action);
}

void TFMain::ShowResult(ResultCode code) {
    if (const auto text = ResultText(code))
        SB[3]->setText(*text);
}

void TFMain::ShowRecordCount() {
    // The rows visible through the filters.
    SB[0]->setText(recordsTab->RecordCountText());
    if (export_)
        export_->UpdateEnabled();
}

void TFMain::UpdateConnectionState() {
    // Busy only: the automatic actions below run their own operations, and the
    // poll is started here when connected.
    const DeviceSession::Operation op(*session_, {false, false, false});
    const bool c = Link().Connected;
    battery_->ShowConnected(c);
    mmiROF->menuAction()->setEnabled(c);
    actRecRead->setEnabled(c);
    actTimeSynchr->setEnabled(c);
    actTimeRead->setEnabled(c);
    if (c) {
        timeTab_->ShowLastSync();
        setWindowTitle(ConnectedCaption(Link().ProductName, Link().SerialNumber));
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
        session_->Poll().start();
    } else {
        session_->Poll().stop();
        battery_->ShowDisconnected();
        setWindowTitle(DisconnectedCaption());
        actClearDev->setEnabled(false);
        actCorrWrite->setEnabled(false);
    }
}

void TFMain::actTUCReadExecute() {
    // The poll's timer may come round again while a slow logger is still being
    // asked (the window's events go on meanwhile): one poll at a time.
    if (polling_)
        return;
    const QScopedValueRollback busy(polling_, true);
    ShowOperationStart(actTUCRead);
    ParamPollResult r;
    session_->Exchange([this, &r] { r = PollParams(Link()); });
    if (r.code == kRcOk)
        battery_->ShowState(*r.battery);
    else
        battery_->ShowUnknown();
    ShowResult(r.code);
}

void TFMain::actRecReadExecute() {
    if (!actRecRead->isEnabled() || import_->Running())
        return;
    DeviceSession::Operation op(*session_);
    ImportView::Steps steps;
    steps.started = [this] { ShowOperationStart(actRecRead); };
    steps.finished = [this](const ImportResult& r) {
        actClearDev->setEnabled(r.ClearAllowed());
        ShowResult(r.lastCode);
        SB[1]->setText(NewRecordsText(r.newRecords));
    };
    const ImportResult result = import_->Run(*session_, store_, *settings_, steps);
    ShowRecordCount();
    tsSelfHeating->AnnounceNew();
    op.EndWait();
    import_->ExplainResult(result);
}

} // namespace rof2
