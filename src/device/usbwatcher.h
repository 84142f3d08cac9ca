#pragma once
// Tells the window that a USB device arrived or was removed, any device of the
// machine: the link then re-scans and decides from what it finds.
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

struct libusb_context;

namespace rof2 {

class TComponentUSB : public QObject {
    Q_OBJECT
public:
    enum class Mode {
        Auto,   // libusb hot-plug where the platform offers it, else polling
        Polling // the device list once a second
    };

    explicit TComponentUSB(QObject* owner = nullptr, Mode mode = Mode::Auto);
    ~TComponentUSB() override;

    // Event code of the last event raised: 0x8000 arrival, 0x8004 removal.
    uint32_t LastEvent() const { return lastEvent_; }
    // True when events come from libusb hot-plug, false when the list is polled.
    bool UsesHotplug() const { return callback_ != 0; }

    static constexpr int kPollIntervalMs = 1000;

public slots:
    // One pass of the polling fallback; the timer calls it once a second.
    void Poll();

signals:
    void OnUSBArrival(rof2::TComponentUSB* sender);
    void OnUSBRemove(rof2::TComponentUSB* sender);

private:
    void Enqueue(uint32_t event);
    void DeliverOne();
    void Raise(uint32_t event);
    QSet<QString> PresentDevices() const;

    libusb_context* context_ = nullptr;
    int callback_ = 0; // libusb hot-plug handle; 0 while polling
    std::thread eventThread_;
    std::atomic<bool> stop_{false};

    std::mutex mutex_; // guards pending_: filled on libusb's thread
    std::deque<uint32_t> pending_;

    QTimer pollTimer_;
    QSet<QString> known_; // devices seen by the last poll
    uint32_t lastEvent_ = 0;
};

} // namespace rof2
