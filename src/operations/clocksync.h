#pragma once
// The three clock operations of the Time tab: reading the logger's clock,
// synchronising it to the computer, and writing a rate correction. Each works
// on the link and the Sync table and returns what the tab shows; the window
// does the cursor, the poll timer and the status bar around them.
#include "database/synctable.h"
#include "device/qdevicetime.h"
#include "device/resultcodes.h"
#include "device/usblink.h"
#include "operations/devicetimeview.h"
#include "operations/exchangethread.h"

#include <QDateTime>

#include <functional>
#include <optional>

namespace rof2 {

struct TimeReadResult {
    ResultCode code = kRcOk;
    QDateTime pc; // the computer time shown: when the reply arrived (or the request left)
    // The decoded reply; none after a failed exchange or an undecodable reply.
    std::optional<DeviceTimeView> view;
    // A reply arrived but was not a clock reading: the user hears a beep.
    bool undecodable() const { return code == kRcOk && !view; }
};

struct SyncResult {
    ResultCode code = kRcOk;
    QDateTime sent; // now + delay, milliseconds kept; the wire carries whole seconds
    std::optional<DeviceTimeView> view;
    bool recorded = false; // TimeSync written (whatever the code)
    QString storeError;
};

struct CorrectionResult {
    // No value in the new-correction box: nothing was sent.
    bool refused = false;
    ResultCode code = kRcOk;
    std::optional<int8_t> echo; // the correction the logger reports; none without a reply
    bool echoed = false;        // the echo equals the value written
    QDateTime written;          // when the request was sent
    bool recorded = false;      // TimeCorr written (only when echoed)
    QString storeError;
};

class ClockSync {
public:
    using Clock = std::function<QDateTime()>;
    ClockSync(UsbLink& link, SyncTable& table, Clock now)
        : link_(link), table_(table), now_(std::move(now)) {}

    // Where the exchanges run (none: right here); the Sync table is used here.
    void SetExchangeRunner(ExchangeRunner run) { run_ = std::move(run); }

    // The Sync row of the connected logger (by the link's serial number).
    std::optional<SyncRow> LastSync();

    // actTimeRead: 0x86, decoded against the moment the reply arrived.
    TimeReadResult ReadTime();
    // actTimeSynchr: sets the clock to now + delayMs; the reply is decoded against the
    // time sent and the previous synchronisation, which yields the proposed correction.
    // The time sent becomes the row's TimeSync even when the exchange failed.
    SyncResult Synchronise(int delayMs);
    // actCorrWrite: 0x87 with the value; TimeCorr is written only when the logger
    // echoes it. `value` none (an empty box) refuses the write.
    CorrectionResult WriteCorrection(std::optional<int> value);

private:
    std::optional<QDateTime> PreviousSync();

    UsbLink& link_;
    SyncTable& table_;
    Clock now_;
    ExchangeRunner run_;
};

} // namespace rof2
