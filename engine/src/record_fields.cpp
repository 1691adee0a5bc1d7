#include "kavro/record_fields.h"

#include <algorithm>

#include "input_source.h"
#include "record_reader.h"
#include "record_state.h"
#include "text.h"

namespace kavro {

namespace {

// What the check validates: the reader's text, trimmed, without its enclosing quotes.
std::string checkedValue(std::string_view text) {
    return std::string(unquotedView(trimmedView(text)));
}

// The line end that closed the record, when the reader took one: CR LF, CR or LF.
std::size_t lineEndLength(std::string_view taken) {
    if (taken.empty()) return 0;
    if (taken.back() == '\r') return 1;
    if (taken.back() != '\n') return 0;
    return taken.size() >= 2 && taken[taken.size() - 2] == '\r' ? 2 : 1;
}

// The field in which a quote followed a closing quote: the reader stopped splitting there and
// took the rest of the line unread.
RecordField fieldReadNoFurther(const std::vector<RecordField>& before, std::string_view taken) {
    RecordField field;
    field.number = before.size() + 1;
    field.begin = before.empty() ? 0 : before.back().end + 1;
    field.end = std::max(field.begin, taken.size() - lineEndLength(taken));
    field.value = std::string(trimmedView(taken.substr(field.begin, field.end - field.begin)));
    field.readNoFurther = true;
    return field;
}

}  // namespace

std::vector<RecordField> splitRecord(std::string_view recordBytes) {
    std::vector<ReadField> log;
    RecordState state;
    state.fieldLog = &log;
    state.plainRecordShortcut = false;
    state.longestRecord = UINT64_MAX;
    InputSource input(recordBytes);
    readRecord(input, state);

    std::vector<RecordField> fields;
    fields.reserve(log.size() + 1);
    for (const ReadField& read : log) {
        fields.push_back(
            {fields.size() + 1, read.span.begin, read.span.end, checkedValue(read.text), false});
    }
    if (state.quoteAfterQuote) {
        const auto taken = recordBytes.substr(0, static_cast<std::size_t>(state.recordLength));
        fields.push_back(fieldReadNoFurther(fields, taken));
    }
    return fields;
}

}  // namespace kavro
