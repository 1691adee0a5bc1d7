#include "output_failure.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include "cancel.h"

namespace kavro::cli {

void ignoreBrokenPipes() {
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

const std::atomic<bool>* CheckStop::flag() const { return &cancelFlag(); }

// The check watches one flag, the one that signals set; a failed write sets it too.
void CheckStop::stop() { requestStop(); }

int statusOfOutputFailure(std::string_view program, int error, const TextSink& errors) {
    if (error == EPIPE) return readerGoneStatus;
    errors(std::string(program) + ": standard output: " + std::strerror(error) + "\n");
    return outputFailureStatus;
}

}  // namespace kavro::cli
