/*
 * Forwards SIGTERM and SIGINT as one byte each through a process-wide nonblocking socket pair. The
 * event loop watches the read end and drains it into a single TerminationRequested carrying the
 * last signal number. Only the first bridge installs anything; its destruction restores default
 * handling and closes both ends.
 */
#include "app/signalbridge.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace rof2 {

namespace {
int g_fds[2] = {-1, -1};

extern "C" void OnTerminationSignal(int sig) {
    const int saved = errno;
    const unsigned char b = static_cast<unsigned char>(sig);
    // Nothing else is safe here; a full pipe just drops a repeated request.
    [[maybe_unused]] const ssize_t n = ::write(g_fds[0], &b, 1);
    errno = saved;
}
} // namespace

SignalBridge::SignalBridge(QObject* parent) : QObject(parent) {
    // A later bridge keeps no notifier, so IsReady() is false for it.
    if (g_fds[0] >= 0)
        return; // one bridge per process
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_fds) != 0) {
        g_fds[0] = g_fds[1] = -1;
        return;
    }
    notifier_ = new QSocketNotifier(g_fds[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SignalBridge::Drain);
    struct sigaction sa = {};
    sa.sa_handler = OnTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}

SignalBridge::~SignalBridge() {
    if (!notifier_)
        return;
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    delete notifier_;
    notifier_ = nullptr;
    ::close(g_fds[0]);
    ::close(g_fds[1]);
    g_fds[0] = g_fds[1] = -1;
}

void SignalBridge::Drain() {
    unsigned char b = 0;
    int last = 0;
    // Reading until empty turns a burst such as SIGINT then SIGTERM into one emission with
    // SIGTERM's number.
    while (::read(g_fds[1], &b, 1) == 1)
        last = b;
    if (last)
        emit TerminationRequested(last);
}

} // namespace rof2
