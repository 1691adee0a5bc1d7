// Standard output that cannot be written: a full disk, a device that takes nothing, a reader
// that has gone. The report is lost, so the check that runs stops as a cancel does and puts
// no side file in place.
#pragma once

#include <atomic>
#include <string>

#include "kavro/check.h"

namespace kavro::cli {

// The status of a process that a SIGPIPE would have ended (128 + 13), which scripts know.
inline constexpr int readerGoneStatus = 141;
inline constexpr int outputFailureStatus = 3;

// A pipe whose reader has gone then fails a write with EPIPE, instead of ending the process
// before it can remove its temporaries.
void ignoreBrokenPipes();

// What stops a check: a cancelling signal, or a failed write of its report.
class CheckStop {
  public:
    // For CheckControl::cancel.
    const std::atomic<bool>* flag() const;
    // Stops the check that runs, and any still to come, without standing for a signal.
    void stop();
};

// The exit status for standard output that failed with `error`. The line "PROGRAM: standard
// output: REASON" goes to `errors` first, unless the reader has gone: a pipeline that stops
// reading wants no complaint.
int statusOfOutputFailure(std::string_view program, int error, const TextSink& errors);

}  // namespace kavro::cli
