// Device session of the link: finding the logger among the candidates,
// opening it, reporting connection and loss, and the descriptor dump.
#include "device/usblink.h"

#include <exception>

namespace rof2 {
namespace {

// Time of day to the millisecond with a trailing colon, e.g. "14:03:07.125: ", put before each
// connection-log line.
QString TimePrefix(const QDateTime& t) {
    return t.toString(QStringLiteral("hh:mm:ss.zzz")) + QStringLiteral(": ");
}

// Index 0 means the device has no such string, so it is not requested. A failed or throwing read
// yields an empty string through StringFromDescriptor's ok flag.
QString ReadString(UsbDevice& dev, uint8_t index) {
    std::vector<uint8_t> raw;
    bool ok = false;
    try {
        ok = index != 0 && dev.StringDescriptor(index, kLangId, raw);
    } catch (...) {
        ok = false;
    }
    return UsbLink::StringFromDescriptor(raw, ok);
}

// Upper-case hexadecimal, zero-padded to width, e.g. Hex(0x3F, 4) gives "003F".
QString Hex(unsigned v, int width) {
    return QStringLiteral("%1").arg(v, width, 16, QLatin1Char('0')).toUpper();
}

// Rule line of 87 hyphens that frames the descriptor dump above and below.
const QString kHyphens = QString(87, QLatin1Char('-'));

} // namespace

UsbLink::UsbLink(UsbBackend* backend) : backend_(backend) {}

UsbLink::~UsbLink() = default;

// Skips the 2-byte header and joins the following little-endian 16-bit units, e.g. 8 raw bytes
// give (8-2)/2 = 3 characters. An odd trailing byte is dropped.
QString UsbLink::StringFromDescriptor(const std::vector<uint8_t>& raw, bool ok) {
    if (!ok)
        return {};
    // At most 130 bytes are used, so the text is at most 64 units. Fewer than 4 bytes hold no
    // complete unit after the header.
    const size_t len = std::min<size_t>(raw.size(), 130);
    if (len < 4)
        return {};
    const size_t units = (len - 2) / 2;
    QString s;
    s.reserve(static_cast<int>(units));
    for (size_t i = 0; i < units; ++i)
        s.append(QChar(static_cast<char16_t>(raw[2 + 2 * i] | (raw[3 + 2 * i] << 8))));
    return s;
}

void UsbLink::CloseDevice() {
    device_.reset();
}

// Applies TxTimeoutMs and RcTimeoutMs to the device just opened. A failing or throwing call is
// ignored silently, unlike in UsbSetTimeouts.
void UsbLink::ApplyTimeouts() {
    if (!device_)
        return;
    try {
        device_->SetPipeTimeout(kPipeOut, TxTimeoutMs);
        device_->SetPipeTimeout(kPipeIn, RcTimeoutMs);
    } catch (...) {
        // The transfers still work with the platform's default time-outs.
    }
}

void UsbLink::SetConnectionPanes(TextSink* connectionLog, TextSink* descriptorPane,
                                 DeviceTree* tree) {
    connectionLog_ = connectionLog;
    descriptorPane_ = descriptorPane;
    tree_ = tree;
}

// The old handle is dropped first so the logger is opened afresh. ForceCheck lets
// UsbCheckConnection past its event filter once; UsbEnabled must still be set.
void UsbLink::UsbOpen() {
    CloseDevice();
    ForceCheck = true;
    UsbCheckConnection(true, 0);
}

// Returns the number of candidates walked. This is every candidate the back-end listed, because
// the loop's increment also runs after a continue. It returns 0 when there is no back-end or the
// listing throws.
int UsbLink::UsbEnumerate(DeviceTree* tree) {
    // Cleared on each scan so the message reflects only this scan.
    openFailure_.clear();
    if (tree)
        tree->Clear();
    if (!backend_)
        return 0;
    std::vector<UsbCandidate> list;
    try {
        list = backend_->Candidates();
    } catch (...) {
        return 0;
    }
    // The logger's session is let go for the scan and opened afresh after it.
    if (Connected)
        CloseDevice();

    int visited = 0;
    for (size_t i = 0; i < list.size(); ++i, ++visited) {
        const UsbCandidate& c = list[i];
        // -1 stands for "no node" when no tree is given.
        const int root = tree ? tree->AddRoot(QString::fromStdString(c.name)) : -1;
        const QString hint = QString::fromStdString(c.productHint);
        QString product;
        QString serial;
        if (!hint.isEmpty() && !hint.contains(ProductFilter)) {
            // The platform named the device without opening it, and it is not the
            // logger: it is left alone, shown by the strings the platform knows.
            product = hint;
            serial = QString::fromStdString(c.serialHint);
        } else {
            // Opened for its strings only. The interface is claimed (and a kernel
            // driver detached) after the scan, and only for the device chosen.
            std::string error;
            std::unique_ptr<UsbDevice> dev;
            try {
                dev = backend_->Inspect(c, error);
            } catch (...) {
                dev.reset();
            }
            if (!dev) {
                // An unopenable device is recorded only when the platform named it, so the
                // connection log can say which device failed and why. If several fail, the last
                // one wins, and the device gets no child nodes.
                if (!hint.isEmpty() && !error.empty())
                    openFailure_ = hint + QStringLiteral(": ") + QString::fromStdString(error);
                continue;
            }
            std::array<uint8_t, 18> dd{};
            bool ddOk = false;
            try {
                ddOk = dev->DeviceDescriptor(dd);
            } catch (...) {
            }
            product = ddOk ? ReadString(*dev, dd[15]) : QString();
            serial = ddOk ? ReadString(*dev, dd[16]) : QString();
        }
        // Matching is a substring test on the product string against ProductFilter. If several
        // devices match, the last one in list order is the one chosen.
        const bool isLogger = !product.isEmpty() && product.contains(ProductFilter);
        if (isLogger) {
            FoundIndex = static_cast<int>(i);
            DeviceFound = true;
            ProductName = product;
            found_ = c;
        }
        // The serial node hangs under the product node when there is one, and otherwise directly
        // under the root.
        int last = root;
        if (tree && !product.isEmpty()) {
            last = tree->AddChild(root, product);
            if (isLogger)
                tree->Expand(root);
            tree->SetImage(root, isLogger ? 1 : 0);
            tree->SetImage(last, isLogger ? 1 : 0);
        }
        if (isLogger)
            SerialNumber = serial;
        if (tree) {
            // Expanding the serial node's parent opens the logger's product node, so its serial is
            // visible.
            const int node = tree->AddChild(last, QStringLiteral("с/н ") + serial);
            if (isLogger)
                tree->Expand(tree->Nodes()[static_cast<size_t>(node)].parent);
            tree->SetImage(node, isLogger ? 1 : 0);
        }
    }
    return visited;
}

// Scans and opens the logger on a forced check, or on an arrival or removal event, while USB is
// enabled. It then reports connection or loss only when Connected changes, and calls OnConnect or
// OnDisconnect accordingly.
void UsbLink::UsbCheckConnection(bool enable, uint32_t event) {
    TextSink* const connectionLog = connectionLog_;
    TextSink* const descriptorPane = descriptorPane_;
    // Read before the early returns, so every line this call logs carries the same stamp.
    const QDateTime t = Now();
    if (!enable || !UsbEnabled)
        return;
    if (!ForceCheck && event != kEventArrival && event != kEventRemoveComplete)
        return;
    // The forced check is used up here, so the next call again needs an arrival or removal event.
    ForceCheck = false;
    // Reset so a logger that has gone since the last scan is not opened through a stale index.
    // UsbEnumerate sets it again only when it finds one.
    FoundIndex = -1;
    UsbEnumerate(tree_);

    std::unique_ptr<UsbDevice> dev;
    std::string error;
    // Only the chosen logger is opened with a claim; found_ is the candidate recorded by the scan
    // just made.
    if (FoundIndex >= 0 && backend_) {
        try {
            dev = backend_->Open(found_, error);
        } catch (...) {
            dev.reset();
        }
    }
    // Loss is logged only when the link was connected, so repeated scans without a logger stay
    // quiet apart from the open-failure line.
    if (!dev || !DeviceFound) {
        if (Connected) {
            if (connectionLog)
                connectionLog->AppendLine(TimePrefix(t) + ProductName +
                                          QStringLiteral(" отключился!"));
            Connected = false;
            if (descriptorPane)
                descriptorPane->Clear();
        }
        // Any handle is dropped, so Transfer answers not-connected until a later check succeeds.
        CloseDevice();
        // The most common trouble on Linux: the logger is there but the user
        // lacks the right to open it. Say so instead of staying silent.
        if (connectionLog && !openFailure_.isEmpty())
            connectionLog->AppendLine(TimePrefix(t) + openFailure_);
        else if (connectionLog && DeviceFound && !error.empty())
            connectionLog->AppendLine(TimePrefix(t) + ProductName + QStringLiteral(": ") +
                                      QString::fromStdString(error));
        // Cleared on every exit path, so each call starts with no logger found.
        DeviceFound = false;
        if (OnDisconnect)
            OnDisconnect();
        return;
    }

    // The handle from Open replaces the one closed during the scan, and ApplyTimeouts sets the
    // user's time-outs on it.
    device_ = std::move(dev);
    ApplyTimeouts();
    // A first connection logs the product with its bus speed: code 1 is shown as LS or FS, 3 as
    // HS, and anything else as its number. It then dumps the descriptors and calls OnConnect.
    if (!Connected) {
        int speed = 0;
        try {
            speed = device_->Speed();
        } catch (...) {
        }
        QString line = TimePrefix(t) + ProductName + QStringLiteral(" подключился");
        if (speed == kSpeedLowOrFull)
            line += QStringLiteral(" (LS or FS)");
        else if (speed == kSpeedHigh)
            line += QStringLiteral(" (HS)");
        else
            line += QStringLiteral(" (скорость: %1)").arg(speed);
        Connected = true;
        if (connectionLog)
            connectionLog->AppendLine(line);
        if (descriptorPane)
            UsbDumpDescriptors();
        DeviceFound = false;
        if (OnConnect)
            OnConnect();
        return;
    }
    // Already connected: the new handle silently replaces the one the scan closed.
    DeviceFound = false;
}

// Rewrites the descriptor pane from the open device's 18-byte descriptor, its three strings and
// the pipes of interface 0. A descriptor read that fails or throws leaves the pane cleared and
// empty.
void UsbLink::UsbDumpDescriptors() {
    TextSink* const pane = descriptorPane_;
    if (!pane)
        return;
    pane->Clear();
    // With no device, the pane gets a short failure notice instead.
    if (!device_) {
        pane->AppendLine(QStringLiteral("Не удалось прочитать дескриптор!"));
        pane->AppendLine(QStringLiteral(" отключился!"));
        return;
    }
    std::array<uint8_t, 18> d{};
    try {
        if (!device_->DeviceDescriptor(d))
            return;
    } catch (...) {
        return;
    }
    // bcdUSB is little-endian BCD, printed digit by digit from its hex text, e.g. 0x0200 gives
    // "200" and so "2.0.0".
    const unsigned bcdUsb = d[2] | (d[3] << 8);
    const QString h = QString::number(bcdUsb, 16).toUpper();
    const unsigned idVendor = d[8] | (d[9] << 8);
    const unsigned idProduct = d[10] | (d[11] << 8);
    // Device release: the high byte is unpadded and the low byte is padded to two digits, e.g.
    // bytes 0x00, 0x01 give "1.00".
    const QString version = QString::number(d[13], 16).toUpper() + QLatin1Char('.') + Hex(d[12], 2);

    pane->AppendLine(kHyphens);
    pane->AppendLine(QStringLiteral("DEVICE DESCRIPTOR  :"));
    pane->AppendLine(QStringLiteral("    Длина дескриптора = %1").arg(d[0]));
    pane->AppendLine(QStringLiteral("    Тип дескриптора = %1").arg(d[1]));
    pane->AppendLine(QStringLiteral("    Версия USB = ") + h.mid(0, 1) + QLatin1Char('.') +
                     h.mid(1, 1) + QLatin1Char('.') + h.mid(2, 1));
    pane->AppendLine(QStringLiteral("    Класс = %1").arg(d[4]));
    pane->AppendLine(QStringLiteral("    Подкласс = %1").arg(d[5]));
    pane->AppendLine(QStringLiteral("    Код протокола = %1").arg(d[6]));
    pane->AppendLine(QStringLiteral("    Размер пакета для EndPoint0 = %1").arg(d[7]));
    pane->AppendLine(QStringLiteral("    ID вендора = ") + Hex(idVendor, 4));
    pane->AppendLine(QStringLiteral("    ID продукта = ") + Hex(idProduct, 4));
    pane->AppendLine(QStringLiteral("    Версия девайса = ") + version);
    pane->AppendLine(QStringLiteral("    Производитель = ") + ReadString(*device_, d[14]));
    pane->AppendLine(QStringLiteral("    Устройство = ") + ReadString(*device_, d[15]));
    pane->AppendLine(QStringLiteral("    Серийный номер = ") + ReadString(*device_, d[16]));
    pane->AppendLine(QString());
    pane->AppendLine(QStringLiteral("PIPE INFO  :"));
    std::vector<PipeInfo> pipes;
    try {
        pipes = device_->Pipes();
    } catch (...) {
    }
    // Pipe numbers in the dump are positions in the list, not endpoint addresses. A type outside 0
    // to 3 prints no type line.
    for (size_t p = 0; p < pipes.size(); ++p) {
        const PipeInfo& pi = pipes[p];
        pane->AppendLine(QStringLiteral("     Pipe  : %1").arg(p));
        switch (pi.type) {
        case 0:
            pane->AppendLine(QStringLiteral("          Pipe Type = Usb Pipe Type Control"));
            break;
        case 1:
            pane->AppendLine(QStringLiteral("          Pipe Type = Usb Pipe Type Isochronous"));
            break;
        case 2:
            pane->AppendLine(QStringLiteral("          Pipe Type = Usb Pipe Type Bulk "));
            break;
        case 3:
            pane->AppendLine(QStringLiteral("          Pipe Type = Usb Pipe Type Interrupt"));
            break;
        default:
            break;
        }
        pane->AppendLine(QStringLiteral("          PipeID = EndPoint  $") + Hex(pi.id, 2));
        pane->AppendLine(
            QStringLiteral("          Maximum Packet Size = %1 bytes").arg(pi.maxPacketSize));
        pane->AppendLine(
            QStringLiteral("          Pipe Polling Interval = %1 mSec (for \"Usb Pipe Type "
                           "Interrupt\" transfers ONLY)")
                .arg(pi.interval));
    }
    pane->AppendLine(kHyphens);
}

// Returns true only if a device was open; when nothing is open it returns false.
bool UsbLink::UsbClose() {
    const bool wasOpen = device_ != nullptr;
    try {
        CloseDevice();
    } catch (...) {
        return false;
    }
    return wasOpen;
}

} // namespace rof2
