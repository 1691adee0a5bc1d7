#include "console.h"

#include "kavro/check.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// shellapi.h after windows.h, which it needs.
#include <shellapi.h>
#else
#include <unistd.h>
#endif

namespace kavro::cli {

#ifdef _WIN32

namespace {

HANDLE handleOf(std::FILE* stream) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
}

std::wstring wideOf(std::string_view utf8) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring wide(std::size_t(size > 0 ? size : 0), L'\0');
    if (size > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), size);
    return wide;
}

std::string utf8Of(const wchar_t* wide) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    std::string text(std::size_t(size > 1 ? size - 1 : 0), '\0');
    if (size > 1) WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), size, nullptr, nullptr);
    return text;
}

void writeToConsole(HANDLE console, std::string_view line) {
    const std::wstring wide = wideOf(displayText(line));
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
    if (!console_) {
        std::fwrite(bytes.data(), 1, bytes.size(), stream_);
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
    if (console_ && !pendingLine_.empty()) {
        writeToConsole(handleOf(stream_), pendingLine_);
        pendingLine_.clear();
    }
    std::fflush(stream_);
}

std::vector<std::string> argumentsOf(int, char**) {
    // The 8-bit arguments went through the ANSI code page; the wide ones hold every name.
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; wide != nullptr && i < count; ++i) arguments.push_back(utf8Of(wide[i]));
    LocalFree(wide);
    return arguments;
}

#else

void useBinaryStreams() {}

bool isTerminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

ConsoleStream::ConsoleStream(std::FILE* stream) : stream_(stream), console_(false) {}

void ConsoleStream::write(std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stream_);
}

void ConsoleStream::flush() { std::fflush(stream_); }

std::vector<std::string> argumentsOf(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

#endif

}  // namespace kavro::cli
