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
// Creates the file, or empties the one there, to write bytes.
std::FILE* openForWriting(const std::filesystem::path& path);
// Creates a file that does not exist yet, to write bytes; never writes through a link.
std::FILE* createNew(const std::filesystem::path& path);
// Puts `from` in the place of `to`, replacing a file of that name; false when it could not.
bool replace(const std::filesystem::path& from, const std::filesystem::path& to);
bool remove(const std::filesystem::path& path);
// Whether replace() could put a file in the place of `path` now: nothing is there, or a file
// that no other program holds open against it (Windows) and that is no folder.
bool replaceable(const std::filesystem::path& path);

// The system's words for why the last of these calls failed, without a final line break.
std::string lastErrorText();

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
