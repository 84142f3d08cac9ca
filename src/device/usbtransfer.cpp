// Request/response transfer of the device link: one request, at most one
// reply, every outcome a result code, every exchange traced.
#include "device/protocol.h"
#include "device/usblink.h"

#include <algorithm>
#include <exception>

namespace rof2 {
namespace {

// Trace stamp: day, month and time to the millisecond, followed by two spaces.
QString Stamp(const QDateTime& t) {
    return t.toString(QStringLiteral("dd.MM hh:mm:ss.zzz")) + QStringLiteral("  ");
}

// Each byte as a space and two upper-case hex digits, e.g. 0x81, 0x0A give " 81 0A".
QString HexBytes(const uint8_t* data, uint32_t n) {
    QString s;
    s.reserve(static_cast<int>(n) * 3);
    for (uint32_t i = 0; i < n; ++i)
        s += QStringLiteral(" %1").arg(data[i], 2, 16, QLatin1Char('0')).toUpper();
    return s;
}

} // namespace

void UsbLink::AppendTrace(const QString& line) {
    if (trace_)
        trace_->AppendLine(line);
}

// Requests longer than a frame are cut to 64 bytes. A full-frame or empty request gets no check
// byte, because the byte is added only when it fits.
UsbLink::Exchange UsbLink::UsbTransfer(std::span<const uint8_t> request, bool readReply) {
    uint32_t n = static_cast<uint32_t>(std::min(request.size(), request_.size()));
    std::copy_n(request.begin(), n, request_.begin());
    if (n > 0 && n < request_.size())
        n = static_cast<uint32_t>(AppendCheckByte(request_, n));
    return Transfer(n, readReply);
}

UsbLink::Exchange UsbLink::UsbTransferRaw(std::span<const uint8_t> request, bool readReply) {
    const uint32_t n = static_cast<uint32_t>(std::min(request.size(), request_.size()));
    std::copy_n(request.begin(), n, request_.begin());
    return Transfer(n, readReply);
}

// Writes request_'s first n bytes and optionally reads one reply frame. The first failure becomes
// the code: 1 when not connected, 4 when the write fails, 3 when the read fails, 2 when the device
// throws.
UsbLink::Exchange UsbLink::Transfer(uint32_t n, bool readReply) {
    Exchange x;
    if (!Connected || !device_) {
        x.code = kRcNotConnected;
        return x;
    }
    try {
        // With n 0 nothing is written, and a reply can still be read.
        if (n > 0) {
            if (!device_->Write(kPipeOut, request_.data(), n, x.written)) {
                writeOk_ = false;
                x.code = kRcCannotSend;
                return x;
            }
            // A device cannot have taken more than it was given: a count above the
            // request's length would make the trace read past the request.
            if (x.written > n)
                x.written = n;
            writeOk_ = true;
            // The counter and the Tx line appear only with a trace sink. Bytes are shown only as
            // far as the device took them.
            if (trace_) {
                ++ExchangeCounter;
                trace_->AppendLine(QString::number(ExchangeCounter));
                trace_->AppendLine(Stamp(Now()) + QStringLiteral("Tx:") +
                                   HexBytes(request_.data(), x.written));
            }
        } else {
            writeOk_ = true;
        }
        // No read follows a failed write. Without readReply, the code stays 0 after a good write.
        if (readReply && writeOk_) {
            const bool ok = device_->Read(kPipeIn, reply_.data(),
                                          static_cast<uint32_t>(reply_.size()), x.received);
            // The count is clamped to the frame, so neither the trace nor the caller reads past
            // reply_.
            if (x.received > reply_.size())
                x.received = static_cast<uint32_t>(reply_.size());
            x.code = ok ? kRcOk : kRcNoReply;
            if (trace_)
                trace_->AppendLine(Stamp(Now()) + QStringLiteral("RC:") +
                                   HexBytes(reply_.data(), x.received));
        }
        // The whole frame is copied, including bytes beyond received that are left from earlier
        // exchanges.
        x.reply = reply_;
    } catch (...) {
        // A throw discards partial counts and bytes, leaving only the software-fault code.
        x = Exchange{};
        x.code = kRcSoftwareFault;
    }
    return x;
}

// Stores the new time-outs as the link's values first, so a later open applies them even if
// setting them now fails. A receive failure overrides a transmit failure in the returned code.
ResultCode UsbLink::UsbSetTimeouts(uint32_t txTimeoutMs, uint32_t rcTimeoutMs, bool showErrors) {
    if (!Connected || !device_)
        return kRcNotConnected;
    ResultCode result = kRcOk;
    TxTimeoutMs = txTimeoutMs;
    RcTimeoutMs = rcTimeoutMs;
    bool txOk = false, rcOk = false;
    try {
        txOk = device_->SetPipeTimeout(kPipeOut, txTimeoutMs);
    } catch (...) {
    }
    if (!txOk) {
        if (showErrors && ShowError)
            ShowError(QStringLiteral("Не удалось задать\rтаймаут передачи USB!"));
        result = kRcTxTimeoutNotSet;
    }
    try {
        rcOk = device_->SetPipeTimeout(kPipeIn, rcTimeoutMs);
    } catch (...) {
    }
    if (!rcOk) {
        if (showErrors && ShowError)
            ShowError(QStringLiteral("Не удалось задать\rтаймаут приема USB!"));
        result = kRcRcTimeoutNotSet;
    }
    return result;
}

} // namespace rof2
