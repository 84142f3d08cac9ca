/*
 * Runs one record import from start to end on the calling side. Run disables the window and wires
 * the reader's and writer's signals to the progress steps, the suspensions tab and the error box.
 * It then runs the reader, closes any progress window still open and hands the writer's delta to
 * the records tab. ShowStep creates the progress window on the first step, and EndProgress closes
 * it and refills the date list. running_ is true only while Run is under way.
 */
#include "views/importview.h"

#include "database/recordwriter.h"
#include "operations/devicesession.h"
#include "operations/statustext.h"
#include "settings/settings.h"
#include "views/dialogservice.h"
#include "views/importtexts.h"
#include "views/recordstab.h"
#include "views/suspensionstab.h"
#include "views/tfprogress.h"

namespace rof2 {

ImportView::ImportView(QWidget& window, DialogService& dialogs, RecordsTab& records,
                       SuspensionsTab& suspensions)
    : QObject(&window), window_(window), dialogs_(dialogs), records_(records),
      suspensions_(suspensions) {}

ImportResult ImportView::Run(DeviceSession& session, Rof2Store& store, const Settings& settings,
                             const Steps& steps) {
    running_ = true;
    window_.setEnabled(false);

    RecordWriter writer(store);
    ImportReader import(session.Link(), writer);
    import.SetExchangeRunner(session.Runner());
    import.SetStopRequest(session.StopRequest());
    // Each step in Steps is optional: an empty function connects nothing.
    if (steps.started)
        connect(&import, &ImportReader::started, this, steps.started);
    connect(&import, &ImportReader::progressChanged, this, &ImportView::ShowStep);
    connect(&import, &ImportReader::progressEnded, this, &ImportView::EndProgress);
    // The import's suspension saves go through the registry: its messages, its list refresh.
    connect(&writer, &RecordWriter::suspensionRejected, &suspensions_,
            &SuspensionsTab::ShowRegistryMessage);
    connect(&writer, &RecordWriter::suspensionsChanged, &suspensions_,
            &SuspensionsTab::RefreshSuspensionLists);
    connect(&import, &ImportReader::storeFailed, this, [this](const QString& text) {
        dialogs_.Message(kProgramTitle, ErrorBoxText(text), DialogService::Icon::Error);
    });
    if (steps.finished)
        connect(&import, &ImportReader::finished, this, steps.finished);

    ImportSettings s;
    s.txTimeoutMs = static_cast<uint32_t>(settings.integer(SettingKey::TxTimeout));
    s.rcTimeoutMs = static_cast<uint32_t>(settings.integer(SettingKey::RcTimeout));
    // The value now, not the one read at start: raising it on the options tab is
    // how the user keeps records older than the table would hold.
    s.maxRecords = settings.integer(SettingKey::MaxRecords);
    // The result comes back only once the reading has ended; the progress, store-failure and
    // finished signals are handled during this call.
    const ImportResult result = import.Run(s);

    // progress_ is a QPointer, so once EndProgress has deleted the window it is null here and the
    // window is not deleted twice.
    if (progress_) // every path closes the progress window
        delete progress_;
    window_.setEnabled(true);
    // The records tab gets the delta the writer gathered over the whole run, after the window is
    // enabled again.
    records_.ApplyImport(writer.Delta());
    running_ = false;
    return result;
}

void ImportView::ShowStep(const ImportProgress& p) {
    if (!progress_) {
        // Created on the first progress step of a run and parented to the window.
        progress_ = new TFProgress(&window_);
        progress_->show();
    }
    progress_->ShowImportStep(p);
    if (OnProgressShown)
        OnProgressShown(*progress_);
}

void ImportView::EndProgress() {
    if (progress_) {
        progress_->close();
        delete progress_;
    }
    records_.FillDateList();
    window_.setEnabled(true);
}

void ImportView::ExplainResult(const ImportResult& result) {
    if (const QString why = LeftInLoggerText(result); !why.isEmpty())
        dialogs_.Message(kProgramTitle, why, DialogService::Icon::Warning);
}

} // namespace rof2
