#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <utility>

#include "kavro/check.h"
#include "kavro/system_files.h"
#include "whole_file_seams.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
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

#if defined(__linux__)
bool unnamedAllowed() {
    NameSource& source = nameSource();
    const std::lock_guard<std::mutex> lock(source.mutex);
    return source.unnamedAllowed;
}
#endif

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

using EntryName = fs::path::string_type;
constexpr std::size_t chanceDigits = 16;

template <typename Unit>
bool isDigit(Unit c) {
    return c >= '0' && c <= '9';
}

template <typename Unit>
bool isHexDigit(Unit c) {
    return isDigit(c) || (c >= 'a' && c <= 'f');
}

// Where CHANCE begins in PID-CHANCE.incomplete at the end of `entry`, or npos.
std::size_t chanceIn(const EntryName& entry) {
    const EntryName suffix = fs::path(std::string(incompleteSuffix)).native();
    if (entry.size() < suffix.size() + chanceDigits + 3) return EntryName::npos;
    if (entry.compare(entry.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return EntryName::npos;
    }
    const std::size_t chance = entry.size() - suffix.size() - chanceDigits;
    for (std::size_t i = chance; i < chance + chanceDigits; ++i) {
        if (!isHexDigit(entry[i])) return EntryName::npos;
    }
    return entry[chance - 1] == '-' ? chance : EntryName::npos;
}

// The PID of .PID- before `chance`, and where its dot stands.
std::optional<unsigned long> idBefore(const EntryName& entry, std::size_t chance,
                                      std::size_t& dot) {
    std::size_t begin = chance - 1;
    while (begin > 0 && isDigit(entry[begin - 1])) --begin;
    const std::size_t digits = chance - 1 - begin;
    if (digits == 0 || digits > 10 || begin == 0 || entry[begin - 1] != '.') return std::nullopt;
    std::uint64_t id = 0;
    for (std::size_t i = begin; i + 1 < chance; ++i) id = id * 10 + std::uint64_t(entry[i] - '0');
    if (id > std::numeric_limits<unsigned long>::max()) return std::nullopt;
    dot = begin - 1;
    return static_cast<unsigned long>(id);
}

// The process id in `entry` when temporaryNameFor gave that name for a target named
// `targetEntry`: TARGET.PID-CHANCE.incomplete, TARGET perhaps cut.
std::optional<unsigned long> ownerOf(const EntryName& entry, const EntryName& targetEntry) {
    const std::size_t chance = chanceIn(entry);
    if (chance == EntryName::npos) return std::nullopt;
    std::size_t dot = 0;
    const std::optional<unsigned long> id = idBefore(entry, chance, dot);
    if (!id || targetEntry.compare(0, dot, entry, 0, dot) != 0) return std::nullopt;
    const bool cut = entry.size() == longestEntryName && dot < targetEntry.size();
    return dot == targetEntry.size() || cut ? id : std::nullopt;
}

bool processRuns(unsigned long id);
bool removeEntry(const fs::path& path);

// A temporary that was given its name just before the rename into place stays behind when its
// process is killed in between. The next writer of the same target removes those of processes
// that no longer run.
void removeOrphans(const fs::path& target) {
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const EntryName targetEntry = target.filename().native();
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::optional<unsigned long> owner =
            ownerOf(it->path().filename().native(), targetEntry);
        if (owner && *owner != processId() && !processRuns(*owner)) removeEntry(it->path());
    }
}

#ifdef _WIN32

bool processRuns(unsigned long id) {
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
    if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

// A folder of that name is not removed.
bool removeEntry(const fs::path& path) { return DeleteFileW(path.c_str()) != 0; }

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

bool processRuns(unsigned long id) {
    return ::kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
}

// A folder of that name is not removed.
bool removeEntry(const fs::path& path) { return ::unlink(path.c_str()) == 0; }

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
    removeOrphans(target_);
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

#if defined(__linux__)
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
#endif

bool WholeFile::create() {
    if (open_ || committed_) return false;
    removeOrphans(target_);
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
    if (temporary_.empty() && linkUnnamed(descriptor_, target_) == 0) return finishLinked();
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

// Where no file had the name, the whole file was linked straight at it: nothing with a name
// was left in between for a killed process to leave behind.
bool WholeFile::finishLinked() {
    open_ = false;
    if (::close(descriptor_) != 0) {
        fail(Step::Finish, static_cast<unsigned long>(errno));
        ::unlink(target_.c_str());
        return false;
    }
    committed_ = true;
    return true;
}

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
