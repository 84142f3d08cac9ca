/*
 * Simulates USB loggers for the device layer: each added device is an Entry that shares the
 * backend's lock, and each open handle is a SimulatedDevice holding a shared pointer to its Entry.
 * A write on the out pipe passes the frame to the entry's LoggerModel and keeps the reply as
 * pending; the next read on the in pipe hands it over once. Unplug and replug change the entry's
 * plugged flag and generation, so handles and candidate ids from before a replug stop working.
 * Every entry access takes the shared lock, and Entry::Alive is checked under it before any work.
 */
#include "simulator/simulatedbackend.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace rof2::sim {
namespace {

// The largest write accepted, and the packet size reported for both pipes.
constexpr uint16_t kBulkPacket = 64;
// Length byte, type byte and at most (130 - 2) / 2 = 64 UTF-16 units.
constexpr size_t kMaxStringDescriptor = 130;

// Index 2 in generation 3 gives "sim:2:3"; a replug changes the id, so a candidate listed before
// it no longer opens.
std::string CandidateId(int index, int generation) {
    return "sim:" + std::to_string(index) + ":" + std::to_string(generation);
}

// Builds a USB string descriptor: total length, type 0x03, then UTF-16 units low byte first. "AB"
// gives 6, 3, 'A', 0, 'B', 0; text longer than 64 units is cut.
std::vector<uint8_t> StringDescriptorOf(const std::string& text) {
    const std::u16string units = QString::fromStdString(text).toStdU16String();
    const size_t count = std::min(units.size(), (kMaxStringDescriptor - 2) / 2);
    std::vector<uint8_t> d;
    d.push_back(static_cast<uint8_t>(2 + 2 * count));
    d.push_back(0x03);
    for (size_t i = 0; i < count; ++i) {
        d.push_back(static_cast<uint8_t>(units[i] & 0xFF));
        d.push_back(static_cast<uint8_t>(units[i] >> 8));
    }
    return d;
}

} // namespace

// One open handle. It keeps the generation it was opened under: after an unplug
// and replug it stays dead, as a handle of a re-enumerated device does. A handle
// that was not claimed reads descriptors only.
class SimulatedDevice : public UsbDevice {
public:
    // generation_ is read through entry_, which works because entry_ is declared first and so is
    // initialised before it.
    SimulatedDevice(std::shared_ptr<SimulatedBackend::Entry> entry, bool claimed)
        : entry_(std::move(entry)), generation_(entry_->generation), claimed_(claimed) {}

    bool DeviceDescriptor(std::array<uint8_t, 18>& out) override {
        const std::lock_guard lock(*entry_->lock);
        if (!entry_->Alive(generation_))
            return false;
        const SimulatedDeviceInfo& i = entry_->info;
        // The last byte is the number of configurations; the string indexes 1..3 match the cases
        // of StringDescriptor.
        out = {18,
               0x01,
               static_cast<uint8_t>(i.bcdUsb & 0xFF),
               static_cast<uint8_t>(i.bcdUsb >> 8),
               0x00, // class given by the interface
               0x00,
               0x00,
               64, // control endpoint packet size
               static_cast<uint8_t>(i.vendorId & 0xFF),
               static_cast<uint8_t>(i.vendorId >> 8),
               static_cast<uint8_t>(i.productId & 0xFF),
               static_cast<uint8_t>(i.productId >> 8),
               static_cast<uint8_t>(i.bcdDevice & 0xFF),
               static_cast<uint8_t>(i.bcdDevice >> 8),
               1, // iManufacturer
               2, // iProduct
               3, // iSerialNumber
               1};
        return true;
    }

    bool StringDescriptor(uint8_t index, uint16_t langId, std::vector<uint8_t>& out) override {
        const std::lock_guard lock(*entry_->lock);
        if (!entry_->Alive(generation_))
            return false;
        const SimulatedDeviceInfo& i = entry_->info;
        // Index 0 is the list of languages and is answered whatever langId is asked for.
        if (index == 0) {
            out = {4, 0x03, static_cast<uint8_t>(kLangId & 0xFF),
                   static_cast<uint8_t>(kLangId >> 8)};
            return true;
        }
        if (langId != kLangId)
            return false; // the only language the device offers
        switch (index) {
        case 1:
            out = StringDescriptorOf(i.manufacturer);
            return true;
        case 2:
            out = StringDescriptorOf(i.product);
            return true;
        case 3:
            out = StringDescriptorOf(i.serial);
            return true;
        default:
            return false;
        }
    }

