// SIGINT and SIGTERM cancel the check that runs, which then stops cleanly: its temporaries go
// and the side files of the earlier check stay as they were.
#pragma once

#include <atomic>

namespace kavro::cli {

// Installs the handlers; a signal sets the flag that cancelFlag() names.
void cancelOnSignals();
const std::atomic<bool>& cancelFlag();
// The signal that cancelled, or 0.
int cancellingSignal();

}  // namespace kavro::cli
