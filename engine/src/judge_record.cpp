// One record judged alone, through the check's own per-record step.
#include "kavro/judge_record.h"

#include <cstdint>

#include "advice.h"
#include "input_source.h"
#include "record_step.h"

namespace kavro {

namespace {

// Counts the findings of one record on their way to the caller's observer.
class VerdictObserver : public CheckObserver {
  public:
    VerdictObserver(CheckObserver& observer, RecordVerdict& verdict)
        : observer_(observer), verdict_(verdict) {}

    void finding(const Finding& finding) override {
        if (finding.severity == Severity::Error) ++verdict_.errors;
        if (finding.severity == Severity::Warning) ++verdict_.warnings;
        if (finding.severity == Severity::Advice) ++verdict_.advice;
        observer_.finding(finding);
    }

  private:
    CheckObserver& observer_;
    RecordVerdict& verdict_;
};

}  // namespace

// A fresh state for each call: what a check gives once only, for the first record that
// earns it, this gives every time.
RecordVerdict judgeRecord(std::string_view recordBytes, CheckObserver& observer,
                          const RecordPlace& place) {
    RecordVerdict verdict;
    VerdictObserver counter(observer, verdict);
    RecordState state;
    // The reader counts the record and its first line as it begins it.
    state.recordNumber = std::int64_t(place.record) - 1;
    state.lineNumber = std::int64_t(place.firstLine) - 1;
    state.observer = &counter;
    state.longestRecord = CheckControl().longestRecord;
    InputSource input(recordBytes);
    const RecordRead read = readNextRecord(input, state);
    // Bytes in memory are neither cut short by a read error nor stopped.
    if (read == RecordRead::Blank || read == RecordRead::CutShort) {
        verdict.blank = true;
        return verdict;
    }
    state.recordOffset += place.offset;
    judgeReadRecord(state, read, place.record == place.firstRecord);
    // The advice on the record alone: with nothing to read back, it names no duplicates.
    RecordAdvice(counter).consider(state);
    verdict.rejected = state.hasError;
    verdict.warned = !state.hasError && state.hasWarning;
    return verdict;
}

}  // namespace kavro
