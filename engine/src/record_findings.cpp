// How the parts of the check turn what they find in a record into findings and side-file lines.
#include <string>

#include "engine_internal.h"
#include "wording.h"

namespace kavro {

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

Finding recordFinding(const CheckContext& context, const RunState& state, FindingKind kind) {
    Finding finding;
    finding.kind = kind;
    finding.severity = severityOf(kind);
    finding.record = static_cast<std::uint64_t>(context.recordNumber);
    finding.line = static_cast<std::uint64_t>(context.lineNumber);
    finding.firstLine = static_cast<std::uint64_t>(state.firstLine);
    finding.offset = state.recordOffset;
    finding.length = state.recordLength;
    return finding;
}

void forEachProblemText(const RunState& state, const std::function<void(std::string_view)>& use) {
    if (state.emptyLine && state.recordProblems.empty()) use(wording::emptyLine());
    for (const RecordProblem& problem : state.recordProblems) {
        const std::string text = problemText(problem);
        for (std::uint64_t i = 0; i < problem.repeats; ++i) use(text);
    }
}

std::string recordProblemText(const RunState& state) {
    std::string text;
    forEachProblemText(state, [&text](std::string_view piece) { text += piece; });
    return text;
}

void reportFieldError(CheckContext& context, RunState& state) {
    if (state.observer == nullptr) return;
    Finding finding = recordFinding(context, state, context.errorKind);
    finding.fieldNumber = context.errorField;
    finding.fieldName = context.fieldName;
    finding.value = context.fieldValue;
    finding.message = wording::withoutFinalLineBreak(context.message);
    state.observer->finding(finding);
}

namespace {

// The message goes to the record's warning lines and is emptied. A long one that is the
// record's first warning becomes the line in its own buffer, without a copy: it can hold a value
// as long as the record.
void addWarningLine(std::string& lines, std::string& message) {
    constexpr std::size_t longMessage = 1 << 16;
    if (lines.empty() && message.size() >= longMessage) {
        message.insert(0, wording::warningPrefix);
        message += wording::lineBreak;
        lines.swap(message);
    } else {
        lines += wording::warningPrefix;
        lines += message;
        lines += wording::lineBreak;
    }
    message.clear();
}

}  // namespace

void giveWarning(CheckContext& context, RunState& state, FindingKind kind, int fieldNumber,
                 std::string_view value) {
    context.hasWarning = true;
    if (state.observer != nullptr) {
        Finding finding = recordFinding(context, state, kind);
        finding.fieldNumber = fieldNumber;
        finding.fieldName = fieldCatalogue[std::size_t(fieldNumber - 1)].name;
        finding.value = value;
        finding.message = context.message;
        state.observer->finding(finding);
    }
    addWarningLine(state.warningStream, context.message);
}

}  // namespace kavro
