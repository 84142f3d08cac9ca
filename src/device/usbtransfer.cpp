// Request/response transfer of the device link: one request, at most one
// reply, every outcome a result code, every exchange traced.
#include "device/protocol.h"
#include "device/usblink.h"

#include <exception>

namespace rof2 {
namespace {

QString Stamp(const QDateTime& t) {
    return t.toString(QStringLiteral("dd.MM hh:mm:ss.zzz")) + QStringLiteral("  ");
}

QString HexBytes(const uint8_t* data, uint32_t n) {
    QString s;
    s.reserve(static_cast<int>(n) * 3);
    for (uint32_t i = 0; i < n; ++i)
        s += QStringLiteral(" %1").arg(data[i], 2, 16, QLatin1Char('0')).toUpper();
    return s;
}

} // namespace

ResultCode UsbLink::UsbTransfer(uint32_t n, bool readReply, uint32_t& written, uint32_t& received,
                                TextSink* log) {
    if (n > 0 && n < Request.size())
        n = static_cast<uint32_t>(AppendCheckByte(Request, n));
    return Transfer(n, readReply, written, received, log);
}

ResultCode UsbLink::UsbTransferRaw(uint32_t n, bool readReply, uint32_t& written,
                                   uint32_t& received, TextSink* log) {
    return Transfer(n, readReply, written, received, log);
}

ResultCode UsbLink::Transfer(uint32_t n, bool readReply, uint32_t& written, uint32_t& received,
                             TextSink* log) {
    written = 0;
    received = 0;
    if (!Connected || !device_)
        return kRcNotConnected;
    // A request can never be longer than the buffer it sits in.
    if (n > Request.size())
        n = static_cast<uint32_t>(Request.size());
    ResultCode result = kRcOk;
    try {
        if (n > 0) {
            if (!device_->Write(kPipeOut, Request.data(), n, written)) {
                WriteOk = false;
                return kRcCannotSend;
            }
            // A device cannot have taken more than it was given: a count above the
            // request's length would make the trace read past the request.
            if (written > n)
                written = n;
            WriteOk = true;
            if (log) {
                ++ExchangeCounter;
                log->AppendLine(QString::number(ExchangeCounter));
                log->AppendLine(Stamp(Now()) + QStringLiteral("Tx:") +
                                HexBytes(Request.data(), written));
            }
        } else {
            WriteOk = true;
        }
        if (readReply && WriteOk) {
            const bool ok =
                device_->Read(kPipeIn, Reply.data(), static_cast<uint32_t>(Reply.size()), received);
            if (received > Reply.size())
                received = static_cast<uint32_t>(Reply.size());
            result = ok ? kRcOk : kRcNoReply;
            if (log)
                log->AppendLine(Stamp(Now()) + QStringLiteral("RC:") +
                                HexBytes(Reply.data(), received));
        }
    } catch (...) {
        return kRcSoftwareFault;
    }
    return result;
}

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
