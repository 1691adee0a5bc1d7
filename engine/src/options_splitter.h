// The splitter of the Options field.
#pragma once

#include "record_state.h"

namespace kavro {

// Splits the Options field into state.optionValues; false when there were more than fit, the
// rest dropped with a warning.
bool splitOptions(RecordState& state);

}  // namespace kavro
