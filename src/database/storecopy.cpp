/*
 * Copies the suspension registry, the Sync times and the records from one Rof2Store into another.
 * Run clears the counts and messages, then runs the registry-and-Sync step as one transaction on
 * the target, and the record step only if that step succeeded. Records go in transactions of
 * kBatch rows, and the stop request is asked before each batch. A row refused by a rule of the
 * target is skipped and the first such message is kept. Any other failure goes through Failed,
 * which keeps the message and rolls back the target's open transaction, so batches already
 * committed stay.
 */
#include "database/storecopy.h"

#include "database/synctable.h"

#include <QDate>

#include <algorithm>
#include <vector>

namespace rof2 {
namespace {

// A row as the reader hands it over, back in the form the store writes.
RecordBlock BlockOf(const RecordRow& row) {
    // The reader's seconds of the day become hour, minute and second: 45296 gives 45296/3600 = 12,
    // 45296/60 % 60 = 34 and 45296 % 60 = 56, so 12:34:56. Milliseconds are always 0.
    RecordBlock b;
    const QDate date = row.Date();
    b.dateTime =
        DeviceDateTime{date.year(),           date.month(),     date.day(), row.seconds / 3600,
                       row.seconds / 60 % 60, row.seconds % 60, 0};
    b.recN = static_cast<uint32_t>(row.recN);
    b.podvN = row.podvN;
    b.sensCnt = row.sensCnt;
    // Only values that HasValue accepts are set; the others keep the defaults RecordBlock gives
    // them.
    if (HasValue(row.tDev))
        b.tDev = row.tDev;
    for (size_t i = 0; i < row.t.size(); ++i)
        if (HasValue(row.t[i]))
            b.t[i] = row.t[i];
    return b;
}

// An absent time is never later, and any present time is later than an absent one. Equal times
// give false, so a time the target already holds is not written again.
bool Later(const std::optional<QDateTime>& a, const std::optional<QDateTime>& b) {
    return a && (!b || *a > *b);
}

} // namespace

StoreCopy::StoreCopy(Rof2Store& from, Rof2Store& to, QObject* parent)
    : QObject(parent), from_(from), to_(to) {}

// The message is "what: why", or just what when the store gave no reason. It always returns false,
// so callers can write return Failed(...).
bool StoreCopy::Failed(const QString& what, const QString& why) {
    error_ = why.isEmpty() ? what : QStringLiteral("%1: %2").arg(what, why);
    to_.Rollback();
    return false;
}

// The reset lets the same object run again. Because of the short-circuit, records are only read
// once the registry and the times are committed.
bool StoreCopy::Run() {
    counts_ = {};
    error_.clear();
    firstRefusal_.clear();
    stopped_ = false;
    return CopyRegistryAndSync() && CopyRecords();
}

bool StoreCopy::CopyRegistryAndSync() {
    std::vector<SuspensionRow> suspensions;
    if (!from_.ReadSuspensions(suspensions))
        return Failed(QStringLiteral("реестр подвесок не читается"), from_.ErrorText());
    // The source is read in full before the target's transaction begins.
    SyncTable fromSync(from_);
    const std::vector<SyncRow> loggers = fromSync.Rows();
    if (!fromSync.ErrorText().isEmpty())
        return Failed(QStringLiteral("таблица синхронизации не читается"), fromSync.ErrorText());
    counts_.suspensions = static_cast<int>(suspensions.size());
    counts_.loggers = static_cast<int>(loggers.size());

    if (!to_.Begin())
        return Failed(QStringLiteral("транзакция не начата"), to_.ErrorText());
    for (const SuspensionRow& row : suspensions) {
        if (!row.nomer || !row.sensCnt)
            continue; // the table's rules keep such rows out; nothing to copy
        const int nomer = *row.nomer;
        // This is looked up before the raise so that an added suspension can be counted apart from
        // an updated one.
        const std::optional<SuspensionRow> there = to_.FindSuspension(nomer);
        // Added or raised in one statement: another PC may register the same suspension
        // while this copy runs, and neither count may get lost.
        bool changed = false;
        WriteResult w = to_.RaiseSuspension(nomer, *row.sensCnt, &changed);
        bool described = false;
        // A description is only given where the target had none. The row is read again after the
        // raise because another PC may have described it in the meantime. If it is not found, the
        // source row stands in.
        if (w.ok && !row.comment.isEmpty() && (!there || there->comment.isEmpty())) {
            SuspensionRow now = to_.FindSuspension(nomer).value_or(row);
            if (now.comment.isEmpty()) {
                now.comment = row.comment;
                w = to_.UpdateSuspension(nomer, now);
                described = w.ok;
            }
        }
        if (!w.ok) {
            // A failure that is not a broken rule ends the whole step, and the transaction is
            // rolled back.
            if (!w.violation)
                return Failed(QStringLiteral("подвеска %1 не записана").arg(nomer), w.error);
            // A rule of the target refused it: the others still go over.
            if (firstRefusal_.isEmpty())
                firstRefusal_ = QStringLiteral("подвеска %1: %2").arg(nomer).arg(w.error);
            continue;
        }
        // A suspension that the target already held unchanged is counted in neither total.
        if (!there)
            ++counts_.suspensionsCopied;
        else if (changed || described)
            ++counts_.suspensionsUpdated;
    }
    SyncTable toSync(to_);
    for (const SyncRow& row : loggers) {
        const std::optional<SyncRow> there = toSync.Find(row.serN);
        // Find returns nothing both for a missing row and for a failed query; only ErrorText tells
        // the two apart.
        if (!toSync.ErrorText().isEmpty())
            return Failed(QStringLiteral("таблица синхронизации на сервере не читается"),
                          toSync.ErrorText());
        bool changed = false;
        bool ok = true;
        if (!there) {
            // The row itself goes over even when it holds no time.
            ok = toSync.SetTimeSync(row.serN, row.timeSync.value_or(QDateTime()));
            if (ok && row.timeCorr)
                ok = toSync.SetTimeCorr(row.serN, *row.timeCorr);
            changed = true;
        } else {
            // The times only move forward: a source time that is earlier or absent leaves the
            // target's time as it is.
            if (Later(row.timeSync, there->timeSync)) {
                ok = toSync.SetTimeSync(row.serN, *row.timeSync);
                changed = true;
            }
            if (ok && Later(row.timeCorr, there->timeCorr)) {
                ok = toSync.SetTimeCorr(row.serN, *row.timeCorr);
                changed = true;
            }
        }
        if (!ok)
            return Failed(QStringLiteral("время РОФ-2 %1 не записано").arg(row.serN),
                          toSync.ErrorText());
        if (changed)
            ++counts_.loggersChanged;
    }
    if (!to_.Commit())
        return Failed(QStringLiteral("реестр подвесок и время РОФ-2 не записаны"), to_.ErrorText());
    return true;
}

bool StoreCopy::CopyRecords() {
    std::vector<RecordRow> rows;
    if (!from_.ReadRecords(rows))
        return Failed(QStringLiteral("записи не читаются"), from_.ErrorText());
    counts_.records = static_cast<qint64>(rows.size());
    emit progressChanged(0, counts_.records);
    size_t next = 0;
    // Before each batch the stop request is asked. A stop sets stopped_ and returns true, so Run
    // reports success and Stopped() tells the caller that the copy ended on request.
    while (next < rows.size()) {
        if (stop_ && stop_()) {
            stopped_ = true;
            return true;
        }
        // With 2500 rows the batches are [0,1000), [1000,2000) and [2000,2500).
        const size_t end = std::min(rows.size(), next + static_cast<size_t>(kBatch));
        if (!to_.Begin())
            return Failed(QStringLiteral("транзакция не начата"), to_.ErrorText());
        qint64 copied = 0;
        qint64 refused = 0;
        for (size_t i = next; i < end; ++i) {
            WriteResult why;
            switch (to_.InsertRecord(BlockOf(rows[i]), &why)) {
            case Rof2Store::InsertResult::Inserted:
                ++copied;
                break;
            // A record whose key the target already holds is neither copied nor refused, but it
            // still counts toward progress.
            case Rof2Store::InsertResult::Duplicate:
                break;
            case Rof2Store::InsertResult::Failed:
                // A broken rule refuses this row alone; a lost connection or any other
                // failure of the store ends the copy with the batch undone.
                if (!why.violation)
                    return Failed(QStringLiteral("записи не записаны"), why.error);
                ++refused;
                if (firstRefusal_.isEmpty())
                    firstRefusal_ = QStringLiteral("запись %1: %2")
                                        .arg(QString::number(rows[i].recN), why.error);
                break;
            }
        }
        if (!to_.Commit())
            return Failed(QStringLiteral("записи не записаны"), to_.ErrorText());
        // Counted only once they are committed.
        counts_.recordsCopied += copied;
        counts_.recordsFailed += refused;
        next = end;
        // The progress signal is sent after each commit, with the position of the next batch.
        emit progressChanged(static_cast<qint64>(next), counts_.records);
    }
    return true;
}

} // namespace rof2
