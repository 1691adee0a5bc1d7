#include "record_text.h"

#include <algorithm>
#include <fstream>

#include "kavro/check.h"
#include "kavro/record_fields.h"
#include "presentation.h"
#include "wording.h"

namespace kavro::shell {

RecordText readRecordText(const std::filesystem::path& input, std::uint64_t offset,
                          std::uint64_t length, std::size_t limit) {
    RecordText record;
    record.cut = length > limit;
    std::ifstream in(input, std::ios::binary);
    if (in) in.seekg(static_cast<std::streamoff>(offset));
    if (!in) {
        record.readable = false;
        return record;
    }
    record.bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(length, limit)));
    in.read(record.bytes.data(), static_cast<std::streamsize>(record.bytes.size()));
    const auto got = static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0));
    record.readable = got == record.bytes.size();
    record.bytes.resize(got);
    return record;
}

namespace {

// The bytes up to a UTF-8 character that the limit cut in two: the start of a long UTF-8 record
// is then still read as UTF-8, not byte by byte.
std::string_view withoutCutCharacter(std::string_view bytes) {
    const auto at = [&](std::size_t back) {
        return static_cast<unsigned char>(bytes[bytes.size() - back]);
    };
    for (std::size_t back = 1; back <= std::min<std::size_t>(3, bytes.size()); ++back) {
        const unsigned char byte = at(back);
        if (byte >= 0x80 && byte <= 0xBF) continue;  // a continuation byte
        const std::size_t needed = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 ? 2 : 1;
        return needed > back ? bytes.substr(0, bytes.size() - back) : bytes;
    }
    return bytes;
}

// What of the record is shown: all of it, or, when its start is UTF-8, up to a whole
// character. Bytes read one by one are characters each, and all of them are kept.
std::string_view shownBytes(const RecordText& record) {
    const std::string_view whole = record.bytes;
    if (!record.cut) return whole;
    const std::string_view start = withoutCutCharacter(whole);
    return start.size() == whole.size() || displayText(start) == start ? start : whole;
}

RecordFieldLine lineOf(const RecordField& field, int markedField) {
    RecordFieldLine line;
    line.number = static_cast<int>(std::min<std::uint64_t>(field.number, INT32_MAX));
    if (field.number <= static_cast<std::uint64_t>(fieldCount)) {
        line.name = std::string(fieldCatalogue[field.number - 1].name);
    }
    line.value = singleLineText(field.value);
    line.marked = line.number == markedField;
    line.restOfLine = field.readNoFurther;
    return line;
}

}  // namespace

std::string shownRecordText(const RecordText& record) {
    std::string text = displayText(shownBytes(record));
    if (!record.readable) {
        text += "\n" + std::string(wording::recordUnreadable);
    } else if (record.cut) {
        text += "\n" + wording::recordCut(record.bytes.size());
    }
    return text;
}

RecordPane recordPane(const std::filesystem::path& input, std::uint64_t offset,
                      std::uint64_t length, int markedField) {
    const RecordText record = readRecordText(input, offset, length);
    RecordPane pane;
    pane.rawText = shownRecordText(record);
    if (!record.readable) return pane;
    for (const RecordField& field : splitRecord(shownBytes(record))) {
        pane.fields.push_back(lineOf(field, markedField));
    }
    return pane;
}

}  // namespace kavro::shell
