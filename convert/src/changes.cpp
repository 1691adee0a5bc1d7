/*
 * Turns the ChangeCounts that a conversion gathered into the Change entries it reports, each with
 * a kind, a count, a text and, where it applies, a field number, the original form or the rows.
 * listChanges calls its helpers in a fixed order: changes to the whole file, then the per-field
 * counts kind by kind, then changes to records, then the workbook kinds, then replaced characters.
 * A zero count or an unset flag gives no entry. The file also maps change and damage kinds to
 * fixed ids, a result's status to an exit status, and an input path to the path of its import
 * file.
 */
#include <string>

#include "change_counts.h"

namespace kavro {

namespace {

using conversion::ChangeCounts;
using conversion::FieldCounts;
using conversion::groupedNumber;

// Uses the singular only for exactly 1, so 0 takes the plural: counted(2500, "quote", "quotes")
// gives "2,500 quotes".
std::string counted(std::uint64_t count, const char* singular, const char* plural) {
    return groupedNumber(count) + " " + (count == 1 ? singular : plural);
}

// A tab is named in words; any other separator is shown between single quotes, so ';' gives "';'".
std::string separatorName(char separator) {
    if (separator == '\t') return "tab";
    return std::string("'") + separator + "'";
}

// Any slot at or past the catalogue's end is the one shared slot for every field beyond the 31st,
// so all of them get a single name.
std::string slotName(std::size_t slot) {
    if (slot >= fieldCatalogue.size()) return "field past the 31st";
    return std::string(fieldCatalogue[slot].name);
}

// None gives an empty name; listFileChanges asks for a name only when a header row was removed.
std::string headerName(HeaderRow header) {
    switch (header) {
        case HeaderRow::FieldNames:
            return "field names";
        case HeaderRow::FieldNumbers:
            return "field numbers";
        case HeaderRow::ColumnLetters:
            return "column letters";
        case HeaderRow::None:
            break;
    }
    return "";
}

// Sets only the kind, count and text; callers fill in fromText, fieldNumber, line or rows
// afterwards where their kind has them.
Change change(ChangeKind kind, std::uint64_t count, std::string text) {
    Change made;
    made.kind = kind;
    made.count = count;
    made.text = std::move(text);
    return made;
}

// The separator entry's count is the number of separators replaced, and its fromText keeps the
// original separator's name; a comma input gives no entry at all.
void listFileChanges(const ChangeCounts& counts, std::vector<Change>& changes) {
    if (counts.separator != ',') {
        Change made = change(ChangeKind::Separator, counts.separatorsReplaced,
                             "separator " + separatorName(counts.separator) + " → ','");
        made.fromText = separatorName(counts.separator);
        changes.push_back(std::move(made));
    }
    if (counts.byteOrderMark) {
        changes.push_back(change(ChangeKind::ByteOrderMark, 1, "byte-order mark removed"));
    }
    if (counts.headerRemoved != HeaderRow::None) {
        Change made = change(ChangeKind::HeaderRemoved, 1, "");
        made.fromText = headerName(counts.headerRemoved);
        // The text is built from fromText so the entry's name and its sentence always agree.
        made.text = "header row of " + made.fromText + " removed";
        changes.push_back(std::move(made));
    }
    if (counts.indexColumnRemoved > 0) {
        changes.push_back(change(ChangeKind::IndexColumnRemoved, counts.indexColumnRemoved,
                                 counted(counts.indexColumnRemoved, "record", "records") +
                                     ": first column of row numbers removed, a data script's "
                                     "index"));
    }
    if (counts.quotesReescaped > 0) {
        changes.push_back(
            change(ChangeKind::QuotesReescaped, counts.quotesReescaped,
                   counted(counts.quotesReescaped, "quote", "quotes") + " re-escaped"));
    }
}

// One entry per slot with a nonzero count, in slot order. `what` is appended straight after the
// slot name, so it must begin with a space. fieldNumber is the slot plus one, so the shared slot
// past the catalogue gets the number just after its last field.
void listFieldChanges(ChangeKind kind, const FieldCounts& perField, const char* what,
                      std::vector<Change>& changes) {
    for (std::size_t slot = 0; slot < perField.size(); ++slot) {
        if (perField[slot] == 0) continue;
        Change made = change(kind, perField[slot],
                             groupedNumber(perField[slot]) + " × " + slotName(slot) + what);
        made.fieldNumber = static_cast<int>(slot) + 1;
        changes.push_back(std::move(made));
    }
}

// The labels end in a space so that the original ending follows them: a count of 3 with "LF" gives
// "3 line ends LF → CR LF".
void listLineEnd(std::uint64_t count, const char* before, std::vector<Change>& changes) {
    if (count == 0) return;
    Change made = change(ChangeKind::LineEnds, count,
                         counted(count, "line end ", "line ends ") + before + " → CR LF");
    made.fromText = before;
    changes.push_back(std::move(made));
}

void listRecordChanges(const ChangeCounts& counts, std::vector<Change>& changes) {
    listLineEnd(counts.lineFeedEnds, "LF", changes);
    listLineEnd(counts.carriageReturnEnds, "CR", changes);
    if (counts.lineEndAdded) {
        changes.push_back(
            change(ChangeKind::LineEndAdded, 1, "line end added after the last record"));
    }
    if (counts.paddingRemoved > 0) {
        changes.push_back(change(ChangeKind::PaddingRemoved, counts.paddingRemoved,
                                 counted(counts.paddingRemoved, "record", "records") +
                                     ": empty fields past the 31st removed, a spreadsheet's "
                                     "padding"));
    }
    if (counts.emptyRowsRemoved > 0) {
        changes.push_back(
            change(ChangeKind::EmptyRowsRemoved, counts.emptyRowsRemoved,
                   counted(counts.emptyRowsRemoved, "empty row", "empty rows") + " removed"));
    }
    if (counts.wrongFieldCount > 0) {
        // The sentence ends in "it has" for one record and "they have" for more.
        changes.push_back(change(ChangeKind::FieldCount, counts.wrongFieldCount,
                                 counted(counts.wrongFieldCount, "record", "records") +
                                     " without 31 fields, written with the fields " +
                                     (counts.wrongFieldCount == 1 ? "it has" : "they have")));
    }
    // At most one unclosed quote is reported, with its line number kept both in the text and in
    // the entry's line.
    if (counts.unclosedQuoteLine) {
        Change made =
            change(ChangeKind::UnclosedQuote, 1,
                   "unclosed quote from line " + groupedNumber(*counts.unclosedQuoteLine));
        made.line = *counts.unclosedQuoteLine;
        changes.push_back(std::move(made));
    }
}

// Each entry names the rows from replacedRows, which holds only the first few rows with a
// replacement. Rows {5, 1200} give "in rows 5, 1,200".
void listReplacedCharacters(const ChangeCounts& counts, std::vector<Change>& changes) {
    for (std::size_t slot = 0; slot < counts.charactersReplaced.size(); ++slot) {
        const std::uint64_t count = counts.charactersReplaced[slot];
        if (count == 0) continue;
        const std::vector<std::uint64_t>& rows = counts.replacedRows[slot];
        std::string where;
        for (const std::uint64_t row : rows) {
            where += (where.empty() ? "" : ", ") + groupedNumber(row);
        }
        // A list that holds exactly namedReplacedRows rows may have been cut off there, so it ends
        // in ", …".
        if (rows.size() == conversion::namedReplacedRows) where += ", …";
        Change made = change(ChangeKind::CharacterReplaced, count,
                             groupedNumber(count) + " × " + slotName(slot) +
                                 (count == 1 ? " character" : " characters") +
                                 " outside windows-1252 written as '?', in " +
                                 (rows.size() == 1 ? "row " : "rows ") + where);
        made.fieldNumber = static_cast<int>(slot) + 1;
        made.rows = rows;
        changes.push_back(std::move(made));
    }
}

}  // namespace

namespace conversion {

// Inserts a comma every three digits, counting from the right. Each insertion lies left of the
// earlier ones, so the positions still to come stay valid. Trace for 1234567: size 7, insert at 4
// gives "1234,567", insert at 1 gives "1,234,567", then at = 1 stops the loop. 999 gets no comma.
std::string groupedNumber(std::uint64_t number) {
    std::string digits = std::to_string(number);
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, ',');
    return digits;
}

// The order of these calls is the order of the list: per-field kinds each list all their slots
// before the next kind begins.
std::vector<Change> listChanges(const ChangeCounts& counts) {
    std::vector<Change> changes;
    listFileChanges(counts, changes);
    listFieldChanges(ChangeKind::FieldQuoted, counts.fieldQuoted, " quoted", changes);
    listFieldChanges(ChangeKind::ValueQuoted, counts.valueQuoted,
                     " quoted to keep the comma or quote inside", changes);
    listFieldChanges(ChangeKind::DecimalComma, counts.decimalComma, " decimal comma → point",
                     changes);
    listFieldChanges(ChangeKind::BooleanWord, counts.booleanWords, " word for yes or no → 1 or 0",
                     changes);
    listFieldChanges(ChangeKind::NumberUnquoted, counts.numbersUnquoted,
                     " written without the quotes around it", changes);
    listFieldChanges(ChangeKind::TrailingBackslash, counts.trailingBackslash,
                     " ending in a backslash: a space before the closing quote", changes);
    listRecordChanges(counts, changes);
    listFieldChanges(ChangeKind::NumberInTextField, counts.numbersInTextFields,
                     " a number cell in a text field: leading zeros may have been lost before "
                     "the workbook",
                     changes);
    listFieldChanges(ChangeKind::DateWritten, counts.datesWritten, " date → yyyy-mm-dd", changes);
    listFieldChanges(ChangeKind::ErrorCell, counts.errorCells,
                     " an error cell, written as its text", changes);
    listReplacedCharacters(counts, changes);
    return changes;
}

}  // namespace conversion

