// Files as the running system has them, for the engine and every face: paths of any name
// (wide on Windows), input that other programs may hold open, and a finished file put in
// place over an earlier one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavro::files {

// Opens a file to read its bytes. On failure returns null and, when `reason` is given, puts
// the system's own words for the cause there (without a final line break).
std::FILE* openForReading(const std::filesystem::path& path, std::string* reason = nullptr);
// Moves to byte `offset` of a file opened by the calls here, past 2 GiB too.
bool seekTo(std::FILE* file, std::uint64_t offset);
// Creates the file, or empties the one there, to write bytes.
std::FILE* openForWriting(const std::filesystem::path& path);
// Creates a file that does not exist yet, to write bytes; never writes through a link.
std::FILE* createNew(const std::filesystem::path& path);
// Puts `from` in the place of `to`, replacing a file of that name; false when it could not.
bool replace(const std::filesystem::path& from, const std::filesystem::path& to);
bool remove(const std::filesystem::path& path);

// The system's words for why the last of these calls failed, without a final line break.
std::string lastErrorText();

// ---- Files written as one set -------------------------------------------------------------
// Every call below returns the system's error of the call that failed (errno on POSIX
// systems, GetLastError() on Windows), taken at the point of failure, or 0 on success.
using SystemError = int;
// The system's words for the error, without a final line break.
std::string errorText(SystemError error);
// The error of a name longer than a folder entry can be, and of a folder in a file's place.
SystemError nameTooLong();
SystemError isAFolder();

#ifdef _WIN32
using RawFile = void*;  // a HANDLE
#else
using RawFile = int;  // a descriptor
#endif

// Creates a file that does not exist yet, to write raw bytes; never opens one through a link.
SystemError createExclusive(const std::filesystem::path& path, RawFile& file);
// Where the system can (Linux), creates a file without a name in the folder, to write raw
// bytes: a process killed meanwhile leaves nothing of it. nameFile() gives it a name.
SystemError createUnnamed(const std::filesystem::path& folder, RawFile& file);
// Whether createUnnamed() failed only because the system or its file system has no such files.
bool unnamedUnsupported(SystemError error);
// Gives a file made by createUnnamed() the name `path`, which must not exist yet.
SystemError nameFile(RawFile file, const std::filesystem::path& path);
// Writes every byte of the pieces, in order.
SystemError writePieces(RawFile file, const std::string_view* pieces, std::size_t count);
SystemError closeFile(RawFile file);
// Gives `from` the name `to`, replacing a file of that name.
SystemError rename(const std::filesystem::path& from, const std::filesystem::path& to);
// Removes a file (never a folder).
SystemError removeFile(const std::filesystem::path& path);
// 0 when a file could be put in the place of `path` now: nothing is there, or a file that no
// other program holds open against it (Windows) and that is no folder.
SystemError whyNotReplaceable(const std::filesystem::path& path);
// A number that no other running process has.
std::uint64_t processId();

// The calls above, for tests that make them fail as a broken disk would.
enum class Operation { Create, Write, Close, Rename, Remove, Link };
namespace testing {
// Called before every one of the calls above; a result other than 0 makes the call fail with
// that error without reaching the system. It may also end the process, as a kill would.
using FaultHook = SystemError (*)(Operation operation);
void setFaultHook(FaultHook hook);
}  // namespace testing

// What tells one version of a file from the next: its size, modification time and, where the
// system gives them, device and inode (a file put in its place under the same name differs).
struct FileVersion {
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    bool operator==(const FileVersion& other) const {
        return size == other.size && modified == other.modified && device == other.device &&
               inode == other.inode;
    }
};
// None when the file is not there (or cannot be looked at).
std::optional<FileVersion> versionOf(const std::filesystem::path& path);

// The path as a report names it: its bytes on POSIX systems, UTF-8 on Windows.
std::string pathText(const std::filesystem::path& path);
// The path that pathText() names, also for a name typed or passed as such text.
std::filesystem::path pathFromText(std::string_view text);

// The program's arguments after its name: UTF-8 read from the wide command line on Windows,
// where the 8-bit ones have been through the ANSI code page; their bytes elsewhere.
std::vector<std::string> programArguments(int argc, char** argv);

#ifdef _WIN32
// Between UTF-8 and the UTF-16 of the wide Windows API.
std::string utf8Of(std::wstring_view wide);
std::wstring wideOf(std::string_view utf8);
#endif

// A lock held on an empty file of its own, against every other holder of it in this process or
// any other. It is tried once and never waited for. The system lets go of it when the process
// ends, however it ends; a holder that lets go removes the file.
class FileLock {
  public:
    enum class State {
        Held,
        Busy,         // another holder has it
        Unavailable,  // no lock file can be made there: a read-only folder, or a file or folder
                      // of that name that is not a lock file
    };

    explicit FileLock(std::filesystem::path lockFile);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    State state() const { return state_; }

  private:
    State take();

    std::filesystem::path path_;
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int descriptor_ = -1;
#endif
    State state_;
};

}  // namespace kavro::files

// ---- One file written whole ------------------------------------------------------------------

namespace kavro::files {

// A file written whole or not at all. Its bytes go to a temporary beside the target that this
// process alone created, under a name no other process can take and never through a link found
// at that name; once whole it is renamed into the target's place, replacing what was there. On
// Linux the temporary has no name until then, so that a process killed while writing leaves
// none behind. After any failure the target is as it was, the temporary is gone, and failure()
// gives the system's words for the cause as the failing call gave them.
//
// write() may be called on another thread than the rest, when the caller orders the calls
// (a mutex or a join between them): the cause of a failure is kept in the object, not taken
// from the thread's error number later.
class WholeFile {
  public:
    // Where a failure happened.
    enum class Step { None, Create, Write, Finish, Place };

    explicit WholeFile(std::filesystem::path target);
    // Removes the temporary unless it was put in place.
    ~WholeFile();
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;

    // Creates the temporary.
    bool create();
    // Appends every byte; false once anything has failed.
    bool write(std::string_view bytes);
    // Puts the file in the target's place. False when it could not, or when anything failed
    // before; the temporary is gone either way.
    bool commit();
    // Gives the file up: the temporary goes, the target stays as it was.
    void discard();

    bool failed() const { return failedAt_ != Step::None; }
    Step failedAt() const { return failedAt_; }
    const std::string& failure() const { return failure_; }
    const std::filesystem::path& target() const { return target_; }

  private:
    bool openNamed();
    bool fail(Step step, unsigned long error);
    void closeQuietly();
#if defined(__linux__)
    bool openUnnamed();
    bool nameUnnamed();
    bool finishLinked();
#endif

    std::filesystem::path target_;
    std::filesystem::path temporary_;  // empty while the temporary has no name
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int descriptor_ = -1;
#endif
    bool open_ = false;
    bool committed_ = false;
    Step failedAt_ = Step::None;
    std::string failure_;
};

}  // namespace kavro::files
