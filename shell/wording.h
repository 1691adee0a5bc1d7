// Every sentence, label and caption that the windows show, as UTF-8, in one place: the faces
// spell nothing out themselves. Numbers are plain decimal digits, as kavro-check prints them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "field_fixes.h"
#include "finding_order.h"
#include "kavro/check.h"

namespace kavro::shell::wording {

// ---- The window ------------------------------------------------------------------------------

inline constexpr std::string_view normalCaption = "Kavro Syntax Checker GUI";
inline constexpr std::string_view busyCaption = "Kavro Syntax Checker GUI (Busy)";
inline constexpr std::string_view workingLabel = "Working ...";

// Menu items and buttons, with '&' before the mnemonic; a face that shows no mnemonics drops it.
inline constexpr std::string_view fileMenu = "&File";
inline constexpr std::string_view loadFileItem = "&Load file";
inline constexpr std::string_view recentFilesItem = "&Recent files";
inline constexpr std::string_view noRecentFiles = "(none)";
inline constexpr std::string_view saveReportItem = "&Save report as...";
inline constexpr std::string_view convertItem = "&Convert for import...";
inline constexpr std::string_view exportFindingsItem = "&Export findings...";
inline constexpr std::string_view saveCorrectedItem = "Save c&orrected file as...";
inline constexpr std::string_view exportRejectsItem = "Export rejects as &workbook...";
inline constexpr std::string_view exitItem = "E&xit";
inline constexpr std::string_view helpMenu = "&Help";
inline constexpr std::string_view userGuideItem = "&User's guide";
inline constexpr std::string_view aboutItem = "&About";
inline constexpr std::string_view cancelButton = "Cancel";
inline constexpr std::string_view openButton = "Open";
inline constexpr std::string_view showFolderButton = "Show folder";
inline constexpr std::string_view reportTab = "Report";
inline constexpr std::string_view findingsTab = "Findings";

// The titles of the save dialogs.
inline constexpr std::string_view saveReportTitle = "Save report as";
inline constexpr std::string_view convertTitle = "Convert for import";
inline constexpr std::string_view exportFindingsTitle = "Export findings";
inline constexpr std::string_view exportOnlyShown = "Only the findings that the filters show";
inline constexpr std::string_view saveCorrectedTitle = "Save corrected file as";
inline constexpr std::string_view exportRejectsTitle = "Export rejects as workbook";
inline constexpr std::string_view chooseSheetTitle = "Choose a sheet";
inline constexpr std::string_view chooseSheetLabel =
    "The workbook has several sheets. Which one holds the stock to convert?";

// "OK file: ", before the side file's path.
std::string sideFileLabel(SideFile file);
// "stock.csv: 200 records: 175 accepted (25 with warnings), 25 rejected", and then
// "; 12 advice findings" when there is advice.
std::string summary(const std::filesystem::path& input, const Summary& summary);
// "Hint: " and the hint's message, as the hints band lists it.
std::string hintLine(std::string_view message);

// What the window says to do after a check, in plain words.
struct NextStepFacts {
    std::filesystem::path input;
    Summary summary;
    bool hints = false;  // the hints band says why records were rejected
};
std::string nextStepAfterCheck(const NextStepFacts& facts);
std::string nextStepAfterCancel();
std::string nextStepAfterFailure();
std::string nextStepAfterUnopenable(const std::filesystem::path& input, std::string_view reason);
std::string nextStepAfterConversionFailure();
// The converter refused the input itself (an unreadable workbook, UTF-16 text, no separator):
// trying again cannot help.
std::string nextStepAfterRefusedInput();
// The conversion wrote `output`, but the window was closed or the work cancelled before its check.
std::string nextStepAfterUncheckedConversion(const std::filesystem::path& output);

// ---- The report pane -------------------------------------------------------------------------

inline constexpr std::string_view checkCancelled =
    "The check was cancelled; the side files are as they were before it.";
inline constexpr std::string_view checkOutOfMemory =
    "The check of this file was stopped because the computer ran out of memory, so there is no "
    "report to show. Close other programs, or split the file into smaller files, and check it "
    "again.";
inline constexpr std::string_view reportNotKept =
    "[Not all of the report could be kept: the temporary folder is full or cannot be written.]";
std::string checkNotRun(std::string_view failure);
// The line shown after the first part of a report in place of the rest of it.
std::string moreOfReport(std::uint64_t moreBytes, std::uint64_t moreLines);

// ---- Conversion ------------------------------------------------------------------------------

std::string conversionOutOfMemory(const std::filesystem::path& output);
std::string conversionCancelled(const std::filesystem::path& output);
std::string conversionFailed(std::string_view message);
// "Converted for import from a.csv:" before the changes, each followed by ';' but the last.
// `sheet`: a workbook's sheet converted; empty for a CSV file.
std::string conversionNoteStart(const std::filesystem::path& input, std::string_view sheet = {});
inline constexpr std::string_view conversionChangedNothing = " nothing needed changing;";

// ---- The About box ---------------------------------------------------------------------------

inline constexpr std::string_view aboutTitle = "About Kavro Syntax Checker";
// The product's name and `version` on the first line, the licence on the second.
std::string aboutBody(std::string_view version);

// ---- Failures that a message box tells -------------------------------------------------------

std::string reportNotSaved(const std::filesystem::path& to, std::string_view reason);
std::string findingsNotExported(const std::filesystem::path& to, std::string_view reason);
// The desktop could not open the side file, or the folder that holds it.
std::string sideFileNotOpened(const std::filesystem::path& target, bool folder,
                              std::string_view reason);
// Neither place of the user's guide holds it: names every place looked at.
std::string userGuideMissing(const std::vector<std::filesystem::path>& placesLookedAt);
std::string userGuideNotOpened(const std::filesystem::path& guide, std::string_view reason);
// Another file is about to be opened while edits are not saved: the question a face asks.
std::string discardEditsQuestion(std::uint64_t editedRecords);
inline constexpr std::string_view noReasonGiven = "the desktop gave no reason";

// ---- The findings table ----------------------------------------------------------------------

// "Error", "Warning", "Hint": the table's cells and the severity filter alike.
std::string severityLabel(Severity severity);
std::string_view columnHeading(int column);
inline constexpr std::string_view severityFilterLabel = "&Severity:";
inline constexpr std::string_view kindFilterLabel = "&Kind:";
inline constexpr std::string_view allSeverities = "All severities";
inline constexpr std::string_view allKinds = "All kinds";
// "text-after-quote (12)".
std::string kindChoice(FindingKind kind, std::uint64_t count);
// "12 of 40 findings shown", and what the table could not hold.
std::string countLine(std::uint64_t shown, std::uint64_t held, std::uint64_t total);
// A message's tooltip: the whole message, then what its kind means.
std::string messageTooltip(std::string_view message, FindingKind kind);

// Context menu of the table.
inline constexpr std::string_view copyItem = "&Copy";
inline constexpr std::string_view copyRecordItem = "Copy &record";
inline constexpr std::string_view showRecordItem = "&Show record";

// ---- The record pane -------------------------------------------------------------------------

inline constexpr std::string_view selectFinding = "Select a finding to see its record.";
// The headings of the record's list of fields.
inline constexpr std::string_view fieldNumberHeading = "No.";
inline constexpr std::string_view fieldNameHeading = "Field";
inline constexpr std::string_view fieldValueHeading = "Value";
inline constexpr std::string_view wholeFileFinding = "This finding is about the whole file.";
inline constexpr std::string_view recordUnreadable =
    "[The record could not be read from the file; it may have changed since the check.]";
std::string recordCut(std::uint64_t shownBytes);

// ---- The record editor -----------------------------------------------------------------------

inline constexpr std::string_view editRecordItem = "&Edit record";
// The keys are F8 and Shift+F8; a face shows them as its toolkit shows shortcuts.
inline constexpr std::string_view nextRejectedItem = "&Next rejected record";
inline constexpr std::string_view previousRejectedItem = "&Previous rejected record";
inline constexpr std::string_view undoItem = "&Undo";
inline constexpr std::string_view redoItem = "&Redo";
inline constexpr std::string_view closeEditorButton = "Close";
inline constexpr std::string_view fieldRuleHeading = "Rule";
inline constexpr std::string_view fieldMarksHeading = "Findings";
// A fix's button, e.g. "Quote this field".
std::string_view fixLabel(FieldFix fix);
// "Text, at most 50 characters, required, quoted": the catalogue's rule of one field in words.
std::string fieldRule(const FieldSpec& field);
// "Record 12, line 14".
std::string editorHeading(std::uint64_t record, std::uint64_t firstLine);
// "Rejected record 3 of 40".
std::string rejectedPosition(std::uint64_t position, std::uint64_t count);
// "Rejected: 2 errors, 1 warning", "Passes", "Passes with 1 warning".
std::string editorVerdict(std::uint64_t errors, std::uint64_t warnings);
// The Edit column's cell: empty for a record not edited, else "Edited, passes" and so on.
std::string editStateLabel(RecordEditState state);
inline constexpr std::string_view editFilterLabel = "&Edits:";
std::string_view editFilterChoice(EditFilter filter);
inline constexpr std::string_view recordTooLongToEdit =
    "This record is too long to edit here; it is written to the corrected file as it stands.";
inline constexpr std::string_view recordUnreadableToEdit =
    "This record could not be read from the file, so it cannot be edited.";
inline constexpr std::string_view charactersReplaced =
    "Some characters cannot be written in this record's encoding (Windows-1252) and became ?.";
// The input is no longer as it was checked: for opening a record and for saving.
std::string inputChangedSinceCheck(const std::filesystem::path& input);
// The corrected file (or its change list) would be the input.
std::string correctedIsInput(const std::filesystem::path& target);
std::string correctedNotSaved(const std::filesystem::path& target, std::string_view reason);

}  // namespace kavro::shell::wording
