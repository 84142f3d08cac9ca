#include "cli/interrupt.h"

#include <csignal>

namespace rof2::cli {

namespace {

volatile std::sig_atomic_t requested = 0;
struct sigaction previousInt;
struct sigaction previousTerm;

void OnSignal(int) {
    requested = 1;
}

} // namespace

InterruptGuard::InterruptGuard() {
    requested = 0;
    struct sigaction a = {};
    a.sa_handler = &OnSignal;
    sigemptyset(&a.sa_mask);
    // Interrupted system calls go on (libusb's waits among them); the handler runs
    // once, so a second Ctrl+C ends the process the usual way.
    a.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(SIGINT, &a, &previousInt);
    sigaction(SIGTERM, &a, &previousTerm);
}

InterruptGuard::~InterruptGuard() {
    sigaction(SIGINT, &previousInt, nullptr);
    sigaction(SIGTERM, &previousTerm, nullptr);
}

bool InterruptGuard::Requested() {
    return requested != 0;
}

} // namespace rof2::cli
