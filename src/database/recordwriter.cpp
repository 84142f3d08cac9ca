#include "database/recordwriter.h"

#include "database/storedtime.h"

namespace rof2 {

RecordWriter::RecordWriter(Rof2Store& store, QObject* parent) : QObject(parent), store_(store) {
    qRegisterMetaType<StoreViolation>();
}

bool RecordWriter::Begin() {
    rowsFailed_ = 0;
    trimmedAway_ = 0;
    rejected_.clear();
    readKeys_.clear();
    return store_.Begin();
}

bool RecordWriter::Commit() {
    return store_.Commit();
}

bool RecordWriter::Store(const RecordBlock& record) {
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
        ++rowsFailed_;
        return false;
    case Rof2Store::InsertResult::Inserted:
        readKeys_.insert(qMakePair(key.dateTime, key.recN));
        break;
    }
    RegisterSuspension(record);
    emit recordStored(record);
    return true;
}

void RecordWriter::RegisterSuspension(const RecordBlock& r) {
    // Most records find their suspension registered with enough sensors: one look-up.
    const std::optional<SuspensionRow> found = store_.FindSuspension(r.podvN);
    if (found && found->sensCnt.value_or(0) >= r.sensCnt)
        return;
    // Added or raised in one statement, never read-then-write: another PC may register or
    // raise the same suspension meanwhile, and neither raise may be lost.
    bool changed = false;
    const WriteResult w = store_.RaiseSuspension(r.podvN, r.sensCnt, &changed);
    if (w.ok) {
        if (changed)
            emit suspensionsChanged();
        return;
    }
    // A refused row leaves nothing pending in the table; the next record of the
    // same suspension simply tries again. The message comes once per number.
    if (w.violation && !rejected_.contains(r.podvN)) {
        rejected_.insert(r.podvN);
        emit suspensionRejected(*w.violation);
    }
}

qint64 RecordWriter::Trim(qint64 maximum) {
    trimmedAway_ = 0;
    const qint64 count = store_.RecordCount();
    if (count < 0)
        return -1;
    if (count <= maximum)
        return 0;
    emit trimStarted(static_cast<int>(count - maximum));
    const qint64 trimmed = store_.TrimRecords(
        maximum, [&](qint64 remaining) { emit trimProgress(static_cast<int>(remaining)); });
    if (trimmed > 0)
        CountTrimmedAway();
    return trimmed;
}

void RecordWriter::CountTrimmedAway() {
    // Only after rows left the table (a failed trimming deletes nothing).
    for (const auto& key : std::as_const(readKeys_)) {
        if (!store_.HasRecord(RecordKey{key.first, key.second}))
            ++trimmedAway_;
    }
}

} // namespace rof2
