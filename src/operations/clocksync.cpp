#include "operations/clocksync.h"

#include "device/rof2lib.h"

#include <algorithm>

namespace rof2 {

std::optional<SyncRow> ClockSync::LastSync() {
    return table_.Find(link_.SerialNumber);
}

std::optional<QDateTime> ClockSync::PreviousSync() {
    // No row, or a row that was only ever corrected: there is no interval to
    // measure a drift over, so no correction is proposed.
    const auto row = LastSync();
    return row ? row->timeSync : std::nullopt;
}

TimeReadResult ClockSync::ReadTime() {
    TimeReadResult r;
    r.pc = now_();
    ClockRead read;
    RunExchanges(run_, [this, &read] { read = ReadClock(link_); });
    r.code = read.code;
    if (r.code == kRcOk) {
        r.pc = now_();
        r.view = ShowDeviceTime(read.clock, r.pc, PreviousSync());
    }
    return r;
}

SyncResult ClockSync::Synchronise(int delayMs) {
    SyncResult r;
    const std::optional<QDateTime> previous = PreviousSync();
    r.sent = now_().addMSecs(delayMs);
    ClockRead set;
    RunExchanges(run_, [this, &set, &r] { set = SetClock(link_, ToDeviceDateTime(r.sent)); });
    r.code = set.code;
    if (r.code == kRcOk)
        r.view = ShowDeviceTime(set.clock, r.sent, previous);
    // Recorded before the result is shown, also when the exchange failed: the
    // logger may well have set its clock and only the reply was lost.
    r.recorded = table_.SetTimeSync(link_.SerialNumber, r.sent);
    if (!r.recorded)
        r.storeError = table_.ErrorText();
    return r;
}

CorrectionResult ClockSync::WriteCorrection(std::optional<int> value) {
    CorrectionResult r;
    if (!value) {
        r.refused = true;
        return r;
    }
    const auto c = static_cast<int8_t>(std::clamp(*value, kCorrectionMin, kCorrectionMax));
    r.written = now_();
    CorrectionWrite w;
    RunExchanges(run_, [this, &w, c] { w = rof2::WriteCorrection(link_, c); });
    r.code = w.code;
    r.echo = w.echo;
    r.echoed = r.echo && *r.echo == c;
    if (r.echoed) {
        r.recorded = table_.SetTimeCorr(link_.SerialNumber, r.written);
        if (!r.recorded)
            r.storeError = table_.ErrorText();
    }
    return r;
}

} // namespace rof2
