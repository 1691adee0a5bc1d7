// A record's fields as the check splits them, for showing a record field by field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kavro {

struct RecordField {
    std::uint64_t number = 0;  // from 1; past 31 for the surplus fields of a record with too many
    // Its bytes in the record: from the byte after the separator before it up to the separator
    // or line end after it.
    std::size_t begin = 0;
    std::size_t end = 0;
    // Its value as the check reads it: the blanks around it trimmed, the quotes around it
    // removed, an escaped quote (\") kept as it stands and a byte after a closing quote left
    // out. The bytes as they are, not yet text for display.
    std::string value;
    // A quote follows a closing quote in this field, and the check read the record no further:
    // the span runs to the line end and the value is those bytes, trimmed, as they stand.
    bool readNoFurther = false;
};

// The fields of the record that starts at the first byte of `recordBytes` (the bytes from a
// finding's offset, as long as its length, line end included). A line with nothing but blanks
// has none. Bytes after the record's line end are not looked at; a record cut short is split
// as far as it goes.
std::vector<RecordField> splitRecord(std::string_view recordBytes);

}  // namespace kavro
