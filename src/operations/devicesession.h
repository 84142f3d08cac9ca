#pragma once
// The device session: the link to the logger, the parameter poll, and the
// rules that keep exchanges apart. One operation with the logger at a time:
// while one runs, the poll is off, device-change events wait, and a close
// request waits for its end (a running import stops at its next block and
// commits what it read first). The session shows nothing itself; the window
// listens to its signals (wait cursor, an event handled, the close that may
// now run). Nothing here needs the UI
// thread but the timers' event loop. The exchanges themselves may run on a
// thread of their own (the window's case), handed over through Exchange.
#include "device/usbbackend.h"
#include "device/usblink.h"
#include "operations/connectplan.h"
#include "operations/exchangethread.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace rof2 {

// What one operation does around its exchanges.
struct DeviceOperationStyle {
    bool stopPoll = true;    // the poll must not cut into the exchanges
    bool restartPoll = true; // started again afterwards while connected
    bool waitCursor = true;  // the exchanges block: the view shows the wait cursor
};

class DeviceSession : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    static constexpr int kPollIntervalMs = 2000;

    DeviceSession(UsbBackend* backend, Clock now, QObject* parent = nullptr);
    ~DeviceSession() override;

    UsbLink& Link() { return link_; }
    // The parameter poll's timer; its timeout is the window's poll handler.
    QTimer& Poll() { return poll_; }

    using OperationStyle = DeviceOperationStyle;

    // One operation with the logger, from construction to destruction: busy,
    // poll stopped, wait cursor; at the end the cursor goes, the poll restarts
    // and, once no operation is left, the deferred events and a pending close run.
    class Operation {
    public:
        explicit Operation(DeviceSession& session, OperationStyle style = {});
        ~Operation();
        Operation(const Operation&) = delete;
        Operation& operator=(const Operation&) = delete;
        // Ends the wait cursor before the operation's end (a box follows).
        void EndWait();

    private:
        DeviceSession& s_;
        OperationStyle style_;
        bool waiting_ = false;
    };

    // From now on Exchange runs the exchanges on a thread of their own while this
    // thread's events go on (user input aside). Without it they run right here.
    void StartExchangeThread();
    bool HasExchangeThread() const { return thread_ != nullptr; }
    // Runs exchanges with the logger (the link is theirs meanwhile). On the
    // exchange thread the session counts as busy meanwhile: a device-change
    // event and a close wait for their end, as for an operation.
    void Exchange(const std::function<void()>& exchanges);
    // Exchange as a function to hand to the operations.
    ExchangeRunner Runner() {
        return [this](const std::function<void()>& f) { Exchange(f); };
    }

    bool Busy() const { return busy_ > 0; }
    // A device-change event from the watcher: the link re-checks at once, or
    // after the running operation (a re-scan would close the logger under it).
    void HandleUsbEvent(uint32_t event);

    // A close waits for the running operation; closeDue() tells when it may run.
    void SetClosePending(bool pending) { closePending_ = pending; }
    bool ClosePending() const { return closePending_; }
    // True while a close is pending: a running import stops at its next block,
    // keeps what it read and ends, so that the close is not kept waiting.
    std::function<bool()> StopRequest() {
        return [this] { return ClosePending(); };
    }

    // What runs by itself when the logger connects; the first connection after
    // a successful memory clear skips the automatic synchronisation and import.
    ConnectPlan PlanConnect(bool timeTabActive, bool autoSync, bool autoRead) {
        return PlanOnConnect(timeTabActive, JustCleared, autoSync, autoRead);
    }
    bool JustCleared = false; // the last memory clear succeeded

signals:
    void waitChanged(bool waiting);       // show or end the wait cursor
    void usbEventHandled(uint32_t event); // the link has re-checked the connection
    void closeDue();                      // a pending close may run now

private:
    void Begin(const OperationStyle& style);
    void End(const OperationStyle& style);
    void RunDeferredEvents();

    UsbLink link_;
    std::unique_ptr<ExchangeThread> thread_;
    QTimer poll_;
    int busy_ = 0;
    std::atomic<bool> closePending_ = false;
    std::vector<uint32_t> deferredEvents_;
};

} // namespace rof2
