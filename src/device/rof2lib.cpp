/*
 * Each logger command fills a zeroed local frame through its protocol encoder, hands the link only
 * the encoded prefix, and turns the link's Exchange into a small result struct. The link's result
 * code alone decides whether a reply is decoded at all. A reply that then fails to decode is
 * reported per command: as a no-reply code for the parameters, and as an empty optional for the
 * clock and the correction. The clock read and the clock set share one exchange helper because
 * their replies decode the same way.
 */
#include "device/rof2lib.h"

#include <span>

namespace rof2 {

namespace {

using Frame = std::array<uint8_t, kFrameSize>;

// A view of only the first n encoded bytes, so the check byte the link appends follows the request
// itself rather than the frame's trailing zeros.
std::span<const uint8_t> Front(const Frame& frame, size_t n) {
    return std::span<const uint8_t>(frame.data(), n);
}

} // namespace

ParamsRead ReadParams(UsbLink& link) {
    Frame request{};
    const size_t n = EncodeReadParams(request);
    const UsbLink::Exchange x = link.UsbTransfer(Front(request, n), true);
    ParamsRead r;
    r.code = x.code;
    if (r.code != kRcOk)
        return r;
    r.params = DecodeParams(x.reply, x.received);
    if (!r.params)
        r.code = kRcNoReply;
    return r;
}

MemoryRead ReadMemory(UsbLink& link, uint16_t address, uint8_t length) {
    Frame request{};
    const size_t n = EncodeReadMemory(request, address, length);
    const UsbLink::Exchange x = link.UsbTransferRaw(Front(request, n), true);
    return MemoryRead{x.code, x.received, x.reply};
}

ResultCode ClearMemory(UsbLink& link) {
    Frame request{};
    const size_t n = EncodeClearMemory(request);
    return link.UsbTransfer(Front(request, n), true).code;
}

ResultCode FinishClear(UsbLink& link) {
    Frame request{};
    const size_t n = EncodeFinishClear(request);
    // No reply is read, so code 0 here only means that the request was written.
    return link.UsbTransfer(Front(request, n), false).code;
}

namespace {

ClockRead ClockExchange(UsbLink& link, const Frame& request, size_t n) {
    const UsbLink::Exchange x = link.UsbTransfer(Front(request, n), true);
    ClockRead r;
    r.code = x.code;
    // received is kept even when the code is not 0, so a caller can show how much of the reply
    // arrived.
    r.received = x.received;
    if (r.code == kRcOk)
        r.clock = DecodeClockReply(x.reply, x.received);
    return r;
}

} // namespace

ClockRead ReadClock(UsbLink& link) {
    Frame request{};
    const size_t n = EncodeReadClock(request);
    return ClockExchange(link, request, n);
}

ClockRead SetClock(UsbLink& link, const DeviceDateTime& t) {
    Frame request{};
    const size_t n = EncodeSetClock(request, t);
    return ClockExchange(link, request, n);
}

CorrectionWrite WriteCorrection(UsbLink& link, int8_t correction) {
    Frame request{};
    const size_t n = EncodeWriteCorrection(request, correction);
    const UsbLink::Exchange x = link.UsbTransfer(Front(request, n), true);
    CorrectionWrite r;
    r.code = x.code;
    if (r.code == kRcOk)
        r.echo = DecodeCorrectionEcho(x.reply, x.received);
    return r;
}

} // namespace rof2