    // A dead handle reports speed 0.
    int Speed() override {
        const std::lock_guard lock(*entry_->lock);
        return entry_->Alive(generation_) ? entry_->info.speed : 0;
    }

    std::vector<PipeInfo> Pipes() override {
        const std::lock_guard lock(*entry_->lock);
        if (!entry_->Alive(generation_))
            return {};
        return {PipeInfo{2, kPipeOut, kBulkPacket, 0}, PipeInfo{2, kPipeIn, kBulkPacket, 0}};
    }

    // Timeouts are kept on the entry, not the handle, so every handle of the device shares them;
    // Replug clears them and PipeTimeout reads them back. Read and Write do not apply them.
    bool SetPipeTimeout(uint8_t pipe, uint32_t ms) override {
        const std::lock_guard lock(*entry_->lock);
        if (!claimed_ || !entry_->Alive(generation_))
            return false;
        if (pipe == kPipeOut)
            entry_->outTimeout = ms;
        else if (pipe == kPipeIn)
            entry_->inTimeout = ms;
        else
            return false;
        return true;
    }

    // Only a claimed handle may write, and only on the out pipe with at most 64 bytes.
    bool Write(uint8_t pipe, const uint8_t* data, uint32_t n, uint32_t& written) override {
        written = 0;
        const std::lock_guard lock(*entry_->lock);
        if (!claimed_ || pipe != kPipeOut || !entry_->Alive(generation_))
            return false;
        if (n > kBulkPacket || (n > 0 && data == nullptr))
            return false;
        // A new request replaces whatever reply was left unread.
        entry_->pending.reset();
        LoggerModel* model = entry_->info.model;
        // Without a model the write succeeds but leaves no reply, so the following read fails.
        if (model) {
            // A refused write still counts as an exchange inside the model, and HandleRequest is
            // not called for it.
            if (!model->AcceptWrite())
                return false;
            entry_->pending = model->HandleRequest(std::span<const uint8_t>(data, n));
        }
        written = n;
        return true;
    }

