/*
 * Holds the fixed texts of the check: a table that gives each finding kind its severity, scope,
 * short id and meaning, and the functions that word each message, hint and piece of report
 * framing. The four kind accessors read that table by searching it. Most messages end in "\r\n".
 * setMessage strips one final line break from a message and keeps it apart in messageEnd.
 * fieldErrorLines then writes it back when it lays out a field error, so the report keeps the
 * original ending.
 */
#include "wording.h"

namespace kavro {

namespace {

// One row of the kind table; every view in it points at a string literal, so a row and what it
// refers to last for the whole program.
struct KindText {
    FindingKind kind;
    Severity severity;
    KindScope scope;
    std::string_view id;
    std::string_view meaning;
};

// Holds 39 rows, one per kind. textOf takes the first row whose kind matches, so a kind listed
// twice would only ever show its first row.
constexpr KindText kindTexts[] = {
    {FindingKind::TextAfterQuote, Severity::Error, KindScope::Record, "text-after-quote",
     "Text follows the closing quote of a field; the record is rejected."},
    {FindingKind::QuoteAfterQuote, Severity::Error, KindScope::Record, "quote-after-quote",
     "A quote follows the closing quote of a field, as a doubled quote does; the rest of the "
     "line is read as a record of its own."},
    {FindingKind::NotEnoughFields, Severity::Error, KindScope::Record, "not-enough-fields",
     "The record has fewer than 31 fields."},
    {FindingKind::TooManyFields, Severity::Error, KindScope::Record, "too-many-fields",
     "The record has more than 31 fields."},
    {FindingKind::HeaderRow, Severity::Error, KindScope::Record, "header-row",
     "The first record looks like a row of column titles."},
    {FindingKind::RecordTooLong, Severity::Error, KindScope::Record, "record-too-long",
     "The record is longer than the check reads (1 GiB); it is rejected and the check goes on "
     "after the next line break."},
    {FindingKind::DealerIdMissing, Severity::Error, KindScope::Field, "dealer-id-missing",
     "Neither VendorDealerID nor KavroDealerID is given, or KavroDealerID is 0."},
    {FindingKind::NotProperlyQuoted, Severity::Error, KindScope::Field, "not-properly-quoted",
     "A required text field is not enclosed in double quotes."},
    {FindingKind::QuotesRequired, Severity::Error, KindScope::Field, "quotes-required",
     "An optional text field is not enclosed in double quotes (an empty one must be \"\")."},
    {FindingKind::TooLong, Severity::Error, KindScope::Field, "too-long",
     "The value is longer than its field allows."},
    {FindingKind::IllegalDecimal, Severity::Error, KindScope::Field, "illegal-decimal",
     "A decimal field holds a character other than digits and a point."},
    {FindingKind::IllegalBit, Severity::Error, KindScope::Field, "illegal-bit",
     "A yes/no field holds something other than 0 or 1."},
    {FindingKind::IllegalInteger, Severity::Error, KindScope::Field, "illegal-integer",
     "A whole-number field holds a character other than a digit."},
    {FindingKind::SqlIntRange, Severity::Error, KindScope::Field, "sql-int-range",
     "The number is larger than 2147483647."},
    {FindingKind::SmallIntRange, Severity::Error, KindScope::Field, "smallint-range",
     "The number is larger than 32767."},
    {FindingKind::TinyIntRange, Severity::Error, KindScope::Field, "tinyint-range",
     "The number is larger than 255."},
    {FindingKind::RequiredEmpty, Severity::Warning, KindScope::Field, "required-empty",
     "A required field is empty."},
    {FindingKind::NumberExpected, Severity::Warning, KindScope::Field, "number-expected",
     "A price, mileage or fuel figure is missing or does not start with a digit or a point."},
    {FindingKind::OverLongRepaired, Severity::Warning, KindScope::Field, "over-long-repaired",
     "An over-long IsCertified or StockNumber value was replaced in the OK file."},
    {FindingKind::OverLongTolerated, Severity::Warning, KindScope::Field, "over-long-tolerated",
     "A colour is longer than its field allows but short enough to be taken."},
    {FindingKind::TooManyOptions, Severity::Warning, KindScope::Field, "too-many-options",
     "The Options field lists more than 40 options; the rest are dropped."},
    {FindingKind::InputUnopenable, Severity::Error, KindScope::InputOutput, "input-unopenable",
     "The input file could not be opened; nothing was checked."},
    {FindingKind::ReadFailed, Severity::Error, KindScope::InputOutput, "read-failed",
     "Reading the input failed midway; the rest of the file was not checked."},
    {FindingKind::OutputUnwritable, Severity::Error, KindScope::InputOutput, "output-unwritable",
     "A side file could not be written; no side file of this check was put in place."},
    {FindingKind::StaleUnremovable, Severity::Error, KindScope::InputOutput, "stale-unremovable",
     "A side file from an earlier check could not be removed."},
    {FindingKind::InputChanged, Severity::Error, KindScope::InputOutput, "input-changed",
     "The input file changed while it was checked; no side file of this check was put in "
     "place."},
    {FindingKind::InputBusy, Severity::Error, KindScope::InputOutput, "input-busy",
     "Another program was checking the input file at the time; it was not checked again and no "
     "side file was changed."},
    {FindingKind::SeparatorHint, Severity::Hint, KindScope::File, "separator",
     "The records are separated by ';', tab or '|' instead of ','."},
    {FindingKind::ByteOrderMarkHint, Severity::Hint, KindScope::File, "byte-order-mark",
     "The file starts with a UTF-8 byte-order mark."},
    {FindingKind::Utf16Hint, Severity::Hint, KindScope::File, "utf-16",
     "The file is UTF-16 (\"Unicode text\"), not 8-bit text."},
    {FindingKind::DoubledQuotesHint, Severity::Hint, KindScope::File, "doubled-quotes",
     "Quotes inside quoted values are doubled, as spreadsheet programs write them, where \\\" "
     "is expected."},
    {FindingKind::WorkbookHint, Severity::Hint, KindScope::File, "workbook",
     "The file is a spreadsheet workbook (.xlsx, .ods or .xls), not CSV text."},
    // Advice.
    {FindingKind::VinLength, Severity::Advice, KindScope::Field, "vin-length",
     "The VIN is not 17 characters long (an empty one gets no advice)."},
    {FindingKind::VinLetters, Severity::Advice, KindScope::Field, "vin-letters",
     "The VIN holds I, O or Q, or a character other than digits and capital letters."},
    {FindingKind::VinCheckDigit, Severity::Advice, KindScope::Field, "vin-check-digit",
     "A North American VIN (first character 1 to 5) whose 9th character is not the check digit "
     "of 49 CFR 565.15: the usual sign of a typing error."},
    {FindingKind::VinModelYear, Severity::Advice, KindScope::Field, "vin-model-year",
     "A North American VIN whose 10th character stands for another model year than the Year "
     "field, in either 30-year cycle."},
    {FindingKind::VinSpreadsheetDamage, Severity::Advice, KindScope::Field,
     "vin-spreadsheet-damage",
     "The VIN is a number in scientific notation or all digits, as a spreadsheet leaves it."},
    {FindingKind::DuplicateVin, Severity::Advice, KindScope::Field, "duplicate-vin",
     "An earlier record has the same VIN; the advice names that record's line."},
    {FindingKind::DuplicateStockNumber, Severity::Advice, KindScope::Field,
     "duplicate-stock-number",
     "An earlier record has the same StockNumber; the advice names that record's line."},
};

// Searches the table from its start on each call, which is cheap for a few dozen rows. A kind with
// no row falls back to the first row, so it would be reported as text-after-quote with that row's
// severity and scope.
const KindText& textOf(FindingKind kind) {
    for (const KindText& text : kindTexts) {
        if (text.kind == kind) return text;
    }
    return kindTexts[0];  // unreachable: every kind has its row
}

}  // namespace

// Each of these four accessors runs its own search of the table; none keeps a result between
// calls.
std::string_view kindId(FindingKind kind) { return textOf(kind).id; }
Severity severityOf(FindingKind kind) { return textOf(kind).severity; }
std::string_view kindMeaning(FindingKind kind) { return textOf(kind).meaning; }
KindScope scopeOf(FindingKind kind) { return textOf(kind).scope; }

// The switch covers all four severities. The return after it is only reached for a value outside
// the enumeration, such as an integer cast to Severity.
std::string_view severityName(Severity severity) {
    switch (severity) {
        case Severity::Error:
            return "error";
        case Severity::Warning:
            return "warning";
        case Severity::Hint:
            return "hint";
        case Severity::Advice:
            return "advice";
    }
    return "error";
}

namespace wording {

// fieldNumber counts from 1, so field 1 is fieldCatalogue[0]. The range test comes before the
// index: a number of 0 or past the catalogue's end gets the message without the escape hint and
// never reads outside the catalogue.
std::string textAfterQuote(std::uint64_t fieldNumber) {
    std::string text = "There is text after a closing quote (\") in the Field: ";
    text += fieldNameByNumber(fieldNumber);
    text += ".\r\nOr there is a quote (\") inside the Field.\r\n";
    const bool escapable = fieldNumber >= 1 && fieldNumber <= fieldCatalogue.size() &&
                           fieldCatalogue[fieldNumber - 1].quoteEscapeHint;
    if (escapable) {
        text +=
            "\r\nHINT: if you want to use a quote inside the AdNotes or Options, escape it: "
            "\\\"\r\nor if that isn't possible, remove it.";
    }
    return text;
}

// Both sentences end in "\r\n", so setMessage strips only the last one and the report puts it
// back.
std::string quoteAfterQuote(std::uint64_t fieldNumber) {
    std::string text = "There is a quote after an already quoted string in Field ";
    text += fieldNameByNumber(fieldNumber);
    text +=
        ".\r\nMaybe the Field separator (,) is missing or there is a quote inside a quoted "
        "field.\r\n";
    return text;
}

// For a record of 29 fields this reads "Not enough Fields in this record. Got 29 while expecting
// 31\r\n".
std::string notEnoughFields(std::uint64_t fieldsGot) {
    return "Not enough Fields in this record. Got " + std::to_string(fieldsGot) +
           " while expecting 31\r\n";
}

std::string_view tooManyFields() { return "Too many Fields in this record.\r\n"; }
std::string_view headerRow() { return "Don't include the Header row"; }

// The limit is in bytes: with the 1 GiB that the table names, 1073741824 appears in the sentence
// as it is.
std::string recordTooLong(std::uint64_t limit) {
    return "The record is longer than " + std::to_string(limit) +
           " bytes; it was not read to its end.\r\n";
}
std::string_view emptyLine() { return "The line is empty."; }

std::string_view dealerIdMissing() {
    return "At least one of VendorDealerId and KavroDealerId must be present. KavroDealerId can "
           "not be set to 0.";
}

std::string_view notProperlyQuoted() { return "The field is not properly quoted."; }

std::string quotesRequired(std::string_view fieldName) {
    return "The field " + std::string(fieldName) +
           " is required to be quoted and missing values should be handled as empty quotes: "
           "\"\".";
}

// A 25-character value in a 20-character field reads "The data is too long: 25, where 20 is
// allowed."
std::string tooLong(std::size_t length, std::int32_t maxLength) {
    return "The data is too long: " + std::to_string(length) + ", where " +
           std::to_string(maxLength) + " is allowed.";
}

std::string_view illegalDecimal() {
    return "The Field contains illegal characters; the expected input should be "
           "P_DECIMAL(18,2) and the valid input characters are: .0123456789";
}

// Only the offending value is shown after "BitField: "; the meaning of the kind is left to the
// table row.
std::string illegalBit(std::string_view value) {
    return "BitField: " + std::string(value) + "\r\n";
}

std::string_view illegalInteger() {
    return "The Field contains an illegal character; expected characters: 0123456789";
}

std::string_view sqlIntRange() { return "The value doesn't fit into a SQL INT"; }
std::string_view smallIntRange() { return "The value doesn't fit into a SMALLINT"; }
std::string_view tinyIntRange() { return "The value doesn't fit into a TINYINT"; }

std::string requiredEmpty(std::string_view fieldName) {
    return "the field \"" + std::string(fieldName) + " is required, but empty.";
}

std::string numberExpected(std::string_view fieldName) {
    return "the field \"" + std::string(fieldName) +
           "\" is required to have a value, a value of 0 is not displayed. (no quotes allowed!)";
}

// The sentence spells the field as users have always seen it, which the catalogue gives where
// that is not its name.
void appendRepairSentence(std::string& text, const FieldSpec& field, std::string_view oldText,
                          std::string_view newValue) {
    // A field without a sentenceName is spelled by its name. The text is appended to, never
    // cleared, so several repairs on one record add up one sentence each, every one ending in
    // "\r\n".
    const std::string_view spelled = field.sentenceName.empty() ? field.name : field.sentenceName;
    // The pieces are appended in list order. For StockNumber, old text ABC and new value X this
    // gives "In StockNumber replaced ABC with X, so that it can be imported.\r\n".
    for (const std::string_view piece :
         {std::string_view("In "), spelled, std::string_view(" replaced "), oldText,
          std::string_view(" with "), newValue,
          std::string_view(", so that it can be imported.\r\n")}) {
        text.append(piece);
    }
}

// With length 40 and maximum 30 this reads "the field Color has a length of 40 where 30 is the
// maximum length." and then the trimming note on its own line.
std::string overLength(std::string_view fieldName, std::size_t length, std::int32_t maxLength) {
    return "the field " + std::string(fieldName) + " has a length of " + std::to_string(length) +
           " where " + std::to_string(maxLength) +
           " is the maximum length.\r\nThe data might be trimmed or changed.";
}

std::string_view tooManyOptions() {
    return "Too many options; a maximum of 40 options is supported.";
}

std::string inputUnopenable(std::string_view path, std::string_view reason) {
    return "The input file could not be opened: " + std::string(path) + " (" + std::string(reason) +
           ")";
}

std::string readFailed(std::uint64_t line) {
    return "Reading the input file failed on line " + std::to_string(line) +
           "; the rest of the file was not checked.";
}

namespace {

// The system's reason in brackets before the sentence's end, where there is one; Windows ends
// its reasons with a full stop of their own.
std::string withReason(std::string sentence, std::string_view reason) {
    // "Access is denied." becomes " (Access is denied)" before the closing full stop. A reason
    // that is only "." ends up empty, so no brackets are added, the same as for an empty reason.
    if (!reason.empty() && reason.back() == '.') reason.remove_suffix(1);
    if (!reason.empty()) sentence += " (" + std::string(reason) + ")";
    return sentence + ".";
}

}  // namespace

// For a path and an empty reason this ends in "could not be written." with no brackets.
std::string outputUnwritable(std::string_view path, std::string_view reason) {
    return withReason("The output file " + std::string(path) + " could not be written", reason);
}

std::string staleUnremovable(std::string_view path, std::string_view reason) {
    return withReason(
        "The output file " + std::string(path) + " from an earlier check could not be removed",
        reason);
}

std::string inputChanged(std::string_view path) {
    return "The input file " + std::string(path) +
           " changed while it was checked; no side file was written.";
}

std::string inputBusy(std::string_view path) {
    return "The input file " + std::string(path) +
           " is being checked by another program; no side file was changed.";
}

namespace {

// Where a hint can be mended by converting, it says so: the one step that mends it.
constexpr std::string_view convertStep =
    "kavro-convert, or \"Convert for import...\" in the window, ";

}  // namespace

// Unlike the other file hints this one does not use convertStep; it names both the converter's
// arguments and the window.
std::string_view workbookHint() {
    return "The file is a spreadsheet workbook (.xlsx, .ods or .xls), not CSV text; convert it "
           "with kavro-convert FILE FILE.import.csv and check that file, or load it in the "
           "window, which does both (an .xls must first be saved as .xlsx).";
}

// convertStep ends in ", " so that the sentence runs on into its verb: "...instead of commas;
// kavro-convert, or ... in the window, writes the file again with commas as the separator."
std::string separatorHint(std::string_view separatorName) {
    return "The fields are separated by " + std::string(separatorName) + " instead of commas; " +
           std::string(convertStep) + "writes the file again with commas as the separator.";
}

// Built from convertStep like separatorHint, so a change to that step changes both sentences.
std::string byteOrderMarkHint() {
    return "The file starts with an invisible UTF-8 byte-order mark that makes the first record "
           "fail; " +
           std::string(convertStep) + "writes the file again without it.";
}

std::string_view utf16Hint() {
    return "The file is UTF-16 text, which spreadsheet programs write as \"Unicode text\"; save "
           "it from the spreadsheet program as 8-bit text (CSV) instead.";
}

// The converter step is named once and covers both "" and \"" inside a value.
std::string doubledQuotesHint() {
    return "Quotes inside values are written doubled (\"\"), as spreadsheet programs write them, "
           "but the import expects a quote inside a value written as \\\"; " +
           std::string(convertStep) + "rewrites each \"\" and each \\\"\" inside a value as \\\".";
}

// Only a final two-unit ending equal to lineBreak is cut, and only once: "x\r\n\r\n" comes back as
// "x\r\n", and a text shorter than two units is returned whole.
std::string_view withoutFinalLineBreak(std::string_view text) {
    if (text.size() >= 2 && text.substr(text.size() - 2) == lineBreak) {
        text.remove_suffix(2);
    }
    return text;
}

// message holds the text without its final break. messageEnd is lineBreak only when a break was
// cut, and empty otherwise.
void setMessage(Finding& finding, std::string_view text) {
    finding.message = withoutFinalLineBreak(text);
    // The framing's own text, which outlives every copy of the finding.
    finding.messageEnd = finding.message.size() < text.size() ? lineBreak : std::string_view();
}

std::string recordHeading(std::uint64_t record, std::uint64_t line) {
    return std::string(errorBlockStart) + std::to_string(record) + " on line " +
           std::to_string(line) + "\r\n";
}

// Hands the lines to `use` piece by piece, in this order, and builds no string of its own. A
// finding without a value writes nothing after "Containing: ". A message that came with a final
// break gets messageEnd and then lineBreak, so a blank line follows it; one without gets only
// lineBreak.
void fieldErrorLines(const Finding& finding, const std::function<void(std::string_view)>& use) {
    use("The Field:  ");
    use(finding.fieldName);
    use("\r\nContaining: ");
    use(finding.value.value_or(std::string_view()));
    use("\r\nError:");
    use(finding.message);
    use(finding.messageEnd);
    use(lineBreak);
}

std::string reportWarningStart(std::uint64_t line) {
    return std::string(warningLineStart) + std::to_string(line) + ", ";
}

// Ends in two line breaks, leaving a blank line between the preamble and the first warning.
std::string_view warningPreamble() {
    return "Warnings are probably not errors, but should be treated as pointers to improve the "
           "datafile.\r\nThey are given only ONCE for each field and type of error.\r\n\r\n";
}

}  // namespace wording
}  // namespace kavro
