#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <random>
#include <system_error>
#include <utility>

#include "kavro/check.h"
#include "kavro/system_files.h"
#include "whole_file_seams.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kavro::files {

namespace fs = std::filesystem;

namespace {

// Another name is tried when one is taken; so many taken names are no chance but a folder
// filled on purpose.
constexpr int nameAttempts = 100;
// The longest name of a folder entry on the usual file systems, in the system's code units.
constexpr std::size_t longestEntryName = 255;

struct NameSource {
    std::mutex mutex;
    std::function<std::string()> seam;
    std::mt19937_64 chance;
    bool seeded = false;
    bool unnamedAllowed = true;
};

NameSource& nameSource() {
    static NameSource source;
    return source;
}

unsigned long processId() {
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long>(getpid());
#endif
}

std::uint64_t seedOf() {
    std::uint64_t seed =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    try {
        std::random_device device;
        seed ^= (std::uint64_t{device()} << 32) ^ device();
    } catch (const std::exception&) {
        // The clock and the process id still differ from one process to the next.
    }
    return seed ^ (std::uint64_t{processId()} << 40);
}

// The process id keeps other processes' names apart; chance keeps them from being foreseen.
std::string uniquePart() {
    NameSource& source = nameSource();
    const std::lock_guard<std::mutex> lock(source.mutex);
    if (source.seam) return source.seam();
    if (!source.seeded) {
        source.chance.seed(seedOf());
        source.seeded = true;
    }
    char text[40];
    std::snprintf(text, sizeof text, "%lu-%016llx", processId(),
                  static_cast<unsigned long long>(source.chance()));
    return text;
}

bool unnamedAllowed() {
    NameSource& source = nameSource();
    const std::lock_guard<std::mutex> lock(source.mutex);
    return source.unnamedAllowed;
}

// TARGET.UNIQUE.incomplete beside the target, the target's name cut where the whole would be
// longer than a folder entry may be.
fs::path temporaryNameFor(const fs::path& target) {
    const fs::path::string_type suffix =
        fs::path("." + uniquePart() + std::string(incompleteSuffix)).native();
    fs::path::string_type entry = target.filename().native();
    if (entry.size() + suffix.size() > longestEntryName) {
        entry.resize(longestEntryName - std::min(suffix.size(), longestEntryName));
    }
    fs::path name = target;
    name.replace_filename(entry + suffix);
    return name;
}

#ifdef _WIN32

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

#else

std::string systemMessage(int error) { return std::generic_category().message(error); }

#endif

}  // namespace

namespace seams {

void setTemporaryNameSource(std::function<std::string()> next) {
    NameSource& source = nameSource();
    const std::lock_guard<std::mutex> lock(source.mutex);
    source.seam = std::move(next);
}

void setUnnamedTemporaries(bool allowed) {
    NameSource& source = nameSource();
    const std::lock_guard<std::mutex> lock(source.mutex);
    source.unnamedAllowed = allowed;
}

}  // namespace seams

WholeFile::WholeFile(fs::path target) : target_(std::move(target)) {}

WholeFile::~WholeFile() {
    if (!committed_) discard();
}

// The first failure is the one reported; what fails after it follows from it.
bool WholeFile::fail(Step step, unsigned long error) {
    if (failedAt_ != Step::None) return false;
    failedAt_ = step;
#ifdef _WIN32
    failure_ = systemMessage(static_cast<DWORD>(error));
#else
    failure_ = systemMessage(static_cast<int>(error));
#endif
    return false;
}

#ifdef _WIN32

bool WholeFile::create() {
    if (open_ || committed_) return false;
    return openNamed();
}

// CREATE_NEW fails on any entry of that name, and a reparse point there is not followed.
bool WholeFile::openNamed() {
    for (int attempt = 0; attempt < nameAttempts; ++attempt) {
        const fs::path name = temporaryNameFor(target_);
        const HANDLE handle =
            CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            handle_ = handle;
            temporary_ = name;
            open_ = true;
            return true;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            return fail(Step::Create, error);
        }
    }
    return fail(Step::Create, ERROR_FILE_EXISTS);
}

bool WholeFile::write(std::string_view bytes) {
    if (!open_ || failed()) return false;
    while (!bytes.empty()) {
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(static_cast<HANDLE>(handle_), bytes.data(), want, &written, nullptr)) {
            return fail(Step::Write, GetLastError());
        }
        if (written == 0) return fail(Step::Write, ERROR_DISK_FULL);
        bytes.remove_prefix(written);
    }
    return true;
}

