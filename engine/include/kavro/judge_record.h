// One record judged alone, as a check of a whole file would judge it: for a window's record
// editor, which judges each edit at once. Nothing is written.
#pragma once

#include <cstdint>
#include <string_view>

#include "kavro/check.h"

namespace kavro {

// Where the record stands in its file, for the findings' record and line numbers (a line
// break inside quotes moves the later lines' numbers on from firstLine, as in a check) and
// their offset. The file's first record that is not blank is also tested for being a header
// row, as the check tests it: record 1, unless blank lines open the file.
struct RecordPlace {
    std::uint64_t record = 1;
    std::uint64_t firstLine = 1;
    std::uint64_t offset = 0;  // of the record's first byte in the file
    std::uint64_t firstRecord = 1;
};

struct RecordVerdict {
    bool blank = false;  // nothing but blanks: the check passes over it and counts it nowhere
    bool rejected = false;
    bool warned = false;  // accepted with warnings
    std::uint64_t errors = 0;
    std::uint64_t warnings = 0;
};

// Tells `observer` every finding that checkFile would give for the record in `recordBytes`
// (its bytes from its first to its line end, which may be left out) standing at `place`, in
// the same order and with the same texts. The one difference: a finding that a check gives
// once only, for the first record that earns it, is given here every time. Bytes past the
// record's line end are not looked at; a record longer than CheckControl's default
// longestRecord is rejected as too long. Only std::bad_alloc escapes.
RecordVerdict judgeRecord(std::string_view recordBytes, CheckObserver& observer,
                          const RecordPlace& place = {});

}  // namespace kavro
