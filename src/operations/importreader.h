#pragma once
// The record import: reads the 511 memory blocks of the logger, hands every
// record that passed its checks to the record writer, lets the writer trim the
// table to its maximum, and reports progress as numbers and the outcome as a
// result. Captions, colours and boxes are the window's business.
//
// The logger's memory is the only copy of a record until the table holds it,
// so clearing is allowed only when every record read from the logger is still
// in the table after the trimming (the trimming deletes the oldest rows, which
// after a clock reset or a long gap are this logger's own), and when every
// block that claims a record was read whole. A block that fails its check is
// read again, up to twice, before it counts as unreadable.
#include "database/recordwriter.h"
#include "device/recordblock.h"
#include "device/resultcodes.h"
#include "device/usblink.h"
#include "operations/exchangethread.h"
#include "settings/settingstable.h"

#include <QObject>
#include <QString>

#include <functional>

namespace rof2 {

struct ImportSettings {
    uint32_t txTimeoutMs = SettingDefault(SettingKey::TxTimeout); // seTxTimeout
    uint32_t rcTimeoutMs = SettingDefault(SettingKey::RcTimeout); // seRcTimeout
    qint64 maxRecords = SettingDefault(SettingKey::MaxRecords);
};

enum class ImportPhase { Reading, Trimming };

// Where the import stands: reading (position = next block address in
// [minimum, maximum]) or trimming (position = rows still to delete, counting
// down from maximum).
struct ImportProgress {
    ImportPhase phase = ImportPhase::Reading;
    int minimum = 0;
    int maximum = 0;
    int position = 0;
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
    bool stopped = false;       // asked to stop before the last block: the rest was not read
    qint64 trimmed = 0;         // rows deleted by the trimming; -1 when it failed
    QString storeError;         // why the store failed, if it did

    // The logger's memory may be cleared: every record it holds is in the table.
    bool ClearAllowed() const {
        return allBlocksRead && committed && unreadableBlocks == 0 && rowsFailed == 0 &&
               trimmedAway == 0;
    }
};

class ImportReader : public QObject {
    Q_OBJECT
public:
    // Extra reads of a block that failed its check: a block spoiled on the way
    // comes whole on the next read, one spoiled in the logger never does.
    static constexpr int kRereads = 2;

    ImportReader(UsbLink& link, RecordWriter& writer, QObject* parent = nullptr);

    // One whole import. A failed read leaves its "Err" line in the link's trace.
    ImportResult Run(const ImportSettings& settings);
    // Asked before every block: true ends the reading there. What was read is
    // committed and trimmed as after a failed read, and clearing stays off.
    void SetStopRequest(std::function<bool()> stop) { stop_ = std::move(stop); }
    // Where the exchanges of each block run (none: right here). Everything else, the
    // store's writes and every signal among them, stays on the thread that calls Run.
    void SetExchangeRunner(ExchangeRunner run) { run_ = std::move(run); }

    static QString ErrLine(ResultCode code); // "Err %.d"

signals:
    void started();
    void progressChanged(const ImportProgress& progress);
    void progressEnded(); // reading and trimming are over
    void storeFailed(const QString& reason);
    void finished(const ImportResult& result);

private:
    // Reads the block at `address`, again up to kRereads times while it fails its
    // check; the decoded block is left in `block`, the extra reads are added to
    // `rereads`. Touches nothing but the link and its arguments.
    ResultCode ReadBlock(uint16_t address, BlockDecodeResult& block, int& rereads);
    ImportResult Finish();

    UsbLink& link_;
    RecordWriter& writer_;
    ImportProgress progress_;
    ImportResult result_;
    std::function<bool()> stop_;
    ExchangeRunner run_;
};

} // namespace rof2

Q_DECLARE_METATYPE(rof2::ImportProgress)
Q_DECLARE_METATYPE(rof2::ImportResult)
