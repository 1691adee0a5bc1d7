// What the reader's path for plain records looks for, 64 bytes at a time: a plain form, and
// vector forms that test 16 or 32 bytes with each instruction. Every form gives the same masks.
#pragma once

#include <cstdint>
#include <vector>

#include "kavro/byte_classes.h"

namespace kavro {

// Bit i stands for byte i of a 64-byte chunk.
struct ChunkMasks {
    // LF, CR, blank, quote or comma: what ends an unquoted value, or does not belong in one of
    // a plain record.
    std::uint64_t valueEnds = 0;
    // Quote, CR or LF: what the scan of a quoted value stops at.
    std::uint64_t quotesAndLineBreaks = 0;
};

struct ByteScanner {
    const char* name;
    // Classifies the 64 bytes from `chunk`.
    ChunkMasks (*classify)(const char* chunk);
};

// The fastest form this processor runs.
const ByteScanner& fastestByteScanner();
// The plain form, which the others are compared with.
const ByteScanner& plainByteScanner();
// Every form this processor runs, the plain one first.
std::vector<const ByteScanner*> availableByteScanners();

struct DelimitedForm {
    const char* name;
    DelimitedClassifier classify;
};

// Every form of the classification for delimited text that this processor runs, the plain one
// first.
std::vector<DelimitedForm> availableDelimitedForms();

}  // namespace kavro
