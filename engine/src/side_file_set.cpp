// The side files of a check are put in place as one set:
//  1. the intent record is written beside the input, naming the earlier files there;
//  2. the earlier files are moved aside under backup names;
//  3. the new ones are renamed in;
//  4. the record is removed: from here on the new set stands;
//  5. the backups are removed.
// A failure before 4 puts the backups back. A check killed before 4 leaves the record, and the
// next check of the input puts the backups back the same way; one killed after it leaves
// backups without a record, which the next check removes. So a name can lack its file for a
// moment, but never shows a file of another check than its neighbours do.
#include "side_file_set.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "kavro/system_files.h"

namespace kavro {

namespace {

namespace fs = std::filesystem;
using Native = fs::path::string_type;

// The longest name of a folder entry on the usual file systems.
constexpr std::size_t longestEntryName = 255;
// What the longest name beside a side file adds to it: a dot, a process number of up to ten
// digits, a dash, a serial of up to twenty digits and incompleteSuffix.
constexpr std::size_t roomAfterSideFile = 1 + 10 + 1 + 20 + incompleteSuffix.size();
constexpr std::string_view backupSuffix = ".earlier";
constexpr std::string_view intentSuffix = ".side-files.intent";
constexpr std::string_view intentHeading = "kavro side files moved aside:\n";
constexpr std::string_view intentEnd = "end\n";

Native native(std::string_view ascii) { return fs::path(std::string(ascii)).native(); }

// Over the name's code units: bytes on POSIX systems, UTF-16 units on Windows.
std::uint32_t fnv1a(const Native& text) {
    std::uint32_t hash = 2166136261u;
    for (auto c : text)
        hash = (hash ^ static_cast<std::make_unsigned_t<decltype(c)>>(c)) * 16777619u;
    return hash;
}

// The entry's name, cut and a checksum of it added where `room` more units would make it too
// long: the same in every run, and different for the three side files. Lengths count the
// system's code units, as its limit does.
Native stemOf(const Native& entry, std::size_t room) {
    if (entry.size() + room <= longestEntryName) return entry;
    char checksum[10];
    std::snprintf(checksum, sizeof checksum, "~%08x", static_cast<unsigned>(fnv1a(entry)));
    return entry.substr(0, longestEntryName - room - (sizeof checksum - 1)) + native(checksum);
}

fs::path beside(const fs::path& file, const Native& entry) {
    fs::path name = file;
    name.replace_filename(entry);
    return name;
}

Native sideStem(const fs::path& sideFile) {
    return stemOf(sideFile.filename().native(), roomAfterSideFile);
}

bool startsWith(const Native& text, const Native& start) {
    return text.size() >= start.size() && text.compare(0, start.size(), start) == 0;
}

bool endsWith(const Native& text, const Native& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Digits, a dash and digits: a process number and a serial.
bool isSerial(const Native& text) {
    const std::size_t dash = text.find('-');
    if (dash == Native::npos || dash == 0 || dash + 1 == text.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i != dash && (text[i] < '0' || text[i] > '9')) return false;
    }
    return true;
}

bool isFile(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    return fs::exists(status) && !fs::is_directory(status);
}

std::string intentText(const std::array<bool, 3>& moved) {
    std::string text(intentHeading);
    for (SideFile which : allSideFiles) {
        if (moved[std::size_t(which)]) text += std::string(sideFileLabel(which)) + "\n";
    }
    return text += intentEnd;
}

// The files that the record names; none when it is not whole, as a check killed while it
// wrote the record had moved nothing yet.
std::optional<std::array<bool, 3>> movedByIntent(std::string_view text) {
    if (text.substr(0, intentHeading.size()) != intentHeading || text.size() < intentEnd.size() ||
        text.substr(text.size() - intentEnd.size()) != intentEnd) {
        return std::nullopt;
    }
    std::array<bool, 3> moved{};
    for (SideFile which : allSideFiles) {
        const std::string line = "\n" + std::string(sideFileLabel(which)) + "\n";
        moved[std::size_t(which)] = text.find(line) != std::string_view::npos;
    }
    return moved;
}

IoFailure failureOf(FindingKind kind, const fs::path& file, files::SystemError error) {
    return {kind, file, files::errorText(error)};
}

}  // namespace

fs::path temporaryName(const fs::path& sideFile, std::uint64_t serial) {
    const std::string unique = "." + std::to_string(files::processId() % 10000000000u) + "-" +
                               std::to_string(serial) + std::string(incompleteSuffix);
    return beside(sideFile, sideStem(sideFile) + native(unique));
}

fs::path backupName(const fs::path& sideFile) {
    return beside(sideFile, sideStem(sideFile) + native(backupSuffix));
}

bool isTemporaryOf(const fs::path& entryName, const fs::path& sideFile) {
    const Native& entry = entryName.native();
    const Native stem = sideStem(sideFile) + native(".");
    const Native end = native(incompleteSuffix);
    // The one name that checks used before each took temporaries of its own.
    if (entry == sideFile.filename().native() + end) return true;
    if (!startsWith(entry, stem) || !endsWith(entry, end)) return false;
    if (entry.size() < stem.size() + end.size()) return false;
    return isSerial(entry.substr(stem.size(), entry.size() - stem.size() - end.size()));
}

fs::path intentRecordName(const fs::path& input) {
    const Native entry = input.filename().native();
    return beside(input, stemOf(entry, intentSuffix.size()) + native(intentSuffix));
}

SideFileSet::SideFileSet(const fs::path& input, IoWorker& worker)
    : input_(input), record_(intentRecordName(input)) {
    for (SideFile which : allSideFiles) {
        files_[std::size_t(which)] =
            std::make_unique<LazyOutputFile>(sideFilePath(input, which), worker);
    }
}

bool SideFileSet::writeFailed() const {
    for (const auto& file : files_) {
        if (file->failed()) return true;
    }
    return false;
}

bool SideFileSet::recover(std::vector<IoFailure>& failures) {
    std::error_code error;
    if (fs::exists(fs::symlink_status(record_, error))) {
        std::string reason;
        std::FILE* record = files::openForReading(record_, &reason);
        if (record == nullptr) {
            failures.push_back({FindingKind::OutputUnwritable, record_, reason});
            return false;
        }
        char text[256];
        const std::size_t got = std::fread(text, 1, sizeof text, record);
        std::fclose(record);
        const std::optional<Moved> intent = movedByIntent(std::string_view(text, got));
        const Moved moved = intent.value_or(Moved{});
        // What the killed check put in place had no earlier file: there was none.
        const Moved placed = intent ? Moved{!moved[0], !moved[1], !moved[2]} : Moved{};
        if (!rollBack(moved, placed, failures)) return false;
    }
    removeBackups({true, true, true}, failures);
    removeTemporaries();
    return true;
}

bool SideFileSet::close(std::vector<IoFailure>& failures, bool quiet) {
    bool whole = true;
    for (SideFile which : allSideFiles) {
        LazyOutputFile& file = this->file(which);
        files::SystemError error = file.close();
        if (!file.opened()) continue;
        // Found before the first rename, so that no file of the set is put in place.
        if (error == 0 && file.fileName().filename().native().size() > longestEntryName) {
            error = files::nameTooLong();
        }
        if (error == 0) error = files::whyNotReplaceable(file.fileName());
        if (error == 0) continue;
        whole = false;
        if (!quiet)
            failures.push_back(failureOf(FindingKind::OutputUnwritable, file.fileName(), error));
    }
    return whole;
}

bool SideFileSet::publish(std::array<SideFileOutcome, 3>& outcomes,
                          std::vector<IoFailure>& failures,
                          const std::function<bool()>& stillWanted) {
    Moved moved{};
    for (SideFile which : allSideFiles) moved[std::size_t(which)] = isFile(file(which).fileName());
    if (!writeIntent(moved, failures)) {
        abandon();
        return true;
    }
    Moved placed{};
    bool done = true;
    for (SideFile which : allSideFiles) {
        const LazyOutputFile& side = file(which);
        if (!moved[std::size_t(which)]) continue;
        if (const files::SystemError error =
                files::rename(side.fileName(), backupName(side.fileName()))) {
            const FindingKind kind =
                side.opened() ? FindingKind::OutputUnwritable : FindingKind::StaleUnremovable;
            failures.push_back(failureOf(kind, side.fileName(), error));
            done = false;
            break;
        }
    }
    for (SideFile which : allSideFiles) {
        LazyOutputFile& side = file(which);
        if (!done || !side.opened()) continue;
        if (const files::SystemError error = files::rename(side.temporaryName(), side.fileName())) {
            failures.push_back(failureOf(FindingKind::OutputUnwritable, side.fileName(), error));
            done = false;
            break;
        }
        side.placed();
        placed[std::size_t(which)] = true;
    }
    bool wanted = true;
    if (done && !stillWanted()) done = wanted = false;
    if (done) {
        if (const files::SystemError error = files::removeFile(record_)) {
            failures.push_back(failureOf(FindingKind::OutputUnwritable, record_, error));
            done = false;
        }
    }
    if (!done) {
        rollBack(moved, placed, failures);
        abandon();
        return wanted;
    }
    for (SideFile which : allSideFiles) {
        const std::size_t i = std::size_t(which);
        if (file(which).opened()) {
            outcomes[i] = SideFileOutcome::Written;
        } else if (moved[i]) {
            outcomes[i] = SideFileOutcome::Removed;
        }
    }
    removeBackups(moved, failures);
    return true;
}

void SideFileSet::abandon() {
    for (auto& file : files_) file->abandon();
}

bool SideFileSet::writeIntent(const Moved& moved, std::vector<IoFailure>& failures) {
    files::RawFile record{};
    files::SystemError error = files::createExclusive(record_, record);
    if (error == 0) {
        const std::string text = intentText(moved);
        const std::string_view piece = text;
        error = files::writePieces(record, &piece, 1);
        const files::SystemError closed = files::closeFile(record);
        if (error == 0) error = closed;
        if (error != 0) files::removeFile(record_);
    }
    if (error != 0) failures.push_back(failureOf(FindingKind::OutputUnwritable, record_, error));
    return error == 0;
}

// Puts back the earlier files that were moved aside and removes the new ones that have none,
// then the record; the same whether this check failed or an earlier one was killed.
bool SideFileSet::rollBack(const Moved& moved, const Moved& placed,
                           std::vector<IoFailure>& failures) {
    bool whole = true;
    for (SideFile which : allSideFiles) {
        const std::size_t i = std::size_t(which);
        const fs::path& name = file(which).fileName();
        files::SystemError error = 0;
        if (moved[i]) {
            // Without a backup the earlier file was not moved yet.
            if (isFile(backupName(name))) error = files::rename(backupName(name), name);
        } else if (placed[i] && isFile(name)) {
            error = files::removeFile(name);
        }
        if (error != 0) {
            failures.push_back(failureOf(FindingKind::OutputUnwritable, name, error));
            whole = false;
        }
    }
    // Kept while the earlier set is not whole, so that the next check tries again.
    if (!whole) return false;
    if (const files::SystemError error = files::removeFile(record_)) {
        failures.push_back(failureOf(FindingKind::OutputUnwritable, record_, error));
        return false;
    }
    return true;
}

void SideFileSet::removeBackups(const Moved& moved, std::vector<IoFailure>& failures) {
    for (SideFile which : allSideFiles) {
        const fs::path backup = backupName(file(which).fileName());
        if (!moved[std::size_t(which)] || !isFile(backup)) continue;
        if (const files::SystemError error = files::removeFile(backup)) {
            failures.push_back(failureOf(FindingKind::StaleUnremovable, backup, error));
        }
    }
}

// Left by checks that were killed before their set was put in place.
void SideFileSet::removeTemporaries() {
    const fs::path folder = input_.has_parent_path() ? input_.parent_path() : fs::path(".");
    std::error_code error;
    fs::directory_iterator entry(folder, error);
    for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
        const fs::path name = entry->path().filename();
        for (const auto& side : files_) {
            if (isTemporaryOf(name, side->fileName()) && isFile(entry->path())) {
                files::removeFile(entry->path());
            }
        }
    }
}

std::filesystem::path nameBeside(const std::filesystem::path& file, std::string_view suffix) {
    return beside(file, stemOf(file.filename().native(), suffix.size()) + native(suffix));
}

}  // namespace kavro
