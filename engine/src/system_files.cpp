#include "kavro/system_files.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>
#else
#include <sys/stat.h>
#endif

namespace kavro::files {

namespace fs = std::filesystem;

#ifdef _WIN32

namespace {

std::string systemMessage(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0 || text == nullptr) return "error " + std::to_string(error);
    std::string message = utf8Of(std::wstring_view(text, length));
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
        message.pop_back();
    }
    return message;
}

// A stdio stream over the handle, which the stream then owns.
std::FILE* streamOf(HANDLE handle, int flags, const char* mode) {
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
    if (descriptor == -1) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* stream = _fdopen(descriptor, mode);
    if (stream == nullptr) _close(descriptor);
    return stream;
}

}  // namespace

std::FILE* openForReading(const fs::path& path, std::string* reason) {
    // Spreadsheet programs keep a file open while it is shown; reading it must still work.
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        if (reason != nullptr) *reason = systemMessage(GetLastError());
        return nullptr;
    }
    std::FILE* stream = streamOf(handle, _O_RDONLY, "rb");
    if (stream == nullptr && reason != nullptr) *reason = std::strerror(errno);
    return stream;
}

std::FILE* createNew(const fs::path& path) {
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    return streamOf(handle, _O_WRONLY, "wb");
}

std::FILE* openForWriting(const fs::path& path) {
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return streamOf(handle, _O_WRONLY, "wb");
}

std::string lastErrorText() { return systemMessage(GetLastError()); }

bool replace(const fs::path& from, const fs::path& to) {
    return MoveFileExW(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool remove(const fs::path& path) { return DeleteFileW(path.c_str()) != 0; }

bool replaceable(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    if (!fs::exists(status)) return true;
    if (fs::is_directory(status)) return false;
    // A program that opened the file without sharing its deletion keeps it from being replaced.
    const HANDLE handle =
        CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    CloseHandle(handle);
    return true;
}

std::string pathText(const fs::path& path) { return path.u8string(); }

std::string utf8Of(std::wstring_view wide) {
    const int length = int(wide.size());
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    std::string utf8(std::size_t(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, utf8.data(), size, nullptr, nullptr);
    return utf8;
}

std::wstring wideOf(std::string_view utf8) {
    const int length = int(utf8.size());
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
    std::wstring wide(std::size_t(size > 0 ? size : 0), L'\0');
    if (size > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), size);
    return wide;
}

std::vector<std::string> programArguments(int, char**) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; wide != nullptr && i < count; ++i) arguments.push_back(utf8Of(wide[i]));
    LocalFree(wide);
    return arguments;
}

fs::path pathFromText(std::string_view text) { return fs::u8path(text.begin(), text.end()); }

#else

std::FILE* openForReading(const fs::path& path, std::string* reason) {
    std::error_code error;
    // fopen would open a folder and fail only at the first read.
    if (fs::is_directory(path, error)) {
        if (reason != nullptr) *reason = std::strerror(EISDIR);
        return nullptr;
    }
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (stream == nullptr && reason != nullptr) *reason = std::strerror(errno);
    return stream;
}

std::FILE* createNew(const fs::path& path) { return std::fopen(path.c_str(), "wbx"); }

std::FILE* openForWriting(const fs::path& path) { return std::fopen(path.c_str(), "wb"); }

std::string lastErrorText() { return std::strerror(errno); }

bool replace(const fs::path& from, const fs::path& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool remove(const fs::path& path) { return std::remove(path.c_str()) == 0; }

bool replaceable(const fs::path& path) {
    std::error_code error;
    return !fs::is_directory(fs::symlink_status(path, error));
}

std::string pathText(const fs::path& path) { return path.string(); }

fs::path pathFromText(std::string_view text) { return fs::path(std::string(text)); }

std::vector<std::string> programArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

#endif

std::optional<FileVersion> versionOf(const fs::path& path) {
#if defined(__linux__)
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return std::nullopt;
    const std::int64_t nanoseconds =
        std::int64_t(status.st_mtim.tv_sec) * 1000000000 + std::int64_t(status.st_mtim.tv_nsec);
    return FileVersion{std::uint64_t(status.st_size), nanoseconds, std::uint64_t(status.st_dev),
                       std::uint64_t(status.st_ino)};
#else
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    if (error) return std::nullopt;
    const fs::file_time_type modified = fs::last_write_time(path, error);
    if (error) return std::nullopt;
    return FileVersion{std::uint64_t(size), std::int64_t(modified.time_since_epoch().count())};
#endif
}

}  // namespace kavro::files
