#include "device/rof2lib.h"

namespace rof2 {

ResultCode ReadParams(UsbLink& link, double& T, double& U, double& C, TextSink* log) {
    uint32_t written = 0, received = 0;
    const size_t n = EncodeReadParams(link.Request);
    const ResultCode rc = link.UsbTransfer(static_cast<uint32_t>(n), true, written, received, log);
    if (rc != kRcOk)
        return rc;
    const auto p = DecodeParams(link.Reply, received);
    if (!p)
        return kRcNoReply;
    T = p->T;
    U = p->U;
    C = p->C;
    return kRcOk;
}

ResultCode ReadMemory(UsbLink& link, uint16_t address, uint8_t length, TextSink* log,
                      uint32_t* received) {
    uint32_t written = 0, got = 0;
    const size_t n = EncodeReadMemory(link.Request, address, length);
    const ResultCode rc = link.UsbTransferRaw(static_cast<uint32_t>(n), true, written, got, log);
    if (received)
        *received = got;
    return rc;
}

ResultCode ClearMemory(UsbLink& link, TextSink* log) {
    uint32_t written = 0, received = 0;
    const size_t n = EncodeClearMemory(link.Request);
    return link.UsbTransfer(static_cast<uint32_t>(n), true, written, received, log);
}

ResultCode FinishClear(UsbLink& link, TextSink* log) {
    uint32_t written = 0, received = 0;
    const size_t n = EncodeFinishClear(link.Request);
    return link.UsbTransfer(static_cast<uint32_t>(n), false, written, received, log);
}

ResultCode ReadClock(UsbLink& link, std::optional<ClockReply>& reply, uint32_t& received,
                     TextSink* log) {
    uint32_t written = 0;
    received = 0;
    const size_t n = EncodeReadClock(link.Request);
    const ResultCode rc = link.UsbTransfer(static_cast<uint32_t>(n), true, written, received, log);
    reply = rc == kRcOk ? DecodeClockReply(link.Reply, received) : std::nullopt;
    return rc;
}

ResultCode SetClock(UsbLink& link, const DeviceDateTime& t, std::optional<ClockReply>& reply,
                    uint32_t& received, TextSink* log) {
    uint32_t written = 0;
    received = 0;
    const size_t n = EncodeSetClock(link.Request, t);
    const ResultCode rc = link.UsbTransfer(static_cast<uint32_t>(n), true, written, received, log);
    reply = rc == kRcOk ? DecodeClockReply(link.Reply, received) : std::nullopt;
    return rc;
}

ResultCode WriteCorrection(UsbLink& link, int8_t correction, std::optional<int8_t>& echo,
                           TextSink* log) {
    uint32_t written = 0, received = 0;
    const size_t n = EncodeWriteCorrection(link.Request, correction);
    const ResultCode rc = link.UsbTransfer(static_cast<uint32_t>(n), true, written, received, log);
    echo = rc == kRcOk ? DecodeCorrectionEcho(link.Reply, received) : std::nullopt;
    return rc;
}

} // namespace rof2
