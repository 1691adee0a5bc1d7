#include "kavro/system_files.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace kavro::files {

namespace fs = std::filesystem;

#ifdef _WIN32

namespace {

std::string utf8Of(const wchar_t* text, int length) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string result(std::size_t(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text, length, result.data(), size, nullptr, nullptr);
    return result;
}

std::string systemMessage(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0 || text == nullptr) return "error " + std::to_string(error);
    std::string message = utf8Of(text, int(length));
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

#endif

}  // namespace kavro::files
