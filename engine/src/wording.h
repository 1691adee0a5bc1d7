// Every text that the check gives, and the framing of the report and the side files. Nothing
// else in the engine spells out a message.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "kavro/check.h"

namespace kavro {

// What a kind of finding is about, which decides how the report and the side files frame it.
enum class KindScope {
    Record,       // the record as a whole, as the reader found it
    Field,        // one field of a record
    InputOutput,  // a failure of input or output
    File,         // a hint on the file's format
};
KindScope scopeOf(FindingKind kind);

}  // namespace kavro

namespace kavro::wording {

// Record-level errors, without the "ERROR: " before them.
std::string textAfterQuote(std::uint64_t fieldNumber);
std::string quoteAfterQuote(std::uint64_t fieldNumber);
std::string notEnoughFields(std::uint64_t fieldsGot);
std::string_view tooManyFields();
std::string_view headerRow();
std::string recordTooLong(std::uint64_t limit);
std::string_view emptyLine();

// Field errors: the text after "Error:".
std::string_view dealerIdMissing();
std::string_view notProperlyQuoted();
std::string quotesRequired(std::string_view fieldName);
std::string tooLong(std::size_t length, std::int32_t maxLength);
std::string_view illegalDecimal();
std::string illegalBit(std::string_view value);
std::string_view illegalInteger();
std::string_view sqlIntRange();
std::string_view smallIntRange();
std::string_view tinyIntRange();

// Warnings.
std::string requiredEmpty(std::string_view fieldName);
std::string numberExpected(std::string_view fieldName);
// Appended to `text`, so that an old text as long as the record is copied once only.
void appendRepairSentence(std::string& text, const FieldSpec& field, std::string_view oldText,
                          std::string_view newValue);
std::string overLength(std::string_view fieldName, std::size_t length, std::int32_t maxLength);
std::string_view tooManyOptions();

// Failures of input and output, without the "ERROR: " before them.
std::string inputUnopenable(std::string_view path, std::string_view reason);
std::string readFailed(std::uint64_t line);
// With the system's reason, where there is one.
std::string outputUnwritable(std::string_view path, std::string_view reason);
std::string staleUnremovable(std::string_view path, std::string_view reason);
std::string inputChanged(std::string_view path);
std::string inputBusy(std::string_view path);

// Hints on the file's format, one sentence each without a line break. `separatorName` is the
// separator's name in the plural ("semicolons").
std::string_view workbookHint();
std::string separatorHint(std::string_view separatorName);
std::string byteOrderMarkHint();
std::string_view utf16Hint();
std::string doubledQuotesHint();

// The message as a finding carries it: without one final line break, which goes to the
// finding's messageEnd.
std::string_view withoutFinalLineBreak(std::string_view text);
// Fills the finding's message and messageEnd from a text as the check gives it, which stays
// where it is while the finding is in use.
void setMessage(Finding& finding, std::string_view text);

// The framing of the report and of the side files' blocks.
inline constexpr std::string_view lineBreak = "\r\n";
inline constexpr std::string_view errorPrefix = "ERROR: ";
inline constexpr std::string_view warningPrefix = "Warning: ";
inline constexpr std::string_view recordLinePrefix = "Line: ";
std::string recordHeading(std::uint64_t record, std::uint64_t line);
// The lines of a field error's finding, handed on piece by piece: its value can be as long as
// a record.
void fieldErrorLines(const Finding& finding, const std::function<void(std::string_view)>& use);
// A report's warning line up to its message, which follows with a line break.
std::string reportWarningStart(std::uint64_t line);
std::string_view warningPreamble();

}  // namespace kavro::wording
