// Files as the running system has them, for the engine and every face: paths of any name
// (wide on Windows), input that other programs may hold open, and a finished file put in
// place over an earlier one.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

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

// The path as a report names it: its bytes on POSIX systems, UTF-8 on Windows.
std::string pathText(const std::filesystem::path& path);
// The path that pathText() names, also for a name typed or passed as such text.
std::filesystem::path pathFromText(std::string_view text);

}  // namespace kavro::files