// Fixed ids for each kind. A value outside the enumeration gives "unknown".
std::string_view changeKindId(ChangeKind kind) {
    switch (kind) {
        case ChangeKind::Separator:
            return "separator";
        case ChangeKind::ByteOrderMark:
            return "byte-order-mark";
        case ChangeKind::HeaderRemoved:
            return "header-removed";
        case ChangeKind::IndexColumnRemoved:
            return "index-column-removed";
        case ChangeKind::QuotesReescaped:
            return "quotes-re-escaped";
        case ChangeKind::FieldQuoted:
            return "field-quoted";
        case ChangeKind::ValueQuoted:
            return "value-quoted";
        case ChangeKind::DecimalComma:
            return "decimal-comma";
        case ChangeKind::BooleanWord:
            return "boolean-word";
        case ChangeKind::NumberUnquoted:
            return "number-unquoted";
        case ChangeKind::TrailingBackslash:
            return "trailing-backslash";
        case ChangeKind::LineEnds:
            return "line-ends";
        case ChangeKind::LineEndAdded:
            return "line-end-added";
        case ChangeKind::PaddingRemoved:
            return "padding-removed";
        case ChangeKind::EmptyRowsRemoved:
            return "empty-rows-removed";
        case ChangeKind::FieldCount:
            return "field-count";
        case ChangeKind::UnclosedQuote:
            return "unclosed-quote";
        case ChangeKind::NumberInTextField:
            return "number-in-text-field";
        case ChangeKind::DateWritten:
            return "date-written";
        case ChangeKind::ErrorCell:
            return "error-cell";
        case ChangeKind::CharacterReplaced:
            return "character-replaced";
    }
    return "unknown";
}

