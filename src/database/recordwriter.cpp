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
    newSuspensions_.clear();
    // Other computers write to a shared store as well: what this one did is not all.
    if (store_.IsServer())
        delta_.reRead = true;
    return store_.Begin();
}

bool RecordWriter::Commit() {
    // The registry follows the new rows at the end of the read, in the order the records
    // came and in the same transaction, so the outcome is the same as record by record. On a
    // server the read then changes registry rows only in the moment before its commit: two
    // imports at once never each wait for a row the other holds.
    std::map<int, int> registered; // per number, a count the registry is known to hold
    for (const auto& [podvN, sensCnt] : std::as_const(newSuspensions_))
        RegisterSuspension(podvN, sensCnt, registered);
    newSuspensions_.clear();
    const bool committed = store_.Commit();
    if (!committed) {
        // The inserted rows are gone again (or their fate is unknown).
        delta_.reRead = true;
        delta_.inserted.clear();
    }
    return committed;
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
        if (!delta_.reRead)
            delta_.inserted.push_back(RowOf(record));
        if (delta_.rowsAfter >= 0)
            ++delta_.rowsAfter;
        break;
    }
    newSuspensions_.push_back({record.podvN, record.sensCnt});
    emit recordStored(record);
    return true;
}

void RecordWriter::RegisterSuspension(int podvN, int sensCnt, std::map<int, int>& registered) {
    // Most records find their suspension registered with enough sensors: one look-up.
    auto known = registered.find(podvN);
    if (known == registered.end()) {
        if (const std::optional<SuspensionRow> found = store_.FindSuspension(podvN))
            known = registered.emplace(podvN, found->sensCnt.value_or(0)).first;
    }
    if (known != registered.end() && known->second >= sensCnt)
        return;
    // Added or raised in one statement, never read-then-write: another PC may register or
    // raise the same suspension meanwhile, and neither raise may be lost.
    bool changed = false;
    const WriteResult w = store_.RaiseSuspension(podvN, sensCnt, &changed);
    if (w.ok) {
        registered[podvN] = sensCnt; // at least
        if (changed)
            emit suspensionsChanged();
        return;
    }
    // A refused row leaves nothing pending in the table; the next record of the
    // same suspension simply tries again. The message comes once per number.
    if (w.violation && !rejected_.contains(podvN)) {
        rejected_.insert(podvN);
        emit suspensionRejected(*w.violation);
    }
}

qint64 RecordWriter::Trim(qint64 maximum) {
    trimmedAway_ = 0;
    const qint64 count = store_.RecordCount();
    delta_.rowsAfter = -1;
    if (count < 0)
        return -1;
    if (count <= maximum) {
        delta_.rowsAfter = count;
        return 0;
    }
    emit trimStarted(static_cast<int>(count - maximum));
    const qint64 trimmed = store_.TrimRecords(
        maximum, [&](qint64 remaining) { emit trimProgress(static_cast<int>(remaining)); });
    if (trimmed > 0) {
        delta_.trimmed += trimmed;
        delta_.rowsAfter = count - trimmed;
        CountTrimmedAway();
    } else if (trimmed < 0) {
        delta_.reRead = true; // nothing deleted, as the store says; not worth trusting
    }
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
