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
    // Reads and writes on pipes carry on: the check sees the flag and stops by itself.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}
#endif

const std::atomic<bool>& cancelFlag() { return cancelRequested; }

int cancellingSignal() { return caughtSignal.load(); }

}  // namespace kavro::cli
