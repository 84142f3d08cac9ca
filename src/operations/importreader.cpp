#include "operations/importreader.h"

#include "database/storedtime.h"
#include "device/rof2lib.h"

#include <span>

namespace rof2 {

namespace {

// A block that claims a record but did not pass its check: spoiled on the way,
// or in the logger itself; only another read tells which.
bool FailedCheck(BlockStatus s) {
    return s == BlockStatus::Truncated || s == BlockStatus::BadCrc || s == BlockStatus::BadBcd ||
           s == BlockStatus::BadDateTime;
}

} // namespace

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

QString RecordImport::LeftInLoggerText(const ImportResult& r) {
    QStringList lines;
    if (r.trimmedAway > 0) {
        lines << QStringLiteral("Записей РОФ-2, которые старше хранимых в базе данных и "
                                "потому не сохранены: %1.")
                     .arg(r.trimmedAway);
    }
    const int unreadable = r.unreadableBlocks + r.incompleteBlocks;
    if (unreadable > 0) {
        lines << QStringLiteral("Блоков памяти РОФ-2, не прочитанных без ошибок и при "
                                "повторном чтении: %1.")
                     .arg(unreadable);
    }
    if (lines.isEmpty())
        return QString();
    lines << QStringLiteral("Эти записи есть только в памяти РОФ-2, поэтому очистка РОФ-2 "
                            "недоступна.");
    if (r.trimmedAway > 0) {
        lines << QStringLiteral("Чтобы сохранить их, увеличьте «Макс. к-во записей» на "
                                "вкладке «Настройки» или сначала экспортируйте записи базы "
                                "данных, затем прочитайте записи снова.");
    }
    if (unreadable > 0)
        lines << QStringLiteral("Повторите чтение записей.");
    return lines.join(QLatin1Char('\r'));
}

void RecordImport::EmitProgress() {
    emit progressChanged(progress_);
}

ImportResult RecordImport::Run(const ImportSettings& settings) {
    result_ = ImportResult{};
    rejected_.clear();
    readKeys_.clear();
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
        BlockDecodeResult block;
        code = ReadBlock(address, block);
        if (code != kRcOk) {
            link_.AppendTrace(ErrLine(code));
        } else {
            ++result_.blocksRead;
            switch (block.status) {
            case BlockStatus::Ok:
                if (StoreRecord(block.record))
                    ++result_.newRecords;
                break;
            case BlockStatus::NoRecord:
                break;
            case BlockStatus::Truncated:
                // Not a record the logger lacks but one that did not arrive.
                ++result_.incompleteBlocks;
                break;
            case BlockStatus::BadCrc:
            case BlockStatus::BadBcd:
            case BlockStatus::BadDateTime:
                // Skipped as before, but the record it claims is in the logger only.
                ++result_.unreadableBlocks;
                break;
            }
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
        CountTrimmedAway();
    }
    emit progressClosed();

    emit clearDevEnabled(result_.ClearAllowed());
    emit operationResult(result_.lastCode);
    emit newRecordsShown(NewRecordsText(result_.newRecords));
    return result_;
}

ResultCode RecordImport::ReadBlock(uint16_t address, BlockDecodeResult& block) {
    for (int attempt = 0;; ++attempt) {
        const MemoryRead read = ReadMemory(link_, address, static_cast<uint8_t>(kBlockSize));
        if (read.code != kRcOk)
            return read.code;
        block = DecodeBlock(std::span<const uint8_t>(read.bytes), read.received);
        if (!FailedCheck(block.status) || attempt == kRereads)
            return read.code;
        ++result_.rereads;
    }
}

bool RecordImport::StoreRecord(const RecordBlock& record) {
    WriteResult why;
    DeviceDateTime at = record.dateTime;
    at.msec = 0; // records carry whole seconds, and so does their key
    const RecordKey key{ToStoredDateTime(at), static_cast<qint64>(record.recN)};
    switch (store_.InsertRecord(record, &why)) {
    case Rof2Store::InsertResult::Duplicate:
        // In the table already -- as long as the trimming leaves it there.
        readKeys_.insert(qMakePair(key.dateTime, key.recN));
        return false;
    case Rof2Store::InsertResult::Failed:
        // Dropped without a message of the import's own, but remembered, so the
        // logger is not cleared of a record the table does not hold.
        ++result_.rowsFailed;
        return false;
    case Rof2Store::InsertResult::Inserted:
        readKeys_.insert(qMakePair(key.dateTime, key.recN));
        break;
    }
    RegisterSuspension(record);
    return true;
}

void RecordImport::CountTrimmedAway() {
    if (result_.trimmed <= 0)
        return; // nothing left the table (a failed trimming deletes nothing)
    for (const auto& key : std::as_const(readKeys_)) {
        if (!store_.HasRecord(RecordKey{key.first, key.second}))
            ++result_.trimmedAway;
    }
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
