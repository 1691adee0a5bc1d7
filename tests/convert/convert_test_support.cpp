/*
 * Builds test records from validFields and runs the conversion through files in a ScratchDir.
 * importRecords splits the converted bytes the way the import reads them, with comma separators
 * and backslash quoting. The last helpers flatten a ConversionResult's change list into counts per
 * kind or texts in order.
 */
#include "convert_test_support.h"

#include "conversion_internal.h"
#include "ordinary_csv.h"
#include "record_scanner.h"

namespace kavro::testing {

// Field numbers start at 1, so number 1 replaces index 0. at() throws for 0 or a number past
// fieldCount, and a later override of the same number wins.
std::array<std::string, fieldCount> fieldsWith(Overrides overrides) {
    std::array<std::string, fieldCount> fields = validFields();
    for (const auto& [number, text] : overrides) fields.at(std::size_t(number - 1)) = text;
    return fields;
}

std::string joined(const std::array<std::string, fieldCount>& fields, char separator) {
    std::string record;
    for (const std::string& field : fields) {
        if (!record.empty()) record += separator;
        record += field;
    }
    return record;
}

std::string importRecord(Overrides overrides) { return joined(fieldsWith(overrides), ','); }

// Only the valid fields are saved through appendOrdinaryValue for this separator. Overrides
// replace the saved text as given.
std::string spreadsheetRecord(char separator, Overrides overrides) {
    std::array<std::string, fieldCount> fields = validFields();
    for (std::string& field : fields) {
        std::string saved;
        bench::appendOrdinaryValue(saved, field, separator);
        field = saved;
    }
    for (const auto& [number, text] : overrides) fields.at(std::size_t(number - 1)) = text;
    return joined(fields, separator);
}

// out.csv is removed first so a refused conversion cannot leave an earlier call's output to be
// read back as this one's.
Converted convertBytes(const ScratchDir& dir, const std::string& input, std::size_t blockSize) {
    writeFile(dir.file("in.csv"), input);
    std::filesystem::remove(dir.file("out.csv"));
    Converted converted;
    converted.result =
        conversion::convertInBlocks(dir.file("in.csv"), dir.file("out.csv"), {}, blockSize);
    converted.output = readFile(dir.file("out.csv"));
    return converted;
}

// Each pass resets the scanner, scans the remaining bytes as the end of the input and cuts one
// record of scanner.length() bytes. FieldWalk over the fields found then gives each field's byte
// range, so fields keep their raw quotes and escapes. Empty bytes give no records.
std::vector<std::vector<std::string>> importRecords(const std::string& bytes) {
    std::vector<std::vector<std::string>> records;
    conversion::RecordScanner scanner(',', QuoteStyle::Backslash);
    for (std::string_view rest = bytes; !rest.empty(); rest.remove_prefix(scanner.length())) {
        scanner.reset();
        scanner.scan(rest, true);
        std::vector<std::string>& fields = records.emplace_back();
        const std::string_view record = rest.substr(0, scanner.length());
        conversion::FieldWalk walk(scanner.found(), record, ',', QuoteStyle::Backslash);
        for (std::size_t i = 0; i < scanner.fieldCount(); ++i) {
            const conversion::FieldBytes& field = walk.next();
            fields.emplace_back(record.substr(field.begin, field.end - field.begin));
        }
    }
    return records;
}

// Looks only at the directory's own entries, not below them, for a name containing ".incomplete".
bool holdsTemporaries(const std::filesystem::path& dir) {
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().filename().string().find(".incomplete") != std::string::npos) return true;
    }
    return false;
}

// Changes of one kind, such as quoting in different fields, are added into a single entry.
std::map<ChangeKind, std::uint64_t> countsByKind(const ConversionResult& result) {
    std::map<ChangeKind, std::uint64_t> counts;
    for (const Change& change : result.changes) counts[change.kind] += change.count;
    return counts;
}

std::vector<std::string> changeTexts(const ConversionResult& result) {
    std::vector<std::string> texts;
    for (const Change& change : result.changes) texts.push_back(change.text);
    return texts;
}

}  // namespace kavro::testing
