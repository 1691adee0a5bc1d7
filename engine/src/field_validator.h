// The validator of a record's fields.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kavro/check.h"
#include "record_state.h"

namespace kavro {

// The error that failed a record's field: its kind, the field (number from 1), its value as it
// stood at the start of its turn (a view into its slot) and the text, with its final line
// break where it has one.
struct FieldError {
    FindingKind kind = FindingKind::TooLong;
    int fieldNumber = 0;
    std::string_view value;
    std::string message;
};

// Validates the fields in order, giving their warnings as they are found: the first error ends
// it and is returned. The values that pass are left trimmed and without their quotes.
std::optional<FieldError> validateFields(RecordState& state);

}  // namespace kavro
