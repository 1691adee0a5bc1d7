#include "cancel.h"

#include <csignal>

#ifdef _WIN32
#include <windows.h>
#endif

namespace kavro::cli {

namespace {

std::atomic<bool> cancelRequested{false};
std::atomic<int> caughtSignal{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "a signal handler may only touch lock-free atomics");

void onCancelSignal(int signal) {
    caughtSignal.store(signal);
    cancelRequested.store(true);
}

#ifdef _WIN32
// Called on a thread of the system's own; the check sees the flag and stops by itself.
BOOL WINAPI onConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    onCancelSignal(event == CTRL_C_EVENT ? SIGINT : SIGTERM);
    return TRUE;
}
#endif

}  // namespace

#ifdef _WIN32
void cancelOnSignals() { SetConsoleCtrlHandler(onConsoleEvent, TRUE); }
#else
void cancelOnSignals() {
    struct sigaction action {};
    action.sa_handler = onCancelSignal;
    sigemptyset(&action.sa_mask);
    // Calls interrupted by the signal carry on, so that no write of the report fails with EINTR:
    // the check sees the flag and stops by itself. It never waits on its input for longer than
    // a slice of 50 ms: a FIFO is opened without waiting for its writer, and a pipe, FIFO or
    // device is polled for bytes (see the engine's input_stream.cpp).
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}
#endif

const std::atomic<bool>& cancelFlag() { return cancelRequested; }

void requestStop() { cancelRequested.store(true); }

int cancellingSignal() { return caughtSignal.load(); }

}  // namespace kavro::cli
