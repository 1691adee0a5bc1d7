// The three side files of one check, put in place as one set, and the names beside them.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "io_worker.h"
#include "kavro/check.h"
#include "lazy_output_file.h"

namespace kavro {

// The names beside a side file: a temporary of this process's own (`serial` tells its
// temporaries apart), the earlier file's while the set is put in place, and whether a folder
// entry is a temporary of any check. They fit in a folder entry, however long the side file's
// name is.
std::filesystem::path temporaryName(const std::filesystem::path& sideFile, std::uint64_t serial);
std::filesystem::path backupName(const std::filesystem::path& sideFile);
bool isTemporaryOf(const std::filesystem::path& entryName, const std::filesystem::path& sideFile);
// The record, beside the input, of a set being put in place.
std::filesystem::path intentRecordName(const std::filesystem::path& input);

// A failure of input or output: what it is, the file concerned and the system's words for the
// cause, taken where the call failed (empty for none).
struct IoFailure {
    FindingKind kind;
    std::filesystem::path file;
    std::string reason;
};

// The three side files of one check, put in place as one set. Until it is, the names show
// the earlier set or, for a moment, lack one of its files; they never show files of two
// checks side by side. A check killed meanwhile leaves the earlier files under backup names
// and an intent record, and the next check of the input puts them back first (recover()).
class SideFileSet {
  public:
    SideFileSet(const std::filesystem::path& input, IoWorker& worker);

    LazyOutputFile& file(SideFile which) { return *files_[std::size_t(which)]; }
    // Puts back what a killed check left in the middle of putting its set in place and removes
    // its temporaries. False when that failed: the set is unsure, and this check's is not put
    // in place.
    bool recover(std::vector<IoFailure>& failures);
    // Whether a side file's creation or a write has failed: the set will not be put in place.
    bool writeFailed() const;
    // Closes every file; the written ones that failed are told, unless `quiet`.
    bool close(std::vector<IoFailure>& failures, bool quiet);
    // Puts the written files in place and removes the stale ones, all or nothing: on a
    // failure the earlier set is put back. `stillWanted` is asked once the new files stand
    // under their names, before the change is made final; false puts the earlier set back
    // as a failure would, and publish() then returns false.
    bool publish(std::array<SideFileOutcome, 3>& outcomes, std::vector<IoFailure>& failures,
                 const std::function<bool()>& stillWanted);
    // Removes the temporaries, leaving the earlier set as it is.
    void abandon();

  private:
    using Moved = std::array<bool, 3>;
    bool namesFit(std::vector<IoFailure>& failures) const;
    bool writeIntent(const Moved& moved, std::vector<IoFailure>& failures);
    bool rollBack(const Moved& moved, const Moved& placed, std::vector<IoFailure>& failures);
    void removeBackups(const Moved& moved, std::vector<IoFailure>& failures);
    void removeTemporaries();

    std::filesystem::path input_;
    std::filesystem::path record_;
    std::array<std::unique_ptr<LazyOutputFile>, 3> files_;
};

// `file`'s name with `suffix` appended, beside it. Where that is too long a name, the name is
// cut and a checksum of it added: the same in every run, and different for different names.
std::filesystem::path nameBeside(const std::filesystem::path& file, std::string_view suffix);

}  // namespace kavro