std::string_view damageKindId(DamageKind kind) {
    switch (kind) {
        case DamageKind::ScientificNotation:
            return "scientific-notation";
        case DamageKind::DigitsOnlyVin:
            return "digits-only-vin";
        case DamageKind::TooManyDigits:
            return "too-many-digits";
    }
    return "unknown";
}

// 0 for a conversion, 64 for an output that is the input, 130 for a cancel, and 3 for every
// failure and for any value not listed.
int exitStatusOf(const ConversionResult& result) {
    switch (result.status) {
        case ConvertStatus::Converted:
            return 0;
        case ConvertStatus::SameFile:
            return 64;
        case ConvertStatus::Cancelled:
            return 130;
        case ConvertStatus::Utf16Input:
        case ConvertStatus::WorkbookInput:
        case ConvertStatus::NoSeparator:
        case ConvertStatus::InputUnreadable:
        case ConvertStatus::OutputUnwritable:
            return 3;
    }
    return 3;
}

// stem drops only the last extension, so "feed.csv" becomes "feed.import.csv" and "a.b.csv"
// becomes "a.b.import.csv", in the input's folder.
std::filesystem::path importPathFor(const std::filesystem::path& input) {
    std::filesystem::path name = input.stem();
    name += ".import.csv";
    return input.parent_path() / name;
}

}  // namespace kavro
