/*
 * Owns the link and the poll timer, and counts running operations in busy_. Constructing an
 * Operation raises the count and may stop the poll. Destroying it restarts the poll and, once the
 * count reaches zero, queues the deferred USB events and any pending close. HandleUsbEvent holds
 * events while busy and otherwise lets the link re-check at once. Exchange runs work inline
 * without a thread, or on the exchange thread wrapped in a busy-only Operation.
 */
#include "operations/devicesession.h"

namespace rof2 {

DeviceSession::DeviceSession(UsbBackend* backend, Clock now, QObject* parent)
    : QObject(parent), link_(backend) {
    link_.Now = std::move(now);
    poll_.setInterval(kPollIntervalMs);
}

DeviceSession::~DeviceSession() {
    // The thread, built on link_, is destroyed first, while the link is still fully set up.
    thread_.reset();
    link_.OnConnect = nullptr;
    link_.OnDisconnect = nullptr;
}

void DeviceSession::StartExchangeThread() {
    if (!thread_)
        thread_ = std::make_unique<ExchangeThread>(link_);
}

void DeviceSession::Exchange(const std::function<void()>& exchanges) {
    if (!thread_) {
        exchanges();
        return;
    }
    // Busy only: the poll, the cursor and the view are the caller's business.
    const Operation op(*this, {false, false, false});
    thread_->Run(exchanges);
}

DeviceSession::Operation::Operation(DeviceSession& session, OperationStyle style)
    : s_(session), style_(style) {
    s_.Begin(style_);
    waiting_ = style_.waitCursor;
}

DeviceSession::Operation::~Operation() {
    EndWait();
    s_.End(style_);
}

void DeviceSession::Operation::EndWait() {
    if (!waiting_)
        return;
    waiting_ = false;
    emit s_.waitChanged(false);
}

void DeviceSession::Begin(const OperationStyle& style) {
    ++busy_;
    if (style.stopPoll)
        poll_.stop();
    if (style.waitCursor)
        emit waitChanged(true);
}

void DeviceSession::End(const OperationStyle& style) {
    // The poll restarts even while other operations are still counted; only the deferred work
    // waits for the count to reach zero.
    if (style.restartPoll && link_.Connected)
        poll_.start();
    if (--busy_ > 0)
        return;
    // Queued, so that they run once the handlers now on the stack (the link's
    // own check among them) have returned.
    if (!deferredEvents_.empty())
        QTimer::singleShot(0, this, &DeviceSession::RunDeferredEvents);
    if (closePending_) {
        closePending_ = false;
        QTimer::singleShot(0, this, &DeviceSession::closeDue);
    }
}

void DeviceSession::HandleUsbEvent(uint32_t event) {
    if (busy_ > 0) {
        deferredEvents_.push_back(event);
        return;
    }
    link_.UsbCheckConnection(true, event);
    emit usbEventHandled(event);
}

void DeviceSession::RunDeferredEvents() {
    std::vector<uint32_t> events;
    // Swapped out first, so events added while the loop runs go to a fresh list instead of the one
    // being iterated.
    events.swap(deferredEvents_);
    for (uint32_t e : events)
        HandleUsbEvent(e);
}

} // namespace rof2