    // Waits the backend's latency first and then takes the reply. Alive is checked again after the
    // wait, because Unplug or the backend's destruction may come in between.
    bool Read(uint8_t pipe, uint8_t* data, uint32_t capacity, uint32_t& received) override {
        received = 0;
        int delayMs = 0;
        {
            const std::lock_guard lock(*entry_->lock);
            if (!claimed_ || pipe != kPipeIn || !entry_->Alive(generation_))
                return false;
            if (entry_->backend)
                delayMs = entry_->backend->latencyMs;
        }
        // Unlocked: the logger may be unplugged while it takes its time.
        if (delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        const std::lock_guard lock(*entry_->lock);
        if (!entry_->Alive(generation_))
            return false;
        if (!entry_->pending)
            return false; // nothing to send: the read times out
        // The reply is taken out before the capacity is applied, so bytes beyond capacity are
        // dropped and not kept for a later read.
        const std::vector<uint8_t> reply = std::move(*entry_->pending);
        entry_->pending.reset();
        const size_t count = std::min<size_t>(reply.size(), capacity);
        if (count > 0 && data == nullptr)
            return false;
        std::copy_n(reply.begin(), count, data);
        received = static_cast<uint32_t>(count);
        return true;
    }

private:
    std::shared_ptr<SimulatedBackend::Entry> entry_;
    int generation_;
    bool claimed_;
};

// Has a side effect: a model whose removal fault has fired clears plugged, but only after its
// pending reply has been read. Callers hold the lock.
bool SimulatedBackend::Entry::Alive(int gen) {
    // A model that removed itself by its fault takes the device off the bus, once
    // the reply of its last exchange has been fetched.
    if (plugged && info.model && info.model->Removed() && !pending)
        plugged = false;
    return plugged && backend != nullptr && generation == gen;
}

// Handles may outlive the backend through their shared pointers; clearing backend makes Alive
// false for them and keeps Read from reading latencyMs of a destroyed backend.
SimulatedBackend::~SimulatedBackend() {
    const std::lock_guard lock(*lock_);
    for (auto& e : devices_) {
        e->plugged = false;
        e->backend = nullptr;
        e->pending.reset();
    }
}

// Takes no lock: every caller here holds lock_ already.
std::shared_ptr<SimulatedBackend::Entry> SimulatedBackend::Find(int device) const {
    if (device < 0 || static_cast<size_t>(device) >= devices_.size())
        return nullptr;
    return devices_[static_cast<size_t>(device)];
}

// An index is the entry's position in devices_; entries are never taken out, so indexes stay
// valid.
int SimulatedBackend::AddDevice(const SimulatedDeviceInfo& info) {
    const std::lock_guard lock(*lock_);
    auto e = std::make_shared<Entry>();
    e->info = info;
    e->backend = this;
    e->lock = lock_;
    e->index = static_cast<int>(devices_.size());
    devices_.push_back(e);
    return e->index;
}

// The generation stays the same, but old handles die because plugged is false; the pending reply
// is dropped.
void SimulatedBackend::Unplug(int device) {
    const std::lock_guard lock(*lock_);
    if (auto e = Find(device)) {
        e->plugged = false;
        e->pending.reset();
    }
}

// A removal fault that has fired is switched off, or Alive would unplug the device again at once.
// Raising the generation ends the handles and candidate ids from before.
void SimulatedBackend::Replug(int device) {
    const std::lock_guard lock(*lock_);
    auto e = Find(device);
    if (!e)
        return;
    if (e->info.model && e->info.model->Removed())
        e->info.model->faults.removeAfterExchanges = 0;
    e->plugged = true;
    ++e->generation;
    e->pending.reset();
    e->outTimeout.reset();
    e->inTimeout.reset();
}

// Checks against the entry's current generation, so it reports the device itself, whatever handles
// are open.
bool SimulatedBackend::IsPlugged(int device) const {
    const std::lock_guard lock(*lock_);
    auto e = Find(device);
    return e && e->Alive(e->generation);
}

// Takes no lock and throws std::out_of_range for an unknown index.
SimulatedDeviceInfo& SimulatedBackend::Info(int device) {
    return devices_.at(static_cast<size_t>(device))->info;
}

std::optional<uint32_t> SimulatedBackend::PipeTimeout(int device, uint8_t pipe) const {
    const std::lock_guard lock(*lock_);
    auto e = Find(device);
    if (!e)
        return std::nullopt;
    if (pipe == kPipeOut)
        return e->outTimeout;
    if (pipe == kPipeIn)
        return e->inTimeout;
    return std::nullopt;
}

// Lists live devices only, named by vendor and product id in hex, for example "USB device
// 1234:ABCD".
std::vector<UsbCandidate> SimulatedBackend::Candidates() {
    const std::lock_guard lock(*lock_);
    std::vector<UsbCandidate> list;
    for (auto& e : devices_) {
        if (!e->Alive(e->generation))
            continue;
        char name[64];
        std::snprintf(name, sizeof name, "USB device %04X:%04X", e->info.vendorId,
                      e->info.productId);
        UsbCandidate c;
        c.id = CandidateId(e->index, e->generation);
        c.name = name;
        c.productHint = e->info.product;
        c.serialHint = e->info.serial;
        list.push_back(c);
    }
    return list;
}

// Only a successful Open counts a claim; Inspect opens without one.
int SimulatedBackend::ClaimCount(int device) const {
    const std::lock_guard lock(*lock_);
    auto e = Find(device);
    return e ? e->claims : 0;
}

std::unique_ptr<UsbDevice> SimulatedBackend::Inspect(const UsbCandidate& c, std::string& error) {
    return OpenDevice(c, false, error);
}

std::unique_ptr<UsbDevice> SimulatedBackend::Open(const UsbCandidate& c, std::string& error) {
    return OpenDevice(c, true, error);
}

// A matching id whose device is dead falls through to "no longer connected". An injected open
// failure returns its own error, or "access denied", and counts no claim.
std::unique_ptr<UsbDevice> SimulatedBackend::OpenDevice(const UsbCandidate& c, bool claim,
                                                        std::string& error) {
    const std::lock_guard lock(*lock_);
    for (auto& e : devices_) {
        if (CandidateId(e->index, e->generation) != c.id)
            continue;
        if (!e->Alive(e->generation))
            break;
        if (e->info.openFails) {
            error = e->info.openError.empty() ? "access denied" : e->info.openError;
            return nullptr;
        }
        if (claim)
            ++e->claims;
        return std::make_unique<SimulatedDevice>(e, claim);
    }
    error = "the device is no longer connected";
    return nullptr;
}

} // namespace rof2::sim
