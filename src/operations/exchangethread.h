#pragma once
// Exchanges with the logger off the UI thread. An exchange blocks for as long as
// the logger takes to answer (up to the pipe time-outs); on the UI thread that
// freezes the window: no repaint, a progress window that jumps, a termination
// signal heard only afterwards. Here the caller hands its exchanges to a thread
// of their own and waits in an event loop that leaves user input aside, so the
// window repaints, timers fire and signals are heard, while it can no more be
// used than during a blocking call.
//
// The link belongs to one thread at a time: the caller does not touch it until
// Run returns. What the link writes into its trace meanwhile is kept and handed
// to the trace on the caller's thread when the exchanges return, in its order,
// so no widget behind the trace is touched from the exchange thread.
#include "device/textsink.h"
#include "device/usblink.h"

#include <QStringList>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class QAbstractEventDispatcher;

namespace rof2 {

// Runs the exchanges it is given and returns when they are done.
using ExchangeRunner = std::function<void(const std::function<void()>&)>;

// Through `run` when there is one, else right here.
inline void RunExchanges(const ExchangeRunner& run, const std::function<void()>& exchanges) {
    if (run)
        run(exchanges);
    else
        exchanges();
}

class ExchangeThread {
public:
    explicit ExchangeThread(UsbLink& link);
    ~ExchangeThread();
    ExchangeThread(const ExchangeThread&) = delete;
    ExchangeThread& operator=(const ExchangeThread&) = delete;

    // Runs `exchanges` on the exchange thread; the calling thread's events (user
    // input excluded) are handled until they are done. A call made by one of those
    // events waits its turn: the thread runs one call's exchanges at a time.
    void Run(const std::function<void()>& exchanges);
    bool Running() const { return depth_ > 0; }

private:
    // The trace while the exchanges run: the lines wait here for the caller.
    class HeldTrace : public TextSink {
    public:
        void AppendLine(const QString& line) override;
        void Clear() override;
        QStringList Take();

    private:
        std::mutex mutex_;
        QStringList lines_;
    };
    // One call's exchanges, waiting, running or done.
    struct Job {
        const std::function<void()>* exchanges = nullptr;
        QAbstractEventDispatcher* dispatcher = nullptr; // the caller's, woken when done
        bool done = false;
    };
    void Work();
    bool IsDone(const Job& job);
    void HandOverTrace();

    UsbLink& link_;
    // The hand-over between the threads is plain standard-library locking (no
    // Qt event in between), so that a thread checker sees every step of it.
    std::mutex mutex_;
    std::condition_variable jobCame_;
    std::condition_variable jobDone_;
    std::deque<Job*> jobs_;
    bool quit_ = false;
    std::thread thread_;
    HeldTrace held_;
    TextSink* trace_ = nullptr; // the link's own trace while the thread holds the link
    int depth_ = 0;
};

} // namespace rof2
