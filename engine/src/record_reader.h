// The reader that takes one record from the input.
#pragma once

#include "input_source.h"
#include "record_state.h"

namespace kavro {

// Resets the record's flags and field values, as a record begins.
void beginRecord(RecordState& state);
// Reads one record into state.recordFields and state.currentLine.
bool readRecord(InputSource& input, RecordState& state);

}  // namespace kavro
