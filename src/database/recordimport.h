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
#include "database/registrymessages.h"
#include "database/rof2store.h"
#include "device/recordblock.h"
#include "device/resultcodes.h"
#include "device/textsink.h"
#include "device/usblink.h"

#include <QObject>
#include <QSet>
#include <QString>

namespace rof2 {

struct ImportSettings {
    uint32_t txTimeoutMs = kDefaultTxTimeoutMs; // seTxTimeout
    uint32_t rcTimeoutMs = kDefaultRcTimeoutMs; // seRcTimeout
    qint64 maxRecords = 5110;                   // MaxRecords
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
    int incompleteBlocks = 0;    // answered with code 0 but shorter than 64 bytes
    int rowsFailed = 0;          // valid new records the store could not write
    bool allBlocksRead = false;  // all 511 blocks arrived whole
    bool committed = false;      // the rows of this import are durably stored
    qint64 trimmed = 0;          // rows deleted by the trimming; -1 when it failed
    QString storeError;          // why the store failed, if it did

    // The logger's memory may be cleared: every record it holds is in the table.
    bool ClearAllowed() const { return allBlocksRead && committed && rowsFailed == 0; }
};

class RecordImport : public QObject {
    Q_OBJECT
public:
    static inline const QString kCaption = QStringLiteral("Чтение записей"); // actRecRead
    static inline const QString kReadCaption = QStringLiteral("Считывание записей из РОФ-2");
    static inline const QString kTrimCaption = QStringLiteral("Удаление лишних записей");

    RecordImport(UsbLink& link, Rof2Store& store, QObject* parent = nullptr);

    // One whole import. `log` is the log pane (RE3): the exchange trace and the
    // "Err" line of a failed read go there.
    ImportResult Run(const ImportSettings& settings, TextSink* log);

    // Stores the record in the block the last memory read left in the link's
    // reply buffer; true when it became a new row.
    bool DecodeRecordBlock(uint32_t received);

    // Deletes the oldest rows until `maximum` are left, showing the countdown in
    // the progress window when `showProgress`. Rows deleted, -1 on a store failure.
    qint64 TrimRecords(qint64 maximum, bool showProgress);

    static QString NewRecordsText(int count); // "Новых записей: %d"
    static QString ErrLine(ResultCode code);  // "Err %.d"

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
    void RegisterSuspension(const RecordBlock& r);
    void EmitProgress();

    UsbLink& link_;
    Rof2Store& store_;
    ImportProgress progress_;
    ImportResult result_;
    QSet<int> rejected_; // numbers whose refusal the user has seen in this import
};

} // namespace rof2

Q_DECLARE_METATYPE(rof2::ImportProgress)
Q_DECLARE_METATYPE(rof2::RegistryMessage)
