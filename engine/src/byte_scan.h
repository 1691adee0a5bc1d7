// The searches that the reader's path for plain records spends its time in, in a plain form
// and in vector forms that look at 16 or 32 bytes at a time. Every form finds the same byte.
#pragma once

#include <vector>

namespace kavro {

struct ByteScanner {
    const char* name;
    // The first LF, CR, blank, quote or comma in [from, to), or `to`: what ends an unquoted
    // value, or does not belong in one of a plain record.
    const char* (*valueEnd)(const char* from, const char* to);
    // The first quote, CR or LF in [from, to), or `to`: what a quoted value's scan stops at.
    const char* (*quoteOrLineBreak)(const char* from, const char* to);
};

// The fastest form this processor runs.
const ByteScanner& fastestByteScanner();
// The plain form, which the others are compared with.
const ByteScanner& plainByteScanner();
// Every form this processor runs, the plain one first.
std::vector<const ByteScanner*> availableByteScanners();

}  // namespace kavro
