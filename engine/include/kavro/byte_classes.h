// The engine's classification of bytes, 64 at a time with the vector instructions that the
// processor has, for readers of delimited text whose separator is not the import's comma: the
// converter reads spreadsheet exports with it. It depends on nothing.
#pragma once

#include <cstdint>

namespace kavro {

// Bit i stands for byte i of a 64-byte chunk.
struct DelimitedMasks {
    std::uint64_t stops = 0;   // the separator, CR or LF: where an unquoted value ends
    std::uint64_t quotes = 0;  // '"'
    std::uint64_t commas = 0;  // ','
};

// Classifies the 64 bytes from `chunk` for `separator` into `masks`. The masks are written in
// place, each whole, so that reading one of them right after waits on no wider copy.
using DelimitedClassifier = void (*)(const char* chunk, char separator, DelimitedMasks& masks);

// The fastest form this processor runs, and the plain one; every form gives the same masks.
DelimitedClassifier fastestDelimitedClassifier();
DelimitedClassifier plainDelimitedClassifier();

}  // namespace kavro
