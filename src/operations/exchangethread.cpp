#include "operations/exchangethread.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

namespace rof2 {

void ExchangeThread::HeldTrace::AppendLine(const QString& line) {
    const std::lock_guard lock(mutex_);
    lines_.append(line);
}

void ExchangeThread::HeldTrace::Clear() {
    const std::lock_guard lock(mutex_);
    lines_.clear();
}

QStringList ExchangeThread::HeldTrace::Take() {
    const std::lock_guard lock(mutex_);
    QStringList lines;
    lines.swap(lines_);
    return lines;
}

ExchangeThread::ExchangeThread(UsbLink& link) : link_(link) {
    thread_ = std::thread([this] { Work(); });
}

ExchangeThread::~ExchangeThread() {
    {
        const std::lock_guard lock(mutex_);
        quit_ = true;
    }
    jobCame_.notify_all();
    thread_.join();
}

void ExchangeThread::Work() {
    for (;;) {
        Job* job = nullptr;
        {
            std::unique_lock lock(mutex_);
            jobCame_.wait(lock, [this] { return quit_ || !jobs_.empty(); });
            if (jobs_.empty())
                return;
            job = jobs_.front();
            jobs_.pop_front();
        }
        (*job->exchanges)();
        {
            // Under the lock: the job lives until its caller has seen `done`. Waking
            // the caller's event dispatcher posts nothing (no Qt object crosses the
            // threads); the caller looks at `done` when its wait returns.
            const std::lock_guard lock(mutex_);
            job->done = true;
            if (job->dispatcher)
                job->dispatcher->wakeUp();
        }
        jobDone_.notify_all();
    }
}

void ExchangeThread::Run(const std::function<void()>& exchanges) {
    if (depth_ == 0) {
        // The link's trace is swapped only by the outermost call: a nested one
        // queues behind exchanges that still write into the held trace.
        trace_ = link_.Trace();
        if (trace_)
            link_.SetTrace(&held_);
    }
    ++depth_;
    Job job{&exchanges, QAbstractEventDispatcher::instance(), false};
    {
        const std::lock_guard lock(mutex_);
        jobs_.push_back(&job);
    }
    jobCame_.notify_one();
    if (job.dispatcher) {
        // The caller's events until the exchanges are done: paints, timers, signals
        // (the termination request among them), not user input.
        while (!IsDone(job))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents |
                                            QEventLoop::ExcludeUserInputEvents);
    } else {
        std::unique_lock lock(mutex_);
        jobDone_.wait(lock, [&job] { return job.done; });
    }
    --depth_;
    if (depth_ == 0) {
        link_.SetTrace(trace_);
        HandOverTrace();
        trace_ = nullptr;
    }
}

bool ExchangeThread::IsDone(const Job& job) {
    const std::lock_guard lock(mutex_);
    return job.done;
}

void ExchangeThread::HandOverTrace() {
    if (!trace_)
        return;
    for (const QString& line : held_.Take())
        trace_->AppendLine(line);
}

} // namespace rof2
