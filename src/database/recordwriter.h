#pragma once
// The store's side of the record import: every record read from the logger
// goes in here. It inserts the row, keeps the suspension registry up to date,
// trims the table to its maximum and knows afterwards whether every record
// read is still in the table. No USB and no window texts: it reports what
// happened through signals.
//
// Durability: the rows of one read are written in one transaction, opened by
// Begin() and committed by Commit() whatever ended the read; the trimming then
// runs in a transaction of its own. A crash or a power cut during the read
// loses only the uncommitted rows, which are still in the logger.
#include "database/rof2store.h"
#include "database/storeviolation.h"
#include "device/recordblock.h"

#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>

#include <map>
#include <utility>
#include <vector>

namespace rof2 {

class RecordWriter : public QObject {
    Q_OBJECT
public:
    explicit RecordWriter(Rof2Store& store, QObject* parent = nullptr);

    // Starts the writes of one read: forgets the last read's keys and refusals
    // and opens the transaction. False when the store refused it (ErrorText()).
    bool Begin();
    // Stores the record of a block that passed its checks; true when it became a
    // new row. A row the store could not write is counted (RowsFailed()). Its suspension is
    // registered or raised by Commit().
    bool Store(const RecordBlock& record);
    // Registers or raises the suspensions of the new rows, then commits the rows of the
    // read; false (ErrorText()) when they are lost.
    bool Commit();
    // Deletes the oldest rows until `maximum` are left, reporting the countdown.
    // Rows deleted, -1 on a store failure.
    qint64 Trim(qint64 maximum);

    // Valid new records the store could not write in this read.
    int RowsFailed() const { return rowsFailed_; }
    // Records of this read (new or stored before) that the last trimming left out
    // of the table; 0 when nothing was trimmed.
    int TrimmedAway() const { return trimmedAway_; }
    QString ErrorText() const { return store_.ErrorText(); }
    // What this writer changed in the records table since it was made, for a view
    // that holds the table: the rows it inserted and the oldest rows its trimming
    // deleted; "read again" when the store is shared or a write was lost.
    const RecordDelta& Delta() const { return delta_; }

signals:
    void recordStored(const RecordBlock& record); // a new row
    void trimStarted(int excess);                 // rows about to be deleted
    void trimProgress(int remaining);             // rows still to delete
    void suspensionsChanged();                    // a suspension was added or raised
    // A suspension the table refused; once per number and read.
    void suspensionRejected(const StoreViolation& violation);

private:
    void RegisterSuspension(int podvN, int sensCnt, std::map<int, int>& registered);
    void CountTrimmedAway();

    Rof2Store& store_;
    int rowsFailed_ = 0;
    int trimmedAway_ = 0;
    QSet<int> rejected_; // numbers whose refusal the user has seen in this read
    // Keys of the records read that the table held before the trimming (new or not).
    QSet<QPair<QString, qint64>> readKeys_;
    // Suspension number and sensor count of each new row, in the order they came; the
    // registry is brought up to date from them by Commit().
    std::vector<std::pair<int, int>> newSuspensions_;
    RecordDelta delta_;
};

} // namespace rof2

Q_DECLARE_METATYPE(rof2::StoreViolation)
