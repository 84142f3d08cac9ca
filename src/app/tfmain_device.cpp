// The main window's side of the device link: connection state, status bar
// reporting, the battery poll and its indicator, and the record import.
#include "app/tfmain.h"
#include "database/recordimport.h"
#include "operations/connectplan.h"
#include "operations/parampoll.h"
#include "operations/statustext.h"
#include "simulator/simulatedbackend.h"
#include "views/cngauge.h"
#include "views/optionstab.h"
#include "views/podvstab.h"
#include "views/recordstab.h"
#include "views/servicetab.h"
#include "views/textpane.h"
#include "views/tfprogress.h"

#include <QApplication>
#include <QStatusBar>

namespace rof2 {

void TFMain::OnUsbEvent(uint32_t event) {
    if (busy_ > 0) {
        // A re-scan would close the logger under the running exchange; the
        // event is handled as soon as the operation has ended.
        deferredEvents_.push_back(event);
        return;
    }
    if (serviceMode_) {
        link_.UsbCheckConnection(true, event, tsAdvanced->RE1, &tsAdvanced->tree, tsAdvanced->RE2);
        tsAdvanced->ShowDeviceTree();
    } else {
        link_.UsbCheckConnection(true, event, nullptr, nullptr, nullptr);
    }
    if (ctx_.simulator)
        tsAdvanced->SetSimulatorPlugged(ctx_.simulator->IsPlugged(ctx_.simulatedDevice));
}

bool TFMain::BeginDeviceOperation() {
    ++busy_;
    return true;
}

void TFMain::EndDeviceOperation() {
    if (--busy_ > 0)
        return;
    // Queued, so that they run once the handlers now on the stack (the link's
    // own check among them) have returned.
    if (!deferredEvents_.empty())
        QTimer::singleShot(0, this, &TFMain::RunDeferredEvents);
    if (closePending_) {
        closePending_ = false;
        QTimer::singleShot(0, this, &QWidget::close);
    }
}

void TFMain::RunDeferredEvents() {
    std::vector<uint32_t> events;
    events.swap(deferredEvents_);
    for (uint32_t e : events)
        OnUsbEvent(e);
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
    BeginDeviceOperation();
    const bool c = link_.Connected;
    for (TCnGauge* g : {pbCharge, pbAccum}) {
        g->setVisible(c);
        g->SetProgress(g->MinValue());
    }
    mmiROF->menuAction()->setEnabled(c);
    actRecRead->setEnabled(c);
    actTimeSynchr->setEnabled(c);
    actTimeRead->setEnabled(c);
    if (c) {
        ShowLastSync();
        setWindowTitle(ConnectedCaption(link_.ProductName, link_.SerialNumber));
        const ConnectPlan plan = PlanOnConnect(PC1->currentWidget() == tsTime, JustCleared,
                                               cbAutoSync->isChecked(), cbAutoRead->isChecked());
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
        tmrAccum.stop();
        setWindowTitle(DisconnectedCaption());
        actClearDev->setEnabled(false);
        actCorrWrite->setEnabled(false);
        SetHint(pnlAccum, kBatteryUnknownHint);
    }
    SetHint(pnlAcc, HintOf(pnlAccum));
    EndDeviceOperation();
}

void TFMain::ShowBatteryUnknown() {
    tmrAccum.stop();
    pbAccum->hide();
    pbCharge->hide();
    SetHint(pnlAccum, kBatteryUnknownHint);
}

void TFMain::actTUCReadExecute() {
    ShowOperationStart(actTUCRead);
    const ParamPollResult r = PollParams(link_, RE3(), pnlAccum->width());
    if (r.code == kRcOk) {
        const BatteryState& b = *r.battery;
        ChargePercent = b.chargePercent;
        if (b.charging) {
            tmrAccum.start();
            AccumStep = 1;
        } else {
            tmrAccum.stop();
            pbAccum->SetProgress(pbAccum->MinValue());
        }
        // A negative width (under empty) is drawn as an empty bar.
        LayoutBattery(b.barWidth);
        SetHint(pbAccum, b.hint);
        pbCharge->SetProgress(pbCharge->MaxValue());
        pbCharge->show();
        pbAccum->show();
        SetHint(pnlAccum, QString());
    } else {
        ShowBatteryUnknown();
    }
    SetHint(pbCharge, HintOf(pbAccum));
    SetHint(pnlAcc, HintOf(pnlAccum));
    ShowResult(r.code);
}

void TFMain::tmrAccumTimer() {
    if (pbAccum->Progress() >= pbAccum->MaxValue() || pbAccum->Progress() < pbAccum->MinValue())
        pbAccum->SetProgress(pbAccum->MinValue());
    else
        pbAccum->AddProgress(AccumStep);
}

void TFMain::actRecReadExecute() {
    if (!actRecRead->isEnabled() || importing_)
        return;
    importing_ = true;
    BeginDeviceOperation();
    tmrTUC.stop();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setEnabled(false);

    RecordImport import(link_, store_);
    connect(&import, &RecordImport::operationStarted, this,
            [this](const QString&) { ShowOperationStart(actRecRead); });
    connect(&import, &RecordImport::progressChanged, this, [this](const ImportProgress& p) {
        if (!progress_) {
            progress_ = new TFProgress(this);
            progress_->show();
        }
        progress_->setWindowTitle(p.caption);
        TCnGauge* g = progress_->CnG;
        if (p.red)
            g->SetFill(Qt::red);
        g->SetMinValue(p.minimum);
        g->SetMaxValue(p.maximum);
        g->SetProgress(p.position);
        if (OnProgressShown)
            OnProgressShown(*progress_);
        // Paint the gauge; user input stays blocked by the disabled windows.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    connect(&import, &RecordImport::progressClosed, this, [this] {
        if (progress_) {
            progress_->close();
            delete progress_;
        }
        recordsTab->FillDateList();
        setEnabled(true);
    });
    // The import's suspension saves go through the registry: its messages, its list refresh.
    connect(&import, &RecordImport::suspensionRejected, tsPodvs, &PodvsTab::ShowRegistryMessage);
    connect(&import, &RecordImport::suspensionsChanged, tsPodvs, &PodvsTab::RefreshSuspensionLists);
    connect(&import, &RecordImport::storeFailed, this, [this](const QString& text) {
        ctx_.dialogs->Message(kProgramTitle, ErrorBoxText(text), DialogService::Icon::Error);
    });
    connect(&import, &RecordImport::clearDevEnabled, actClearDev, &QAction::setEnabled);
    connect(&import, &RecordImport::operationResult, this, &TFMain::ShowResult);
    connect(&import, &RecordImport::newRecordsShown, SB[1], &QLabel::setText);

    ImportSettings s;
    s.txTimeoutMs = static_cast<uint32_t>(tsAdvanced->seTxTimeout->value());
    s.rcTimeoutMs = static_cast<uint32_t>(tsAdvanced->seRcTimeout->value());
    // The value on the options tab now, not the one read at start: raising it is
    // how the user keeps records older than the table would hold.
    s.maxRecords = optionsTab->seMaxRecords->value();
    const ImportResult result = import.Run(s, RE3());

    if (progress_) // every path closes the progress window
        delete progress_;
    setEnabled(true);
    tsRecordsShow();
    ShowRecordCount();
    QApplication::restoreOverrideCursor();
    // The user must know why "Очистка РОФ-2" stays off after a read that went
    // through, and how to keep the records that only the logger still holds.
    if (const QString why = RecordImport::LeftInLoggerText(result); !why.isEmpty())
        ctx_.dialogs->Message(kProgramTitle, why, DialogService::Icon::Warning);
    if (link_.Connected)
        tmrTUC.start();
    importing_ = false;
    EndDeviceOperation();
}

} // namespace rof2
