// A record's own bytes, read back from the input at the place that a finding gives.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kavro::shell {

struct RecordText {
    std::string bytes;
    bool cut = false;      // the record is longer than the limit
    bool readable = true;  // false when the input could not be read there
};

inline constexpr std::size_t recordTextLimit = 64 * 1024;

RecordText readRecordText(const std::filesystem::path& input, std::uint64_t offset,
                          std::uint64_t length, std::size_t limit = recordTextLimit);

// The record's text for display, with a note after it when it was cut or could not be read.
std::string shownRecordText(const RecordText& record);

// One field of a record as the record pane lists it.
struct RecordFieldLine {
    int number = 0;       // 1 to 31; past 31 for the surplus fields of a record with too many
    std::string name;     // the catalogue's name; empty past the 31st
    std::string value;    // as text on one line, UTF-8, quotes of the syntax removed
    bool marked = false;  // the field that the finding is about
    // A quote follows a closing quote in this field and the check read the record no further:
    // the value is the rest of the line as it stands, not one field.
    bool restOfLine = false;
};

struct RecordPane {
    bool wholeFile = false;               // the finding is about the file, not a record
    std::vector<RecordFieldLine> fields;  // empty when the record could not be read
    std::string rawText;                  // shownRecordText of the record
};

// The record of a finding at `offset` and `length` in `input`, split into its fields by the
// engine, with field `markedField` (1-based; 0: none) marked.
RecordPane recordPane(const std::filesystem::path& input, std::uint64_t offset,
                      std::uint64_t length, int markedField);

}  // namespace kavro::shell
