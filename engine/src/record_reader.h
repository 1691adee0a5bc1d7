// The reader that takes one record from the input.
#pragma once

#include "input_source.h"
#include "record_state.h"

namespace kavro {

// Resets the record's flags and field values, as a record begins.
void beginRecord(RecordState& state);
// Reads one record into state.recordFields and state.currentLine.
bool readRecord(InputSource& input, RecordState& state);
// Passes over the lines at the input's cursor that hold nothing but spaces and tabs, as many
// as the bytes at hand hold, counting each as a record and a line, as readRecord would read
// each as a blank record: a file of blank lines is read at the speed of a scan. False when
// there was none, or a record was begun (currentLine is not empty); a line that may go on in
// bytes not yet read is left to readRecord.
bool skipBlankLines(InputSource& input, RecordState& state);

}  // namespace kavro
