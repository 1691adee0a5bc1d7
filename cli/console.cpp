#include "console.h"

#include <cerrno>

#include "kavro/check.h"
#include "kavro/system_files.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace kavro::cli {

#ifdef _WIN32

namespace {

// The C runtime calls a pipe whose reader has gone an invalid argument; the system's own
// error tells it apart.
int writeError() {
    if (_doserrno == ERROR_NO_DATA || _doserrno == ERROR_BROKEN_PIPE) return EPIPE;
    return errno;
}

HANDLE handleOf(std::FILE* stream) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
}

void writeToConsole(HANDLE console, std::string_view line) {
    const std::wstring wide = files::wideOf(displayText(line));
    DWORD written = 0;
    WriteConsoleW(console, wide.data(), DWORD(wide.size()), &written, nullptr);
}

}  // namespace

void useBinaryStreams() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

bool isTerminal(std::FILE* stream) {
    DWORD mode = 0;
    return GetConsoleMode(handleOf(stream), &mode) != 0;
}

ConsoleStream::ConsoleStream(std::FILE* stream) : stream_(stream), console_(isTerminal(stream)) {}

// Whole lines, so that a character is never cut between two pieces of the report.
void ConsoleStream::write(std::string_view bytes) {
    if (failure_ != 0) return;
    errno = 0;
    if (!console_) {
        noteFailure(std::fwrite(bytes.data(), 1, bytes.size(), stream_) != bytes.size());
        return;
    }
    std::fflush(stream_);
    for (std::size_t end; (end = bytes.find('\n')) != std::string_view::npos;) {
        pendingLine_.append(bytes.substr(0, end + 1));
        writeToConsole(handleOf(stream_), pendingLine_);
        pendingLine_.clear();
        bytes.remove_prefix(end + 1);
    }
    pendingLine_.append(bytes);
}

void ConsoleStream::flush() {
    if (failure_ != 0) return;
    errno = 0;
    if (console_ && !pendingLine_.empty()) {
        writeToConsole(handleOf(stream_), pendingLine_);
        pendingLine_.clear();
    }
    noteFailure(std::fflush(stream_) != 0);
}

#else

namespace {

int writeError() { return errno; }

}  // namespace

void useBinaryStreams() {}

bool isTerminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

ConsoleStream::ConsoleStream(std::FILE* stream) : stream_(stream), console_(false) {}

void ConsoleStream::write(std::string_view bytes) {
    if (failure_ != 0) return;
    errno = 0;
    noteFailure(std::fwrite(bytes.data(), 1, bytes.size(), stream_) != bytes.size());
}

void ConsoleStream::flush() {
    if (failure_ != 0) return;
    errno = 0;
    noteFailure(std::fflush(stream_) != 0);
}

#endif

void ConsoleStream::close() {
    flush();
    errno = 0;
    const bool closed = std::fclose(stream_) == 0;
    if (failure_ == 0) noteFailure(!closed);
}

// Read at once: errno is the failed call's, and a stream without one still counts as failed.
void ConsoleStream::noteFailure(bool failed) {
    if (failed) failure_ = writeError() != 0 ? writeError() : EIO;
}

}  // namespace kavro::cli
