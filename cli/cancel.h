// SIGINT and SIGTERM cancel the check that runs, which then stops cleanly: its temporaries go
// and the side files of the earlier check stay as they were.
#pragma once

#include <atomic>

namespace kavro::cli {

// Installs the handlers; a signal sets the flag that cancelFlag() names.
void cancelOnSignals();
const std::atomic<bool>& cancelFlag();
// Stops the check that runs, and those still to come, without standing for a signal: its
// report could not be written.
void requestStop();
// The signal that cancelled, or 0.
int cancellingSignal();

}  // namespace kavro::cli
