// The main window's clock operations (Time tab), the memory clear of the
// logger and the clearing of the records table.
#include "app/tfmain.h"
#include "operations/clearing.h"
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
    timeTab_->AttachClock(Link(), store_, *settings_, ctx_.now, *ctx_.dialogs, session_->Runner());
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

void TFMain::ShowStoreError(const QString& text) {
    ctx_.dialogs->Message(kProgramTitle, ErrorBoxText(text), DialogService::Icon::Error);
}

void TFMain::actTimeReadExecute() {
    if (!actTimeRead->isEnabled())
        return;
    timeTab_->ClearDeviceFields();
    const DeviceSession::Operation op(*session_);
    // Only a clock that answered gets a correction.
    actCorrWrite->setEnabled(timeTab_->ReadClock());
}

void TFMain::actTimeSynchrExecute() {
    if (!actTimeSynchr->isEnabled())
        return;
    SyncResult r;
    {
        const DeviceSession::Operation op(*session_);
        ShowOperationStart(actTimeSynchr);
        r = timeTab_->Synchronise();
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
        r = timeTab_->WriteCorrection(*value);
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
    ResultCode code = kRcOk;
    session_->Exchange([this, &code] { code = ClearLoggerMemory(Link()); });
    actClearDev->setEnabled(false);
    ShowResult(code);
    session_->JustCleared = code == kRcOk;
}

void TFMain::actClearDBExecute() {
    if (!actClearDB->isEnabled())
        return;
    if (ctx_.dialogs->Confirm(kProgramTitle + kClearDbCaptionSuffix, kClearDbQuestion)) {
        if (store_.EmptyRecords()) {
            // The emptied table, both lists emptied and both filters off through their handlers.
            ClearRecordsTabView(*recordsTab);
        } else {
            // Nothing was deleted: the view, its filters and lists still show the
            // table as it is.
            ShowStoreError(store_.ErrorText());
        }
    }
    ShowRecordCount();
}

} // namespace rof2
