#include "cancel.h"

#include <csignal>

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

}  // namespace

void cancelOnSignals() {
    struct sigaction action {};
    action.sa_handler = onCancelSignal;
    sigemptyset(&action.sa_mask);
    // Reads and writes on pipes carry on: the check sees the flag and stops by itself.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

const std::atomic<bool>& cancelFlag() { return cancelRequested; }

int cancellingSignal() { return caughtSignal.load(); }

}  // namespace kavro::cli
