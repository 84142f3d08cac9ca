#pragma once
// The record import (actRecReadExecute): reads the 511 memory blocks of the
// logger, stores every new record, keeps the suspension registry up to date,
// trims the records table to its maximum, and reports through signals what
// the window shows (progress window, status bar, log pane, registry messages).
//
// The window does its own part around Run(): before it, it stops the parameter
// poll, shows the hourglass, disables itself and switches the filters off; on
// progressClosed() it rebuilds the date list and enables itself again; after
// Run() returns it restores the filters, refreshes the records view and the
// record count, restores the cursor and restarts the poll.
//
// Durability: the rows of one read are written in one transaction that is
// committed when the read loop ends, whether it ended by a failed read or not;
// the trimming then runs in a transaction of its own. A crash or a power cut
// during the read loses only the uncommitted rows, which are still in the
// logger, because the logger may be cleared only when ClearAllowed() says so.
//
// The logger's memory is the only copy of a record until the table holds it,
// so clearing is allowed only when every record read from the logger is still
// in the table after the trimming (the trimming deletes the oldest rows, which
// after a clock reset or a long gap are this logger's own), and when every
// block that claims a record was read whole. A block that fails its check is
// read again, up to twice, before it counts as unreadable.
#include "database/registrymessages.h"
#include "database/rof2store.h"
#include "device/recordblock.h"
#include "device/resultcodes.h"
#include "device/textsink.h"
#include "device/usblink.h"
#include "settings/settingstable.h"

#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>

namespace rof2 {

struct ImportSettings {
    uint32_t txTimeoutMs = SettingDefault(SettingKey::TxTimeout); // seTxTimeout
    uint32_t rcTimeoutMs = SettingDefault(SettingKey::RcTimeout); // seRcTimeout
    qint64 maxRecords = SettingDefault(SettingKey::MaxRecords);
};

// What the progress window shows: caption, gauge range and position, and the
// bar colour (red while trimming, the normal gradient while reading).
struct ImportProgress {
    QString caption;
    int minimum = 0;
    int maximum = 0;
    int position = 0;
    bool red = false;
};

struct ImportResult {
    ResultCode lastCode = kRcOk; // of the last memory read
    int newRecords = 0;          // rows stored by this import (0 when the commit failed)
    int blocksRead = 0;          // blocks answered with code 0
    int incompleteBlocks = 0;    // shorter than 64 bytes on every read
    // Blocks that claim a record but failed their check (CRC, BCD, date) on every
    // read; the records in them are in the logger only.
    int unreadableBlocks = 0;
    int rereads = 0;    // extra reads of blocks that failed their check
    int rowsFailed = 0; // valid new records the store could not write
    // Records read from the logger that the trimming left out of the table (they
    // are older than what the table keeps), whether new or stored before.
    int trimmedAway = 0;
    bool allBlocksRead = false; // all 511 blocks arrived whole
    bool committed = false;     // the rows of this import are durably stored
    qint64 trimmed = 0;         // rows deleted by the trimming; -1 when it failed
    QString storeError;         // why the store failed, if it did

    // The logger's memory may be cleared: every record it holds is in the table.
    bool ClearAllowed() const {
        return allBlocksRead && committed && unreadableBlocks == 0 && rowsFailed == 0 &&
               trimmedAway == 0;
    }
};

class RecordImport : public QObject {
    Q_OBJECT
public:
    static inline const QString kCaption = QStringLiteral("Чтение записей"); // actRecRead
    static inline const QString kReadCaption = QStringLiteral("Считывание записей из РОФ-2");
    static inline const QString kTrimCaption = QStringLiteral("Удаление лишних записей");
    // Extra reads of a block that failed its check: a block spoiled on the way
    // comes whole on the next read, one spoiled in the logger never does.
    static constexpr int kRereads = 2;

    RecordImport(UsbLink& link, Rof2Store& store, QObject* parent = nullptr);

    // One whole import. `log` is the log pane (RE3): the exchange trace and the
    // "Err" line of a failed read go there.
    ImportResult Run(const ImportSettings& settings, TextSink* log);

    // Stores the record of a block that passed its checks; true when it became a
    // new row.
    bool StoreRecord(const RecordBlock& record);

    // Deletes the oldest rows until `maximum` are left, showing the countdown in
    // the progress window when `showProgress`. Rows deleted, -1 on a store failure.
    qint64 TrimRecords(qint64 maximum, bool showProgress);

    static QString NewRecordsText(int count); // "Новых записей: %d"
    static QString ErrLine(ResultCode code);  // "Err %.d"
    // Why the logger's memory stays uncleared although the read itself went
    // through: records the trimming left out, blocks not read whole. Empty when
    // there are none (a failed read or a failed store is reported on its own).
    static QString LeftInLoggerText(const ImportResult& result);

signals:
    void operationStarted(const QString& caption);        // ShowOperationStart
    void progressChanged(const ImportProgress& progress); // window shown or updated
    void progressClosed();
    void suspensionsChanged(); // a suspension was added or raised: refill the lists
    // A suspension the table refused; shown once per number and import.
    void suspensionRejected(const RegistryMessage& message);
    void storeFailed(const QString& text);     // the rows of the read could not be committed
    void clearDevEnabled(bool enabled);        // actClearDev
    void operationResult(ResultCode code);     // ShowResult
    void newRecordsShown(const QString& text); // status panel 1

private:
    // Reads the block at `address`, again up to kRereads times while it fails its
    // check; the decoded block is left in `block`.
    ResultCode ReadBlock(uint16_t address, TextSink* log, BlockDecodeResult& block);
    void RegisterSuspension(const RecordBlock& r);
    void EmitProgress();
    void CountTrimmedAway();

    UsbLink& link_;
    Rof2Store& store_;
    ImportProgress progress_;
    ImportResult result_;
    QSet<int> rejected_; // numbers whose refusal the user has seen in this import
    // Keys of the records read that the table held before the trimming (new or not).
    QSet<QPair<QString, qint64>> readKeys_;
};

} // namespace rof2

Q_DECLARE_METATYPE(rof2::ImportProgress)
Q_DECLARE_METATYPE(rof2::RegistryMessage)
