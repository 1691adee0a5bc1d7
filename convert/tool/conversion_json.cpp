/*
 * Renders a conversion's outcome or a sheet listing as one JSON object with nlohmann::json, dumped
 * on one line. Every text that comes from outside, the paths, names and messages, passes through
 * displayText. Keys appear only where they apply: the sheets for a workbook whose sheet was
 * chosen, the format and counts only once converted. The changes and damage arrays are always
 * present, empty when there is nothing to list.
 */
#include "conversion_json.h"

#include <nlohmann/json.hpp>

#include "kavro/check.h"

namespace kavro::convert_tool {
namespace {

using nlohmann::json;

std::string separatorText(char separator) { return std::string(1, separator); }

// field and fieldName only for a change tied to a field (number above 0); line only for an
// unclosed quote, rows only for a replaced character.
json changeJson(const Change& change) {
    json object = {{"kind", changeKindId(change.kind)}, {"count", change.count}};
    if (change.fieldNumber > 0) {
        object["field"] = change.fieldNumber;
        object["fieldName"] = fieldNameByNumber(static_cast<std::uint64_t>(change.fieldNumber));
    }
    if (change.kind == ChangeKind::UnclosedQuote) object["line"] = change.line;
    if (change.kind == ChangeKind::CharacterReplaced) object["rows"] = change.rows;
    // An empty from-text leaves the key out.
    if (!change.fromText.empty()) object["from"] = displayText(change.fromText);
    object["text"] = change.text;
    return object;
}

json damageJson(const Damage& damage) {
    json sites = json::array();
    // Each site gives its field by number and name, with its record and line; a damage without
    // sites gets an empty array.
    for (const DamageSite& site : damage.sites) {
        sites.push_back({{"field", site.fieldNumber},
                         {"fieldName", fieldNameByNumber(std::uint64_t(site.fieldNumber))},
                         {"record", site.record},
                         {"line", site.line}});
    }
    return {{"kind", damageKindId(damage.kind)},
            {"count", damage.count},
            {"sites", std::move(sites)},
            {"text", damage.text}};
}

}  // namespace

std::string_view statusId(ConvertStatus status) {
    switch (status) {
        case ConvertStatus::Converted:
            return "converted";
        case ConvertStatus::Cancelled:
            return "cancelled";
        case ConvertStatus::SameFile:
            return "same-file";
        case ConvertStatus::Utf16Input:
            return "utf-16-input";
        case ConvertStatus::WorkbookInput:
            return "workbook-input";
        case ConvertStatus::NoSeparator:
            return "no-separator";
        case ConvertStatus::InputUnreadable:
            return "input-unreadable";
        case ConvertStatus::OutputUnwritable:
            return "output-unwritable";
    }
    // Reached only for a value outside the cases above.
    return "unknown";
}

std::string conversionJson(const std::string& in, const std::string& out,
                           const ConversionResult& result) {
    // exitStatus comes from exitStatusOf, the status the tool exits with unless a signal ended the
    // conversion.
    json object = {{"input", displayText(in)},
                   {"output", displayText(out)},
                   {"status", statusId(result.status)},
                   {"exitStatus", exitStatusOf(result)}};
    if (!result.message.empty()) object["message"] = displayText(result.message);
    // A workbook refused before a sheet was chosen has an empty sheet and gets neither key.
    if (result.workbook && !result.sheet.empty()) {
        object["sheet"] = displayText(result.sheet);
        json sheets = json::array();
        for (const std::string& name : result.sheets) sheets.push_back(displayText(name));
        object["sheets"] = std::move(sheets);
    }
    if (result.status == ConvertStatus::Converted) {
        object["separator"] = separatorText(result.separator);
        // Any quote style but Doubled is written as "backslash".
        object["quoting"] = result.quoteStyle == QuoteStyle::Doubled ? "doubled" : "backslash";
        object["records"] = result.records;
        object["bytesRead"] = result.bytesRead;
        object["bytesWritten"] = result.bytesWritten;
    }
    json changes = json::array();
    for (const Change& change : result.changes) changes.push_back(changeJson(change));
    object["changes"] = std::move(changes);
    json damage = json::array();
    for (const Damage& found : result.damage) damage.push_back(damageJson(found));
    object["damage"] = std::move(damage);
    return object.dump();
}

std::string sheetListingJson(const std::string& in, const SheetListing& listing) {
    json object = {{"input", displayText(in)},
                   {"status", listing.ok ? "listed" : "workbook-input"}};
    if (!listing.ok) {
        object["message"] = displayText(listing.message);
        // 3, the status the tool exits with for a failed listing.
        object["exitStatus"] = 3;
        return object.dump();
    }
    json sheets = json::array();
    for (std::size_t index = 0; index < listing.names.size(); ++index) {
        sheets.push_back({{"number", index + 1},
                          {"name", displayText(listing.names[index])},
                          {"converted", index == listing.firstWithData}});
    }
    object["sheets"] = std::move(sheets);
    object["exitStatus"] = 0;
    return object.dump();
}

}  // namespace kavro::convert_tool
