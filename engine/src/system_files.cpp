/*
 * Puts the operating system's file calls behind one set of functions, with a Windows body and a
 * POSIX one chosen at build time. The calls on raw files and names return a SystemError, 0 for
 * success, and first ask a hook that tests can arm to make a create, link, write, close, rename or
 * remove fail. A file is created either exclusively under its name or, where O_TMPFILE exists and
 * /proc is mounted, without a name that nameFile later links into place. On Windows the unnamed
 * route always reports itself unsupported. Error texts, UTF-8 paths and arguments, and a file's
 * version by size and modification time are also given here.
 */
#include "kavro/system_files.h"

#include <algorithm>
#include <atomic>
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
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <vector>
#endif

namespace kavro::files {

namespace fs = std::filesystem;

namespace {

// Read by every injected-fault check; the release store in setFaultHook pairs with the acquire
// load, so a thread that sees the new hook also sees what was written before it was armed.
std::atomic<testing::FaultHook> faultHook{nullptr};

// The error a test has armed for this call, or 0.
SystemError injectedFault(Operation operation) {
    const testing::FaultHook hook = faultHook.load(std::memory_order_acquire);
    return hook == nullptr ? 0 : hook(operation);
}

}  // namespace

void testing::setFaultHook(FaultHook hook) { faultHook.store(hook, std::memory_order_release); }

#ifdef _WIN32

namespace {

// FormatMessageW allocates the text itself, which LocalFree releases; the system's trailing line
// break is cut so the words fit inside a sentence. When no text is found the number is given
// instead, as "error 5".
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
    // Once _open_osfhandle succeeds, the descriptor owns the handle and _close releases both;
    // before that the handle is closed here, so no caller closes it on any path. An invalid handle
    // passes straight through as null, which lets createNew and openForWriting hand over
    // CreateFileW's result unchecked.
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
    // FILE_SHARE_READ lets others read the file while it is written but neither write nor delete
    // it; CREATE_NEW fails where the name exists.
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

std::string errorText(SystemError error) { return systemMessage(DWORD(error)); }
SystemError nameTooLong() { return ERROR_FILENAME_EXCED_RANGE; }
// What Windows itself gives for a folder in the way of a file.
SystemError isAFolder() { return ERROR_ACCESS_DENIED; }

namespace {

SystemError failure() {
    // A zero code would read as success to callers, for whom 0 means no error, so a failing call
    // that left none is reported as ERROR_GEN_FAILURE.
    const DWORD error = GetLastError();
    return error == 0 ? SystemError(ERROR_GEN_FAILURE) : SystemError(error);
}

}  // namespace

SystemError createExclusive(const fs::path& path, RawFile& file) {
    if (const SystemError fault = injectedFault(Operation::Create)) return fault;
    // CREATE_NEW fails on any name that exists, a link's included.
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return failure();
    file = handle;
    return 0;
}

// Every request gives ERROR_NOT_SUPPORTED, the one code unnamedUnsupported below recognises.
SystemError createUnnamed(const fs::path&, RawFile&) { return ERROR_NOT_SUPPORTED; }
bool unnamedUnsupported(SystemError error) { return error == ERROR_NOT_SUPPORTED; }
SystemError nameFile(RawFile, const fs::path&) { return ERROR_NOT_SUPPORTED; }

SystemError writePieces(RawFile file, const std::string_view* pieces, std::size_t count) {
    if (const SystemError fault = injectedFault(Operation::Write)) return fault;
    for (std::size_t i = 0; i < count; ++i) {
        const char* bytes = pieces[i].data();
        std::size_t left = pieces[i].size();
        while (left > 0) {
            // WriteFile takes a 32-bit count, so a piece goes in chunks of at most 1u << 30 bytes:
            // a piece of three times that takes at least three calls, and a short write carries on
            // from the first unwritten byte.
            const DWORD chunk = DWORD(std::min<std::size_t>(left, 1u << 30));
            DWORD written = 0;
            if (!WriteFile(file, bytes, chunk, &written, nullptr)) return failure();
            bytes += written;
            left -= written;
        }
    }
    return 0;
}

SystemError closeFile(RawFile file) {
    // The fault is read first but the handle is closed regardless, so an injected close failure
    // still releases it; a real failure takes precedence over the injected one.
    const SystemError fault = injectedFault(Operation::Close);
    if (!CloseHandle(file)) return failure();
    return fault;
}

SystemError rename(const fs::path& from, const fs::path& to) {
    if (const SystemError fault = injectedFault(Operation::Rename)) return fault;
    // MOVEFILE_REPLACE_EXISTING replaces an existing target, as rename does on POSIX systems.
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : failure();
}

SystemError removeFile(const fs::path& path) {
    if (const SystemError fault = injectedFault(Operation::Remove)) return fault;
    return DeleteFileW(path.c_str()) ? 0 : failure();
}

SystemError whyNotReplaceable(const fs::path& path) {
    std::error_code error;
    // symlink_status judges a link itself, not what it points to; if the status cannot be read it
    // counts as absent and the name as free.
    const fs::file_status status = fs::symlink_status(path, error);
    if (!fs::exists(status)) return 0;
    if (fs::is_directory(status)) return isAFolder();
    // A program that opened the file without sharing its deletion keeps it from being replaced.
    const HANDLE handle =
        CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    // Opening for DELETE fails when a program holds the file without FILE_SHARE_DELETE;
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link rather than its target.
    if (handle == INVALID_HANDLE_VALUE) return failure();
    CloseHandle(handle);
    return 0;
}

std::uint64_t processId() { return GetCurrentProcessId(); }

bool replace(const fs::path& from, const fs::path& to) {
    // MOVEFILE_WRITE_THROUGH returns only once the move has been flushed to disk.
    return MoveFileExW(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool remove(const fs::path& path) { return DeleteFileW(path.c_str()) != 0; }

std::string pathText(const fs::path& path) { return path.u8string(); }

std::string utf8Of(std::wstring_view wide) {
    const int length = int(wide.size());
    // The first call measures, the second converts into a string of that size; a failed or empty
    // conversion gives an empty string.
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
    // argc and argv are ignored: the UTF-16 command line keeps characters that the narrow argv may
    // lose. Index 0, the program, is skipped.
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

std::string errorText(SystemError error) { return std::strerror(error); }
SystemError nameTooLong() { return ENAMETOOLONG; }
SystemError isAFolder() { return EISDIR; }

SystemError createExclusive(const fs::path& path, RawFile& file) {
    if (const SystemError fault = injectedFault(Operation::Create)) return fault;
    // O_EXCL fails on any name that exists, a link's included.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    file = fd;
    return 0;
}

SystemError createUnnamed(const fs::path& folder, RawFile& file) {
#ifdef O_TMPFILE
    // nameFile() needs /proc, which a chroot may lack.
    static const bool procMounted = ::access("/proc/self/fd", X_OK) == 0;
    if (!procMounted) return EOPNOTSUPP;
    // The fault is asked only after the /proc check, so where /proc is missing a test cannot
    // inject one here.
    if (const SystemError fault = injectedFault(Operation::Create)) return fault;
    const fs::path where = folder.empty() ? fs::path(".") : folder;
    // O_TMPFILE makes a file with no name in the folder's filesystem; it disappears on close
    // unless nameFile gives it one.
    const int fd = ::open(where.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    file = fd;
    return 0;
#else
    (void)folder;
    (void)file;
    return EOPNOTSUPP;
#endif
}

// Older kernels take O_TMPFILE for a folder opened to write (EISDIR) or an unknown flag.
bool unnamedUnsupported(SystemError error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

SystemError nameFile(RawFile file, const fs::path& path) {
    if (const SystemError fault = injectedFault(Operation::Link)) return fault;
    // Through /proc, which needs no privilege, unlike AT_EMPTY_PATH.
    const std::string self = "/proc/self/fd/" + std::to_string(file);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    return errno;
}

namespace {

// Writes every byte of the pieces, also when the system takes fewer at a time.
SystemError writeAllPieces(int fd, std::vector<iovec>& pieces) {
    iovec* piece = pieces.data();
    iovec* const end = piece + pieces.size();
    while (piece != end) {
        // writev may take fewer bytes than asked; an interrupted call is retried as it stands.
        const ssize_t written = ::writev(fd, piece, int(end - piece));
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        auto left = std::size_t(written);
        while (piece != end && left >= piece->iov_len) left -= (piece++)->iov_len;
        if (piece != end) {
            piece->iov_base = static_cast<char*>(piece->iov_base) + left;
            piece->iov_len -= left;
        }
    }
    return 0;
}

}  // namespace

// Many pieces at a time in one call: each call costs the system more than a copy of a short
// piece.
SystemError writePieces(RawFile file, const std::string_view* pieces, std::size_t count) {
    if (const SystemError fault = injectedFault(Operation::Write)) return fault;
    std::vector<iovec> batch;
    // writev takes at most IOV_MAX pieces a call, so the pieces go in batches: with IOV_MAX at
    // 1024, 2500 pieces go as 1024, 1024 and 452.
    batch.reserve(std::min<std::size_t>(count, IOV_MAX));
    for (std::size_t next = 0; next < count;) {
        batch.clear();
        for (; next < count && batch.size() < IOV_MAX; ++next) {
            batch.push_back({const_cast<char*>(pieces[next].data()), pieces[next].size()});
        }
        if (const SystemError error = writeAllPieces(file, batch)) return error;
    }
    return 0;
}

SystemError closeFile(RawFile file) {
    // As on Windows, the fault is read first but the descriptor is closed regardless.
    const SystemError fault = injectedFault(Operation::Close);
    // The descriptor is gone after close, also when it reports an error.
    if (::close(file) != 0) return errno;
    return fault;
}

SystemError rename(const fs::path& from, const fs::path& to) {
    if (const SystemError fault = injectedFault(Operation::Rename)) return fault;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

SystemError removeFile(const fs::path& path) {
    if (const SystemError fault = injectedFault(Operation::Remove)) return fault;
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

SystemError whyNotReplaceable(const fs::path& path) {
    std::error_code error;
    // Only a folder in the way is reported: here an open file does not keep a rename from
    // replacing it.
    return fs::is_directory(fs::symlink_status(path, error)) ? isAFolder() : 0;
}

std::uint64_t processId() { return std::uint64_t(::getpid()); }

bool replace(const fs::path& from, const fs::path& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool remove(const fs::path& path) { return std::remove(path.c_str()) == 0; }

std::string pathText(const fs::path& path) { return path.string(); }

fs::path pathFromText(std::string_view text) { return fs::path(std::string(text)); }

std::vector<std::string> programArguments(int argc, char** argv) {
    // argv[0], the program, is left out; with argc of 1 the list is empty.
    return std::vector<std::string>(argv + 1, argv + argc);
}

#endif

std::optional<FileVersion> versionOf(const fs::path& path) {
#if defined(__linux__)
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return std::nullopt;
    // Modification time in nanoseconds: 5 s and 250 ns give 5000000250.
    const std::int64_t nanoseconds =
        std::int64_t(status.st_mtim.tv_sec) * 1000000000 + std::int64_t(status.st_mtim.tv_nsec);
    // Device and inode tell apart a different file that happens to share size and time.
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

bool seekTo(std::FILE* file, std::uint64_t offset) {
#ifdef _WIN32
    // A 64-bit offset: fseek takes a long, which is 32 bits on Windows.
    return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
#else
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

}  // namespace kavro::files
