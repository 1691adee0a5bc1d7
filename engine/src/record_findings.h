// How the parts of the check turn what they find in a record into findings.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "field_validator.h"
#include "kavro/check.h"
#include "record_state.h"

namespace kavro {

// A finding about the current record, its location filled in.
Finding recordFinding(const RecordState& state, FindingKind kind);
// The text of one repeat of the problem, as the report gives it after "ERROR: ".
std::string problemText(const RecordProblem& problem);
// The reader's errors as one text, as the report and the ERROR file give it after "ERROR: ".
// It can be long: the engine itself writes it piece by piece with forEachProblemText.
std::string recordProblemText(const RecordState& state);
void forEachProblemText(const RecordState& state, const std::function<void(std::string_view)>& use);

// A warning about one field, given as it is found.
struct FieldWarning {
    FindingKind kind = FindingKind::RequiredEmpty;
    int fieldNumber = 0;
    std::string_view value;  // after trimming and quote removal, before any repair
    std::string message;
};

// Reports the error that failed the record's validation.
void reportFieldError(const RecordState& state, const FieldError& error);
// Marks the record as warned and reports the warning. Its text is kept with the record, so
// that the finding's message stays valid until the next record: the side files' writer
// writes a record's warnings only at its verdict, and one can be as long as the record.
void giveWarning(RecordState& state, FieldWarning&& warning);

}  // namespace kavro
