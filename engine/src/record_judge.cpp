// How a check judges each record it reads, and one record judged alone through the same steps.
#include <algorithm>
#include <cstdint>
#include <string>

#include "engine_internal.h"
#include "kavro/judge_record.h"
#include "wording.h"

namespace kavro {

namespace {

bool isHeaderRow(const RunState& state) {
    for (std::size_t i = 0; i < state.recordFields.size(); ++i) {
        const std::string_view value = state.recordFields[i];
        if (value.size() < 3) return false;
        const bool mustBeDigitFree = i < std::size_t(field::lastDigitFreeHeaderField);
        if (mustBeDigitFree && value.find_first_of("0123456789") != std::string_view::npos) {
            return false;
        }
    }
    return true;
}

// Blank in every field it has, those past the 31st included.
bool isBlankRecord(const RunState& state) {
    if (state.quoteAfterQuote || state.textPastLastField || state.recordTooLong) return false;
    return std::all_of(state.recordFields.begin(), state.recordFields.end(), isBlankAfterTrim);
}

// Each repeat of a message is a finding of its own; the text of one is made once.
void reportRecordProblems(const CheckContext& context, const RunState& state) {
    if (state.observer == nullptr) return;
    for (const RecordProblem& problem : state.recordProblems) {
        const std::string text = problemText(problem);
        Finding finding = recordFinding(context, state, problem.kind);
        std::string name;
        if (problem.fieldNumber != 0) {
            finding.fieldNumber = int(std::min<std::uint64_t>(problem.fieldNumber, INT32_MAX));
            name = fieldNameByNumber(problem.fieldNumber);
            finding.fieldName = name;
        }
        finding.message = wording::withoutFinalLineBreak(text);
        for (std::uint64_t i = 0; i < problem.repeats; ++i) state.observer->finding(finding);
    }
}

// Counts the findings of one record on their way to the caller's observer.
class VerdictObserver : public CheckObserver {
  public:
    VerdictObserver(CheckObserver& observer, RecordVerdict& verdict)
        : observer_(observer), verdict_(verdict) {}

    void finding(const Finding& finding) override {
        if (finding.severity == Severity::Error) ++verdict_.errors;
        if (finding.severity == Severity::Warning) ++verdict_.warnings;
        observer_.finding(finding);
    }

  private:
    CheckObserver& observer_;
    RecordVerdict& verdict_;
};

}  // namespace

RecordRead readNextRecord(CheckContext& context, InputSource& input, RunState& state) {
    beginRecord(context, state);
    const bool readCorrectly = readRecord(context, input, state);
    if (input.failed() || input.stopped()) return RecordRead::CutShort;
    if (readCorrectly) return RecordRead::Whole;
    return isBlankRecord(state) ? RecordRead::Blank : RecordRead::Broken;
}

void judgeReadRecord(CheckContext& context, RunState& state, RecordRead read, bool firstRecord) {
    if (read == RecordRead::Broken) {
        context.hasError = true;
        reportRecordProblems(context, state);
    } else if (firstRecord && isHeaderRow(state)) {
        context.hasError = true;
        state.recordProblems.push_back({FindingKind::HeaderRow});
        reportRecordProblems(context, state);
        read = RecordRead::Broken;
    }
    for (std::string_view& field : state.recordFields) field = trimmedView(field);
    if (read != RecordRead::Whole) return;
    if (validateFields(context, state)) {
        splitOptions(context, state);
    } else {
        reportFieldError(context, state);
    }
}

// A fresh context for each call: what a check gives once only, for the first record that
// earns it, this gives every time.
RecordVerdict judgeRecord(std::string_view recordBytes, CheckObserver& observer,
                          const RecordPlace& place) {
    RecordVerdict verdict;
    VerdictObserver counter(observer, verdict);
    CheckContext context;
    // The reader counts the record and its first line as it begins it.
    context.recordNumber = std::int64_t(place.record) - 1;
    context.lineNumber = std::int64_t(place.firstLine) - 1;
    RunState state;
    state.observer = &counter;
    state.longestRecord = CheckControl().longestRecord;
    InputSource input(recordBytes);
    const RecordRead read = readNextRecord(context, input, state);
    // Bytes in memory are neither cut short by a read error nor stopped.
    if (read == RecordRead::Blank || read == RecordRead::CutShort) {
        verdict.blank = true;
        return verdict;
    }
    state.recordOffset += place.offset;
    judgeReadRecord(context, state, read, place.record == place.firstRecord);
    verdict.rejected = context.hasError;
    verdict.warned = !context.hasError && context.hasWarning;
    return verdict;
}

}  // namespace kavro
