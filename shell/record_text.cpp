#include "record_text.h"

#include <algorithm>
#include <fstream>

#include "kavro/check.h"
#include "kavro/record_fields.h"
#include "presentation.h"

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

std::string shownRecordText(const RecordText& record) {
    std::string text = displayText(record.bytes);
    if (!record.readable) {
        text +=
            "\n[The record could not be read from the file; it may have changed since "
            "the check.]";
    } else if (record.cut) {
        text += "\n[The record is longer than " + withThousands(record.bytes.size()) +
                " bytes; only its start is shown.]";
    }
    return text;
}

namespace {

RecordFieldLine lineOf(const RecordField& field, int markedField) {
    RecordFieldLine line;
    line.number = static_cast<int>(std::min<std::uint64_t>(field.number, INT32_MAX));
    if (field.number <= static_cast<std::uint64_t>(fieldCount)) {
        line.name = std::string(fieldCatalogue[field.number - 1].name);
    }
    line.value = singleLineText(field.value);
    line.marked = line.number == markedField;
    return line;
}

}  // namespace

RecordPane recordPane(const std::filesystem::path& input, std::uint64_t offset,
                      std::uint64_t length, int markedField) {
    const RecordText record = readRecordText(input, offset, length);
    RecordPane pane;
    pane.rawText = shownRecordText(record);
    if (!record.readable) return pane;
    for (const RecordField& field : splitRecord(record.bytes)) {
        pane.fields.push_back(lineOf(field, markedField));
    }
    return pane;
}

}  // namespace kavro::shell
