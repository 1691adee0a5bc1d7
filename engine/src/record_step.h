// The per-record step of every check.
#pragma once

#include "input_source.h"
#include "record_state.h"

namespace kavro {

// How a record came out of the reader, for the step that judges it.
enum class RecordRead {
    CutShort,  // a read error or a stop came first: half a record is neither judged nor written
    Blank,     // nothing but blanks: passed over and counted nowhere
    Broken,    // the reader found the record as a whole wrong: its fields are not judged
    Whole,     // its fields are there to be judged
};

// The per-record step of every check, shared by the check of a file and the judging of one
// record alone, so that both give the same findings. readNextRecord begins the record and
// reads it; judgeReadRecord judges one that is neither cut short nor blank, telling
// state.observer what it finds and leaving the verdict in state.hasError and hasWarning.
// `firstRecord`: the first record of its file that is not blank, which is also tested for
// being a header row.
RecordRead readNextRecord(InputSource& input, RecordState& state);
void judgeReadRecord(RecordState& state, RecordRead read, bool firstRecord);

}  // namespace kavro
