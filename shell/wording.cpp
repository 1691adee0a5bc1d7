/*
 * Builds the English sentences and labels the window shows, as UTF-8 strings, from counts, paths
 * and enum values handed in by its callers. A path appears either whole, through files::pathText,
 * or by file name only, through nameOf. Free text from elsewhere passes through displayText before
 * it is quoted. Singular and plural forms are chosen by hand from the counts. The functions keep
 * no state and need no order of calls.
 */
#include "wording.h"

#include <array>

#include "kavro/system_files.h"

namespace kavro::shell::wording {

namespace fs = std::filesystem;

namespace {

std::string number(std::uint64_t value) { return std::to_string(value); }

// Only the file name, without its folder, appears in the sentences that use this.
std::string nameOf(const fs::path& path) { return files::pathText(path.filename()); }

std::string sideFileName(const fs::path& input, SideFile file) {
    // The side file's path comes from the input's path through sideFilePath, so the sentence names
    // the file that belongs to that input.
    return nameOf(sideFilePath(input, file));
}

// "the 25 accepted records", "the one accepted record".
std::string theCounted(std::uint64_t count, std::string_view what) {
    // Only a count of 1 is spelled out; 0 takes the plural, "the 0 accepted records".
    if (count == 1) return "the one " + std::string(what) + " record";
    return "the " + number(count) + " " + std::string(what) + " records";
}

std::string whereRejectedAre(const NextStepFacts& facts) {
    const std::string errorFile = sideFileName(facts.input, SideFile::Error);
    // One rejected record gives "The rejected record is in NAME with its error."; three give "The
    // 3 rejected records are in NAME with their errors."
    if (facts.summary.rejected == 1)
        return "The rejected record is in " + errorFile + " with its error.";
    return "The " + number(facts.summary.rejected) + " rejected records are in " + errorFile +
           " with their errors.";
}

std::string uploadSentence(const NextStepFacts& facts) {
    const Summary& counts = facts.summary;
    const std::string upload = "Upload " + sideFileName(facts.input, SideFile::Ok) + ": it holds ";
    // With rejects, the sentence gives the accepted count and then where the rejected records are;
    // the warning count is added only when nothing was rejected.
    if (counts.rejected > 0) {
        return upload + theCounted(counts.accepted, "accepted") + ". " + whereRejectedAre(facts);
    }
    const std::string all =
        upload + (counts.accepted == 1 ? "the file's one record"
                                       : "all " + number(counts.accepted) + " records");
    // Ten accepted records, none rejected and two with warnings give "...it holds all 10 records;
    // NAME lists the 2 with warnings."
    if (counts.withWarnings == 0) return all + ".";
    return all + "; " + sideFileName(facts.input, SideFile::Warning) + " lists " +
           (counts.withWarnings == 1 ? std::string("the one")
                                     : "the " + number(counts.withWarnings)) +
           " with warnings.";
}

}  // namespace

std::string sideFileLabel(SideFile file) {
    // The shared label gets " file: " appended, so the row reads as a label followed by the path.
    return std::string(kavro::sideFileLabel(file)) + " file: ";
}

std::string summary(const fs::path& input, const Summary& summary) {
    std::string text = nameOf(input) + ": " + summaryCounts(summary);
    // Advice is added only when there is some: 1 gives "; 1 advice finding", 3 gives "; 3 advice
    // findings".
    if (summary.advice > 0) {
        text += "; " + number(summary.advice) +
                (summary.advice == 1 ? " advice finding" : " advice findings");
    }
    return text;
}

std::string hintLine(std::string_view message) { return "Hint: " + displayText(message); }

std::string nextStepAfterCheck(const NextStepFacts& facts) {
    const Summary& counts = facts.summary;
    // The cases are tested in order: an OK file that was not written while I/O errors occurred,
    // then a file with no records, then no accepted record; the hints flag only changes where that
    // last sentence points the user.
    if (counts.outcome(SideFile::Ok) != SideFileOutcome::Written && !counts.ioErrors.empty()) {
        return "No file can be uploaded from this check: the report says what went wrong.";
    }
    if (counts.records == 0) return "The file holds no records, so there is nothing to upload.";
    if (counts.accepted == 0) {
        return facts.hints ? "No record can be imported: see the hint above."
                           : "No record can be imported: the report says why each was rejected.";
    }
    return uploadSentence(facts);
}

std::string nextStepAfterCancel() {
    return "Nothing was checked to the end: load the file again to check it.";
}

std::string nextStepAfterFailure() {
    return "Nothing can be uploaded from this check: the text below says why.";
}

std::string nextStepAfterUnopenable(const fs::path& input, std::string_view reason) {
    return nameOf(input) + " could not be opened (" + std::string(reason) +
           "), so it is no longer among the recent files.";
}

std::string nextStepAfterConversionFailure() {
    return "Nothing was converted: File > Convert for import... tries again, perhaps under "
           "another name.";
}

std::string nextStepAfterRefusedInput() {
    return "Nothing was converted: save the file from its spreadsheet program as .xlsx or as "
           "CSV, then File > Load file reads that.";
}

std::string nextStepAfterUncheckedConversion(const fs::path& output) {
    return nameOf(output) + " was converted but not checked: File > Load file checks it.";
}

std::string checkNotRun(std::string_view failure) {
    return "The check could not be run: " + displayText(failure);
}

// The sentence gives the lines before the bytes, although bytes is the first parameter.
std::string moreOfReport(std::uint64_t moreBytes, std::uint64_t moreLines) {
    return "[The report goes on for " + number(moreLines) + " more lines (" + number(moreBytes) +
           " bytes) that are not shown here; File > Save report as... saves the whole report.]";
}

std::string conversionOutOfMemory(const fs::path& output) {
    // The output is named by its whole path.
    return "The conversion was stopped because the computer ran out of memory; " +
           files::pathText(output) + " is as it was before it.";
}

std::string conversionCancelled(const fs::path& output) {
    return "The conversion was cancelled; " + files::pathText(output) + " is as it was before it.";
}

std::string conversionFailed(std::string_view message) {
    return "The file could not be converted: " + displayText(message);
}

std::string conversionNoteStart(const fs::path& input, std::string_view sheet) {
    std::string start = "Converted for import from " + files::pathText(input);
    // The sheet is named only when one was chosen; an empty sheet gives "Converted for import from
    // PATH:".
    if (!sheet.empty()) start += ", sheet " + displayText(sheet);
    return start + ":";
}

std::string reportNotSaved(const fs::path& to, std::string_view reason) {
    return "The report could not be saved as " + files::pathText(to) + ": " + std::string(reason) +
           ".";
}

std::string findingsNotExported(const fs::path& to, std::string_view reason) {
    return "The findings could not be exported to " + files::pathText(to) + ": " +
           std::string(reason) + ".";
}

std::string sideFileNotOpened(const fs::path& target, bool folder, std::string_view reason) {
    // A file target gets no prefix; a folder target is preceded by "The folder ".
    return std::string(folder ? "The folder " : "") + files::pathText(target) +
           " could not be opened: " + std::string(reason) + ".";
}

std::string userGuideMissing(const std::vector<fs::path>& placesLookedAt) {
    std::string text = "The user's guide is not installed beside this program. It was looked for";
    // Joins the places as a list: one gives " as A", two give " as A and as B", three give " as A,
    // as B and as C"; an empty list ends the sentence at "looked for.".
    for (std::size_t index = 0; index < placesLookedAt.size(); ++index) {
        text += index == 0 ? " as " : (index + 1 == placesLookedAt.size() ? " and as " : ", as ");
        text += files::pathText(placesLookedAt[index]);
    }
    return text + ".";
}

std::string userGuideNotOpened(const fs::path& guide, std::string_view reason) {
    return "The user's guide " + files::pathText(guide) +
           " could not be opened: " + std::string(reason) + ".";
}

std::string aboutBody(std::string_view version) {
    // The version is inserted as given; the line break splits the About text into its two lines.
    return "Kavro Syntax Checker, version " + std::string(version) +
           "\nCopyright 2026 Kavro. All rights reserved: this software may be used, copied and "
           "passed on only as Kavro permits.";
}

std::string severityLabel(Severity severity) {
    std::string label(severityName(severity));
    // Only an ASCII lower-case first letter is raised, by subtracting 'a' - 'A'; a name that
    // starts with any other byte stays as it is.
    if (!label.empty() && label[0] >= 'a' && label[0] <= 'z') label[0] -= 'a' - 'A';
    return label;
}

std::string_view columnHeading(int column) {
    static constexpr std::array<std::string_view, findingColumnCount> headings = {
        "Severity", "Record", "Line", "Edit", "Field", "Value", "Message"};
    // A column outside 0..headings.size()-1 gets an empty heading instead of reading out of range.
    if (column < 0 || column >= static_cast<int>(headings.size())) return {};
    return headings[static_cast<std::size_t>(column)];
}

std::string kindChoice(FindingKind kind, std::uint64_t count) {
    return std::string(kindId(kind)) + " (" + number(count) + ")";
}

std::string countLine(std::uint64_t shown, std::uint64_t held, std::uint64_t total) {
    std::string text = number(shown) + " of " + number(held) + " findings shown";
    // The second clause appears only when the table holds fewer findings than the total: 20 shown,
    // 100 held and 250 in total give "20 of 100 findings shown; the table holds the first 100 of
    // 250 findings, the report has them all".
    if (total > held) {
        text += "; the table holds the first " + number(held) + " of " + number(total) +
                " findings, the report has them all";
    }
    return text;
}

std::string messageTooltip(std::string_view message, FindingKind kind) {
    std::string meaning(kindMeaning(kind));
    // The kind's meaning gets the same ASCII capitalisation as severityLabel, then follows the
    // message after a blank line, with the kind's id in brackets.
    if (!meaning.empty() && meaning[0] >= 'a' && meaning[0] <= 'z') meaning[0] -= 'a' - 'A';
    return displayText(message) + "\n\n" + meaning + " (" + std::string(kindId(kind)) + ")";
}

std::string recordCut(std::uint64_t shownBytes) {
    return "[The record is longer than " + number(shownBytes) + " bytes; only its start is shown.]";
}

std::string discardEditsQuestion(std::uint64_t editedRecords) {
    const std::string records =
        editedRecords == 1 ? "One record is" : number(editedRecords) + " records are";
    return records +
           " edited and not saved in a corrected file. Let the edits go and open another file?";
}

std::string_view fixLabel(FieldFix fix) {
    switch (fix) {
        case FieldFix::Quote:
            return "Quote this field";
        case FieldFix::ReescapeQuotes:
            return "Write quotes as \\\"";
        case FieldFix::BooleanToBit:
            return "Write as 1 or 0";
        case FieldFix::DecimalPoint:
            return "Write the decimal comma as a point";
    }
    // Reached only for a value outside the enumerators.
    return {};
}

namespace {

std::string_view typeInWords(FieldType type) {
    switch (type) {
        case FieldType::SqlInt:
            return "Whole number up to 2147483647";
        case FieldType::Text:
            return "Text";
        case FieldType::SmallInt:
            return "Whole number up to 32767";
        case FieldType::Decimal:
            return "Decimal number";
        case FieldType::Bit:
            return "1 or 0";
        case FieldType::TinyInt:
            return "Whole number up to 255";
    }
    return {};
}

}  // namespace

std::string fieldRule(const FieldSpec& field) {
    std::string rule(typeInWords(field.type));
    rule += ", at most " + number(static_cast<std::uint64_t>(field.maxLength)) + " character";
    // Only a maxLength of 1 takes the singular: a required, quoted Text field of length 1 reads
    // "Text, at most 1 character, required, in quotes".
    if (field.maxLength != 1) rule += 's';
    rule += field.required ? ", required" : ", may be empty";
    if (field.quoted) rule += ", in quotes";
    return rule;
}

std::string editorHeading(std::uint64_t record, std::uint64_t firstLine) {
    return "Record " + number(record) + ", line " + number(firstLine);
}

std::string rejectedPosition(std::uint64_t position, std::uint64_t count) {
    return "Rejected record " + number(position) + " of " + number(count);
}

namespace {

std::string counted(std::uint64_t count, std::string_view what) {
    // The plural s is dropped only for 1, so 0 gives "0 errors".
    return number(count) + " " + std::string(what) + (count == 1 ? "" : "s");
}

}  // namespace

std::string editorVerdict(std::uint64_t errors, std::uint64_t warnings) {
    // Errors alone decide rejection, and warnings are added to either verdict: 2 errors and 1
    // warning give "Rejected: 2 errors, 1 warning"; no errors and no warnings give "Passes".
    if (errors > 0) {
        std::string verdict = "Rejected: " + counted(errors, "error");
        if (warnings > 0) verdict += ", " + counted(warnings, "warning");
        return verdict;
    }
    if (warnings > 0) return "Passes with " + counted(warnings, "warning");
    return "Passes";
}

std::string editStateLabel(RecordEditState state) {
    switch (state) {
        case RecordEditState::Unedited:
            // An unedited record gets an empty label.
            return {};
        case RecordEditState::Passes:
            return "Edited, passes";
        case RecordEditState::PassesWithWarnings:
            return "Edited, passes with warnings";
        case RecordEditState::Rejected:
            return "Edited, still rejected";
    }
    return {};
}

std::string_view editFilterChoice(EditFilter filter) {
    switch (filter) {
        case EditFilter::All:
            return "All records";
        case EditFilter::Edited:
            return "Edited records";
        case EditFilter::EditedStillRejected:
            return "Edited, still rejected";
        case EditFilter::Unedited:
            return "Records not edited";
    }
    return {};
}

std::string inputChangedSinceCheck(const fs::path& input) {
    // Names the input by its whole path and asks for a new check, since the edits cannot be saved
    // from a changed file.
    return files::pathText(input) +
           " has changed since it was checked, so its records are no longer where the check "
           "found them and no corrected file can be made from it. Check it again to edit its "
           "records.";
}

std::string correctedIsInput(const fs::path& target) {
    return "The corrected file cannot be saved as " + files::pathText(target) +
           ": that is the file that was checked, which is never written over. Choose another "
           "name.";
}

std::string correctedNotSaved(const fs::path& target, std::string_view reason) {
    // Adds that the edits are kept; on a failed save the window model leaves the editor as it was.
    return "The corrected file could not be saved as " + files::pathText(target) + ": " +
           std::string(reason) + ". The edits are kept; try another folder.";
}

}  // namespace kavro::shell::wording
