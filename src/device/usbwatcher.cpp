/*
 * Watches for USB devices arriving and leaving and raises OnUSBArrival or OnUSBRemove on the
 * owner's thread. In Auto mode with hotplug support, libusb's callback runs on a private event
 * thread and only queues the event. A queued DeliverOne call per event then raises the events in
 * order. Otherwise a timer compares the set of present device ids with the last seen set and
 * raises one event per difference. When libusb cannot be initialised, neither mechanism runs.
 */
#include "device/usbwatcher.h"

#include "device/usblink.h"

#include <libusb.h>

namespace rof2 {

TComponentUSB::TComponentUSB(QObject* owner, Mode mode) : QObject(owner) {
    if (libusb_init(&context_) != LIBUSB_SUCCESS) {
        // Without libusb there are no device events; the logger is then only
        // found by the check at start-up.
        context_ = nullptr;
        return;
    }
    // Hotplug is used only in Auto mode and when libusb supports it; a failed registration falls
    // through to polling.
    if (mode == Mode::Auto && libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG)) {
        // Runs on libusb's event thread: it only queues the event for the owner's thread.
        auto callback = [](libusb_context*, libusb_device*, libusb_hotplug_event event,
                           void* self) -> int {
            static_cast<TComponentUSB*>(self)->Enqueue(event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED
                                                           ? kEventArrival
                                                           : kEventRemoveComplete);
            return 0; // stay registered
        };
        libusb_hotplug_callback_handle handle = 0;
        const int r = libusb_hotplug_register_callback(
            context_,
            static_cast<libusb_hotplug_event>(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED |
                                              LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
            LIBUSB_HOTPLUG_NO_FLAGS, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
            LIBUSB_HOTPLUG_MATCH_ANY, callback, this, &handle);
        // The handle is kept so that Poll can tell hotplug is active and stay idle.
        if (r == LIBUSB_SUCCESS && handle != 0) {
            callback_ = handle;
            eventThread_ = std::thread([this] {
                while (!stop_.load()) {
                    // The 250 ms limit bounds how long the loop takes to notice stop_.
                    timeval tv{0, 250000};
                    libusb_handle_events_timeout_completed(context_, &tv, nullptr);
                }
            });
            return;
        }
    }
    // Devices already present are taken as known, so the first poll raises no arrival for them.
    known_ = PresentDevices();
    pollTimer_.setInterval(kPollIntervalMs);
    connect(&pollTimer_, &QTimer::timeout, this, &TComponentUSB::Poll);
    pollTimer_.start();
}

// stop_ is set before the handler is woken, so the loop exits after its current wait instead of
// starting another.
TComponentUSB::~TComponentUSB() {
    pollTimer_.stop();
    if (eventThread_.joinable()) {
        stop_.store(true);
        // Deregistering wakes the event handler; the interrupt makes sure of it.
        libusb_hotplug_deregister_callback(context_, callback_);
        libusb_interrupt_event_handler(context_);
        eventThread_.join();
    }
    if (context_)
        libusb_exit(context_);
}

void TComponentUSB::Enqueue(uint32_t event) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_.push_back(event);
    }
    // One queued call per event, so each event is raised exactly once.
    QMetaObject::invokeMethod(this, &TComponentUSB::DeliverOne, Qt::QueuedConnection);
}

// Takes the oldest event, so events are raised in the order they were queued. The lock is released
// before any signal is emitted.
void TComponentUSB::DeliverOne() {
    uint32_t event = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (pending_.empty())
            return;
        event = pending_.front();
        pending_.pop_front();
    }
    Raise(event);
}

// lastEvent_ is set before the matching signal is emitted.
void TComponentUSB::Raise(uint32_t event) {
    lastEvent_ = event;
    if (event == kEventArrival)
        emit OnUSBArrival(this);
    else if (event == kEventRemoveComplete)
        emit OnUSBRemove(this);
}

// An id is the bus, then the port path, then the address, e.g. bus 1, ports 2 and 3, address 5
// gives "1-2.3.5". A failed listing gives an empty set.
QSet<QString> TComponentUSB::PresentDevices() const {
    QSet<QString> ids;
    if (!context_)
        return ids;
    libusb_device** list = nullptr;
    const ssize_t n = libusb_get_device_list(context_, &list);
    for (ssize_t i = 0; i < n; ++i) {
        uint8_t ports[8];
        const int depth = libusb_get_port_numbers(list[i], ports, sizeof ports);
        QString id = QString::number(libusb_get_bus_number(list[i])) + u'-';
        for (int p = 0; p < depth; ++p)
            id += QString::number(ports[p]) + u'.';
        // The address changes on every plug-in, so a quick replug still counts.
        id += QString::number(libusb_get_device_address(list[i]));
        ids.insert(id);
    }
    if (list)
        libusb_free_device_list(list, 1);
    return ids;
}

// Raises one removal per vanished id, then one arrival per new id. The events carry no id, so a
// listener must rescan to learn which device changed.
void TComponentUSB::Poll() {
    if (callback_ != 0 || !context_)
        return;
    const QSet<QString> now = PresentDevices();
    const QSet<QString> gone = known_ - now;
    const QSet<QString> came = now - known_;
    known_ = now;
    for (qsizetype i = 0; i < gone.size(); ++i)
        Raise(kEventRemoveComplete);
    for (qsizetype i = 0; i < came.size(); ++i)
        Raise(kEventArrival);
}

} // namespace rof2
