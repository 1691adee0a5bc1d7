// Every sentence, label and caption that the windows show, as UTF-8, in one place: the faces
// spell nothing out themselves. Numbers are plain decimal digits, as kavro-check prints them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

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
inline constexpr std::string_view exitItem = "E&xit";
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
inline constexpr std::string_view chooseSheetTitle = "Choose a sheet";
inline constexpr std::string_view chooseSheetLabel =
    "The workbook has several sheets. Which one holds the stock to convert?";

// "OK file: ", before the side file's path.
std::string sideFileLabel(SideFile file);
// "stock.csv: 200 records: 175 accepted (25 with warnings), 25 rejected".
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

// ---- Failures that a message box tells -------------------------------------------------------

std::string reportNotSaved(const std::filesystem::path& to, std::string_view reason);
std::string findingsNotExported(const std::filesystem::path& to, std::string_view reason);
// The desktop could not open the side file, or the folder that holds it.
std::string sideFileNotOpened(const std::filesystem::path& target, bool folder,
                              std::string_view reason);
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

}  // namespace kavro::shell::wording
