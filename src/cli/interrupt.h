#pragma once
// Ctrl+C and SIGTERM during a long operation: instead of ending the process at
// once they only ask the operation to stop, so that what it has done so far is
// kept (an import commits the records read). A second signal ends the process
// as usual; the database stays sound even then, only the uncommitted rows go.
namespace rof2::cli {

class InterruptGuard {
public:
    InterruptGuard();  // catches SIGINT and SIGTERM from now on
    ~InterruptGuard(); // the handlers that were there before come back
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

    // A signal has come since the guard was made.
    static bool Requested();
};

} // namespace rof2::cli
