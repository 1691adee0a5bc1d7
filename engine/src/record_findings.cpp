// How the parts of the check turn what they find in a record into findings and side-file lines.
#include "record_findings.h"

#include <string>

#include "wording.h"

namespace kavro {

// Any kind not listed here, the header row among them, falls to the header-row wording. The text
// covers one repeat, and callers give it once for each repeat.
std::string problemText(const RecordProblem& problem) {
    switch (problem.kind) {
        case FindingKind::TextAfterQuote:
            return wording::textAfterQuote(problem.fieldNumber);
        case FindingKind::QuoteAfterQuote:
            return wording::quoteAfterQuote(problem.fieldNumber);
        case FindingKind::NotEnoughFields:
            return wording::notEnoughFields(problem.fieldsGot);
        case FindingKind::TooManyFields:
            return std::string(wording::tooManyFields());
        case FindingKind::RecordTooLong:
            return wording::recordTooLong(problem.longestRecord);
        default:
            return std::string(wording::headerRow());
    }
}

// Fills in only the record's location from the state; the field, value and message are left for
// the caller to set.
Finding recordFinding(const RecordState& state, FindingKind kind) {
    Finding finding;
    finding.kind = kind;
    finding.severity = severityOf(kind);
    finding.record = static_cast<std::uint64_t>(state.recordNumber);
    finding.line = static_cast<std::uint64_t>(state.lineNumber);
    finding.firstLine = static_cast<std::uint64_t>(state.firstLine);
    finding.offset = state.recordOffset;
    finding.length = state.recordLength;
    return finding;
}

void forEachProblemText(const RecordState& state,
                        const std::function<void(std::string_view)>& use) {
    // An empty line is reported only when the reader recorded no other problem for the record. A
    // problem with repeats of 3 gives its text three times, and one with 0 gives none.
    if (state.emptyLine && state.recordProblems.empty()) use(wording::emptyLine());
    for (const RecordProblem& problem : state.recordProblems) {
        const std::string text = problemText(problem);
        for (std::uint64_t i = 0; i < problem.repeats; ++i) use(text);
    }
}

std::string recordProblemText(const RecordState& state) {
    std::string text;
    // Joins the pieces in the order forEachProblemText gives them, so the whole text is held in
    // memory at once.
    forEachProblemText(state, [&text](std::string_view piece) { text += piece; });
    return text;
}

void reportFieldError(const RecordState& state, const FieldError& error) {
    // Without an observer nothing is built. Field numbers count from 1, so field 1 is named by
    // catalogue entry 0.
    if (state.observer == nullptr) return;
    Finding finding = recordFinding(state, error.kind);
    finding.fieldNumber = error.fieldNumber;
    finding.fieldName = fieldCatalogue[std::size_t(error.fieldNumber - 1)].name;
    finding.value = error.value;
    wording::setMessage(finding, error.message);
    state.observer->finding(finding);
}

void giveWarning(RecordState& state, FieldWarning&& warning) {
    // The flag is set before the observer check, so a record is still marked warned when no one
    // observes it.
    state.hasWarning = true;
    if (state.observer == nullptr) return;
    // The message is moved into the record's warning texts, and the finding's message views that
    // stored copy, not the moved-from warning.
    const std::string& text = state.warningTexts.emplace_back(std::move(warning.message));
    Finding finding = recordFinding(state, warning.kind);
    finding.fieldNumber = warning.fieldNumber;
    finding.fieldName = fieldCatalogue[std::size_t(warning.fieldNumber - 1)].name;
    finding.value = warning.value;
    finding.message = text;
    state.observer->finding(finding);
}

}  // namespace kavro
