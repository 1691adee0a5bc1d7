// The state of one run's current record, which the reader, the validator and the options
// splitter share.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "byte_scan.h"
#include "kavro/check.h"

namespace kavro {

// An error that the reader (or the header-row test) found in a whole record. A message that
// repeats in one field is kept once with its count, so that a record full of them takes no
// memory for them.
struct RecordProblem {
    FindingKind kind;
    std::uint64_t fieldNumber = 0;  // as counted, for the quoting errors
    std::uint64_t repeats = 1;
    std::uint64_t fieldsGot = 0;      // for the field-count errors
    std::uint64_t longestRecord = 0;  // for record-too-long, the limit it passed
};

// Where a field's bytes lie in currentLine: from the first byte after the separator before it
// to the last byte before the separator or line end after it.
struct FieldSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// A field as readRecord took it, for a record read on its own: its place and its text as read.
struct ReadField {
    FieldSpan span;
    std::string text;
};

// The state of one run's current record, which the reader, the validator and the options
// splitter share, with where the run stands. The texts are views: into the input's buffer
// while they are the bytes as read, into the owned buffers below once they are not. A view is
// valid until the next record is read; the run empties them all before each record. A state
// serves one run only.
struct RecordState {
    // Counted by the reader: the records begun so far and the line the current one ends on.
    std::int64_t lineNumber = 0;
    std::int64_t recordNumber = 0;
    // The record's verdict so far.
    bool hasError = false;
    bool hasWarning = false;
    // A field whose quoting error is given once per check has had it.
    bool onceQuotingErrorGiven = false;

    std::array<std::string_view, fieldCount> recordFields;
    std::array<FieldSpan, fieldCount> fieldSpans;
    std::string_view currentLine;
    // Views into the Options field.
    std::array<std::string_view, optionSlotCount> optionValues;

    // Filled by readRecord: what is wrong with the record as a whole, in the order found.
    std::vector<RecordProblem> recordProblems;
    bool emptyLine = false;
    // A field past the 31st held more than blanks: such a record is never blank.
    bool textPastLastField = false;
    // Where the record lies: its first line, its first byte in the input and its length.
    std::int64_t firstLine = 0;
    std::uint64_t recordOffset = 0;
    std::uint64_t recordLength = 0;

    // Receives the findings of the validator and the options splitter; none in tests of one
    // part.
    CheckObserver* observer = nullptr;

    // Set by readRecord when a quote followed a closing quote: such a record is never blank.
    bool quoteAfterQuote = false;
    // The longest record that readRecord reads; a longer one it rejects as record-too-long.
    std::uint64_t longestRecord = std::uint64_t{1} << 30;
    // Set by readRecord for such a record, which is never blank.
    bool recordTooLong = false;
    // readRecord reads a plain record without the state machine. Tests turn it off to compare.
    bool plainRecordShortcut = true;
    // The searches that shortcut uses. Tests compare every form.
    const ByteScanner* scanner = &fastestByteScanner();
    // validateFields passes a value that needs no remark in one test. Tests turn it off to
    // compare.
    bool fieldShortcut = true;

    // When set, readRecord adds every field it completes to it, those past the 31st included.
    // The plain-record shortcut fills the slots only, so it is turned off where this is set.
    std::vector<ReadField>* fieldLog = nullptr;

    // The texts of the record's warnings, which their findings' messages view. They do not
    // move as more are added.
    std::deque<std::string> warningTexts;

    // Field texts that are no run of the input's bytes (a byte was dropped inside them).
    std::array<std::string, fieldCount> ownedFields;
    std::string fieldText;  // such a text while it is being read
    // The record's text once it is changed or is more than one run of the input's bytes.
    std::string ownedLine;

    // Replaces `length` bytes of currentLine at `at` by `text`.
    void replaceInLine(std::size_t at, std::size_t length, std::string_view text);
    void clearRecordFields() { recordFields = {}; }
};

}  // namespace kavro