void WholeFile::closeQuietly() {
    if (open_) CloseHandle(static_cast<HANDLE>(handle_));
    open_ = false;
}

// The handle is closed first: a file open without shared deletion cannot be moved.
bool WholeFile::commit() {
    if (!open_ || failed()) {
        discard();
        return false;
    }
    open_ = false;
    if (!CloseHandle(static_cast<HANDLE>(handle_))) {
        fail(Step::Finish, GetLastError());
    } else if (!MoveFileExW(temporary_.c_str(), target_.c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        fail(Step::Place, GetLastError());
    } else {
        committed_ = true;
        temporary_.clear();
        return true;
    }
    discard();
    return false;
}

void WholeFile::discard() {
    closeQuietly();
    if (!temporary_.empty()) DeleteFileW(temporary_.c_str());
    temporary_.clear();
}

#else

bool WholeFile::create() {
    if (open_ || committed_) return false;
#if defined(__linux__)
    if (unnamedAllowed() && openUnnamed()) return true;
#endif
    return openNamed();
}

// O_EXCL fails on any entry of that name, a link or a dangling one among them.
bool WholeFile::openNamed() {
    for (int attempt = 0; attempt < nameAttempts; ++attempt) {
        const fs::path name = temporaryNameFor(target_);
        const int descriptor =
            ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (descriptor >= 0) {
            descriptor_ = descriptor;
            temporary_ = name;
            open_ = true;
            return true;
        }
        const int error = errno;
        if (error != EEXIST) return fail(Step::Create, static_cast<unsigned long>(error));
    }
    return fail(Step::Create, EEXIST);
}

bool WholeFile::write(std::string_view bytes) {
    if (!open_ || failed()) return false;
    while (!bytes.empty()) {
        const ssize_t written =
            ::write(descriptor_, bytes.data(), std::min<std::size_t>(bytes.size(), 1u << 30));
        if (written < 0) {
            const int error = errno;
            if (error == EINTR) continue;
            return fail(Step::Write, static_cast<unsigned long>(error));
        }
        if (written == 0) return fail(Step::Write, ENOSPC);
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

void WholeFile::closeQuietly() {
    if (open_) ::close(descriptor_);
    open_ = false;
}

bool WholeFile::commit() {
    if (!open_ || failed()) {
        discard();
        return false;
    }
#if defined(__linux__)
    if (temporary_.empty() && !nameUnnamed()) {
        discard();
        return false;
    }
#endif
    open_ = false;
    if (::close(descriptor_) != 0) {
        fail(Step::Finish, static_cast<unsigned long>(errno));
    } else if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        fail(Step::Place, static_cast<unsigned long>(errno));
    } else {
        committed_ = true;
        temporary_.clear();
        return true;
    }
    discard();
    return false;
}

void WholeFile::discard() {
    closeQuietly();
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

#endif

#if defined(__linux__)

// A file of the folder without a name: when the process dies before it is linked, the system
// reclaims it. File systems without such files refuse the flag, and a named one is made.
bool WholeFile::openUnnamed() {
    const fs::path folder = target_.has_parent_path() ? target_.parent_path() : fs::path(".");
    const int descriptor = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (descriptor < 0) return false;
    descriptor_ = descriptor;
    open_ = true;
    return true;
}

namespace {

// Links the file at `name`: 0, or the error number of the failing call. linkat with
// AT_EMPTY_PATH needs a privilege; through /proc it does not, and that is tried first.
int linkUnnamed(int descriptor, const fs::path& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    const int error = errno;
    // Without /proc, the privileged way may still be open.
    if (error != ENOENT) return error;
    return ::linkat(descriptor, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0 ? 0 : error;
}

}  // namespace

// Gives the whole file its name for the rename into place; linkat never replaces an entry.
bool WholeFile::nameUnnamed() {
    for (int attempt = 0; attempt < nameAttempts; ++attempt) {
        const fs::path name = temporaryNameFor(target_);
        const int error = linkUnnamed(descriptor_, name);
        if (error == 0) {
            temporary_ = name;
            return true;
        }
        if (error != EEXIST) return fail(Step::Place, static_cast<unsigned long>(error));
    }
    return fail(Step::Place, EEXIST);
}

#endif

}  // namespace kavro::files
