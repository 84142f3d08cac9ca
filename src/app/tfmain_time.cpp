// The main window's clock operations (Time tab), the memory clear of the
// logger and the clearing of the records table.
#include "app/tfmain.h"
#include "operations/clearing.h"
#include "operations/clocksync.h"
#include "operations/statustext.h"
#include "views/clearrecordsview.h"
#include "views/textpane.h"
#include "views/timetab.h"

#include <QApplication>
#include <QVBoxLayout>

namespace rof2 {

void TFMain::BuildTimeTab() {
    auto* l = new QVBoxLayout(tsTime);
    l->setContentsMargins(0, 0, 0, 0);
    timeTab_ = new TimeTab(tsTime);
    l->addWidget(timeTab_);
    syncTable_ = std::make_unique<SyncTable>(store_);
    clock_ = std::make_unique<ClockSync>(link_, *syncTable_, ctx_.now);
    timeTab_->BindActions(actTimeRead, actTimeSynchr, actCorrWrite);
    connect(actCorrWrite, &QAction::triggered, this, &TFMain::actCorrWriteExecute);
    connect(actClearDev, &QAction::triggered, this, &TFMain::actClearDevExecute);
    connect(actClearDB, &QAction::triggered, this, &TFMain::actClearDBExecute);
    connect(PC1, &QTabWidget::currentChanged, this, [this] {
        if (PC1->currentWidget() == tsTime)
            tsTimeShow();
    });
}

void TFMain::tsTimeShow() {
    if (actTimeRead->isEnabled())
        actTimeRead->trigger();
}

void TFMain::ShowLastSync() {
    timeTab_->leLastCorr->clear();
    timeTab_->leLastSync->clear();
    const auto row = clock_->LastSync();
    if (!row)
        return;
    // A time the row never got reads as the zero date-time, as the table always showed it.
    timeTab_->LastSyncTime = row->timeSync.value_or(TimeTab::ZeroDateTime());
    timeTab_->leLastSync->setText(timeTab_->TimeText(timeTab_->LastSyncTime));
    timeTab_->LastCorrTime = row->timeCorr.value_or(TimeTab::ZeroDateTime());
    timeTab_->leLastCorr->setText(timeTab_->TimeText(timeTab_->LastCorrTime));
}

void TFMain::ShowSyncGrid() {
    if (serviceMode_)
        timeTab_->ShowSyncRows(syncTable_->Rows());
}

void TFMain::ShowDeviceTimeView(const std::optional<DeviceTimeView>& v) {
    if (!v) {
        // Not a clock reading (wrong length, impossible date): the fields stay empty.
        ctx_.dialogs->Beep();
        return;
    }
    timeTab_->ShowDeviceTime(*v);
    if (v->noInterval)
        ctx_.dialogs->Beep(); // synchronised this very second: no new correction
}

void TFMain::ShowStoreError(const QString& text) {
    ctx_.dialogs->Message(kProgramTitle, ErrorBoxText(text), DialogService::Icon::Error);
}

void TFMain::actTimeReadExecute() {
    if (!actTimeRead->isEnabled())
        return;
    timeTab_->ClearDeviceFields();
    const DeviceSession::Operation op(*session_);

    const TimeReadResult r = clock_->ReadTime();
    if (r.code == kRcOk) {
        ShowDeviceTimeView(r.view);
        actCorrWrite->setEnabled(true);
    } else {
        actCorrWrite->setEnabled(false);
    }
    timeTab_->ShowComputerTime(timeTab_->TimeText(r.pc), r.pc);
}

void TFMain::actTimeSynchrExecute() {
    if (!actTimeSynchr->isEnabled())
        return;
    SyncResult r;
    {
        const DeviceSession::Operation op(*session_);
        ShowOperationStart(actTimeSynchr);
        timeTab_->ClearDeviceFields();
        timeTab_->STPCWeekDay->clear();
        timeTab_->STDevWeekDay->clear();

        r = clock_->Synchronise(timeTab_->seDelay->value());
        timeTab_->LastSyncTime = r.sent;
        const QString sent = TimeTab::MillisecondText(r.sent);
        timeTab_->leLastSync->setText(sent);
        timeTab_->ShowComputerTime(sent, r.sent);
        ShowDeviceTimeView(r.view);
        ShowSyncGrid();
        ShowResult(r.code);
    }
    // The box comes after the operation's end, as the store's own errors do.
    if (!r.recorded)
        ShowStoreError(r.storeError);
}

void TFMain::actCorrWriteExecute() {
    if (!actCorrWrite->isEnabled())
        return;
    const std::optional<int> value = timeTab_->NewCorrValue();
    if (!value) {
        // An empty box holds no correction; sending its minimum would upset the clock.
        ctx_.dialogs->Beep();
        return;
    }
    CorrectionResult r;
    {
        const DeviceSession::Operation op(*session_, {true, true, false});
        r = clock_->WriteCorrection(value);
        timeTab_->LECorrCurr->setText(r.echo ? QString::number(*r.echo) : QString());
        timeTab_->MarkCorrEcho(r.echoed);
        if (r.echoed) {
            timeTab_->LastCorrTime = r.written;
            timeTab_->leLastCorr->setText(TimeTab::MillisecondText(r.written));
            ShowSyncGrid();
        } else {
            ctx_.dialogs->Beep();
        }
    }
    if (r.echoed && !r.recorded)
        ShowStoreError(r.storeError);
}

void TFMain::actClearDevExecute() {
    if (!actClearDev->isEnabled())
        return;
    if (!ctx_.dialogs->Confirm(kProgramTitle + kClearDevCaptionSuffix, kClearDevQuestion))
        return;
    // The poll stays off: the logger is left alone until it is plugged in again
    // or another operation runs.
    const DeviceSession::Operation op(*session_, {true, false, true});
    ShowOperationStart(actClearDev);
    const ResultCode code = ClearLoggerMemory(link_);
    actClearDev->setEnabled(false);
    ShowResult(code);
    JustCleared = code == kRcOk;
}

void TFMain::actClearDBExecute() {
    if (!actClearDB->isEnabled())
        return;
    if (ctx_.dialogs->Confirm(kProgramTitle + kClearDbCaptionSuffix, kClearDbQuestion)) {
        if (store_.EmptyRecords()) {
            ClearRecordsView();
        } else {
            // Nothing was deleted: the view, its filters and lists still show the
            // table as it is.
            ShowStoreError(store_.ErrorText());
        }
    }
    ShowRecordCount();
}

void TFMain::ClearRecordsView() {
    // The emptied table, both lists emptied and both filters off through their handlers.
    ClearRecordsTabView(*recordsTab);
}

} // namespace rof2
