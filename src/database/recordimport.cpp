#include "database/recordimport.h"

#include "device/rof2lib.h"

#include <span>

namespace rof2 {

RecordImport::RecordImport(UsbLink& link, Rof2Store& store, QObject* parent)
    : QObject(parent), link_(link), store_(store) {
    qRegisterMetaType<ImportProgress>();
    qRegisterMetaType<RegistryMessage>();
}

QString RecordImport::NewRecordsText(int count) {
    return QString::asprintf("Новых записей: %d", count);
}

QString RecordImport::ErrLine(ResultCode code) {
    return QString::asprintf("Err %.d", static_cast<int>(code));
}

void RecordImport::EmitProgress() {
    emit progressChanged(progress_);
}

ImportResult RecordImport::Run(const ImportSettings& settings, TextSink* log) {
    result_ = ImportResult{};
    rejected_.clear();
    emit operationStarted(kCaption);

    progress_ = ImportProgress{kReadCaption, kFirstBlockAddress, static_cast<int>(kMemorySize),
                               kFirstBlockAddress, false};
    EmitProgress();

    // A failure here is shown by the link and does not stop the import.
    link_.UsbSetTimeouts(settings.txTimeoutMs, settings.rcTimeoutMs, true);

    const bool inTransaction = store_.Begin();
    if (!inTransaction) {
        // Without a transaction the rows would not be committed as one; read
        // nothing rather than leave the logger's records half copied.
        result_.storeError = store_.ErrorText();
        emit progressClosed();
        emit storeFailed(result_.storeError);
        emit clearDevEnabled(false);
        result_.lastCode = kRcSoftwareFault;
        emit operationResult(result_.lastCode);
        emit newRecordsShown(NewRecordsText(0));
        return result_;
    }

    uint16_t address = kFirstBlockAddress;
    ResultCode code = kRcOk;
    do {
        uint32_t received = 0;
        code = ReadMemory(link_, address, static_cast<uint8_t>(kBlockSize), log, &received);
        if (code != kRcOk) {
            if (log)
                log->AppendLine(ErrLine(code));
        } else {
            ++result_.blocksRead;
            if (DecodeRecordBlock(received))
                ++result_.newRecords;
        }
        address = static_cast<uint16_t>(address + kBlockSize);
        progress_.position += static_cast<int>(kBlockSize);
        EmitProgress();
    } while (code == kRcOk && address < kMemorySize);
    result_.lastCode = code;
    result_.allBlocksRead =
        code == kRcOk && result_.blocksRead == kBlockCount && result_.incompleteBlocks == 0;

    // The rows read so far are kept whatever ended the loop.
    result_.committed = store_.Commit();
    if (!result_.committed) {
        result_.storeError = store_.ErrorText();
        result_.newRecords = 0;
        emit storeFailed(result_.storeError);
    } else {
        result_.trimmed = TrimRecords(settings.maxRecords, true);
        if (result_.trimmed < 0) {
            result_.storeError = store_.ErrorText();
            emit storeFailed(result_.storeError);
        }
    }
    emit progressClosed();

    emit clearDevEnabled(result_.ClearAllowed());
    emit operationResult(result_.lastCode);
    emit newRecordsShown(NewRecordsText(result_.newRecords));
    return result_;
}

bool RecordImport::DecodeRecordBlock(uint32_t received) {
    const BlockDecodeResult d = DecodeBlock(std::span<const uint8_t>(link_.Reply), received);
    if (d.status == BlockStatus::Truncated) {
        // Not a record the logger lacks but one that did not arrive: the memory
        // must not be cleared after this import.
        ++result_.incompleteBlocks;
        return false;
    }
    if (d.status != BlockStatus::Ok)
        return false; // no record, bad CRC, bad BCD or an impossible date: skipped silently

    WriteResult why;
    switch (store_.InsertRecord(d.record, &why)) {
    case Rof2Store::InsertResult::Duplicate:
        return false;
    case Rof2Store::InsertResult::Failed:
        // Dropped without a message of the import's own, but remembered, so the
        // logger is not cleared of a record the table does not hold.
        ++result_.rowsFailed;
        return false;
    case Rof2Store::InsertResult::Inserted:
        break;
    }
    RegisterSuspension(d.record);
    return true;
}

void RecordImport::RegisterSuspension(const RecordBlock& r) {
    const std::optional<SuspensionRow> found = store_.FindSuspension(r.podvN);
    WriteResult w;
    if (found) {
        if (found->sensCnt.value_or(0) >= r.sensCnt)
            return;
        SuspensionRow raised = *found;
        raised.sensCnt = r.sensCnt;
        w = store_.UpdateSuspension(r.podvN, raised);
    } else {
        w = store_.InsertSuspension(SuspensionRow{r.podvN, r.sensCnt, QString()});
    }
    if (w.ok) {
        emit suspensionsChanged();
        return;
    }
    // A refused row leaves nothing pending in the table; the next record of the
    // same suspension simply tries again. The message comes once per number.
    if (w.violation && !rejected_.contains(r.podvN)) {
        rejected_.insert(r.podvN);
        emit suspensionRejected(BuildRegistryMessage(*w.violation));
    }
}

qint64 RecordImport::TrimRecords(qint64 maximum, bool showProgress) {
    const qint64 count = store_.RecordCount();
    if (count < 0)
        return -1;
    if (count <= maximum)
        return 0;
    if (showProgress) {
        const int excess = static_cast<int>(count - maximum);
        progress_ = ImportProgress{kTrimCaption, 0, excess, excess, true};
        EmitProgress();
    }
    return store_.TrimRecords(maximum, [&](qint64 remaining) {
        if (!showProgress)
            return;
        progress_.position = static_cast<int>(remaining);
        EmitProgress();
    });
}

} // namespace rof2
