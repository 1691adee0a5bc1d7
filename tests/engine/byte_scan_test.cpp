// The vector forms of the reader's classification test many bytes at once: each must give the
// masks of the plain form, whatever the bytes and wherever they lie.
#include "byte_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace kavro {

// For the comparisons below; found by argument-dependent lookup, so outside the unnamed
// namespace.
bool operator==(const ChunkMasks& a, const ChunkMasks& b) {
    // Both masks must match bit for bit, so a form that agrees on value ends but differs in quote
    // or line-break bits still fails.
    return a.valueEnds == b.valueEnds && a.quotesAndLineBreaks == b.quotesAndLineBreaks;
}

// All three delimited masks must match; a form that marks the same stops but sets a different
// quote or comma bit fails.
bool operator==(const DelimitedMasks& a, const DelimitedMasks& b) {
    return a.stops == b.stops && a.quotes == b.quotes && a.commas == b.commas;
}

// Prints each mask in hex so a failure message shows which bit positions differ; the closing
// std::dec puts the stream back to decimal for the shift count and anything else that follows.
std::ostream& operator<<(std::ostream& out, const DelimitedMasks& masks) {
    return out << std::hex << "{stops " << masks.stops << ", quotes " << masks.quotes << ", commas "
               << masks.commas << "}" << std::dec;
}

std::ostream& operator<<(std::ostream& out, const ChunkMasks& masks) {
    return out << std::hex << "{ends " << masks.valueEnds << ", quotes and line breaks "
               << masks.quotesAndLineBreaks << "}" << std::dec;
}

namespace {

// Bytes that one of the masks marks, and bytes close to them in value or sign that none does.
constexpr char stops[] = {'\n', '\r', ' ', '"', ','};
// Sixteen fillers; below, each becomes a whole chunk of its own and the background for every stop
// byte at every position.
constexpr char others[] = {'a',    '\0',   '\t',   '\\',   '!',    '#',    '+',    '-',
                           '\x0b', '\x0c', '\x80', '\x8a', '\xa0', '\xa2', '\xac', '\xff'};

// From an unaligned place in a buffer of exactly 64 bytes more, so that a sanitizer sees any
// read past the chunk.
ChunkMasks classifyAt(const ByteScanner& scanner, const std::string& chunk, std::size_t shift) {
    // The vector is exactly shift + 64 bytes, so the chunk ends flush with the allocation and any
    // read beyond its 64th byte leaves the buffer.
    std::vector<char> bytes(shift + 64);
    std::copy(chunk.begin(), chunk.end(), bytes.begin() + std::ptrdiff_t(shift));
    // classify receives only a pointer, so the 64 bytes after it are all it may read.
    return scanner.classify(bytes.data() + shift);
}

// Per filler this builds one uniform chunk plus 64 positions times 5 stops, 321 chunks; 16 fillers
// give 5136, and the 2000 random chunks bring the total to 7136, each tried at four shifts for
// every scanner.
TEST(ByteScan, EveryFormGivesThePlainFormsMasks) {
    const ByteScanner& plain = plainByteScanner();
    const std::vector<const ByteScanner*> scanners = availableByteScanners();
    // The plain form must come first: it is the reference, and it is also compared against itself.
    ASSERT_EQ(scanners.front(), &plain);
    std::vector<std::string> chunks;
    for (char filler : others) {
        std::string chunk(64, filler);
        chunks.push_back(chunk);
        for (std::size_t at = 0; at < 64; ++at) {
            for (char stop : stops) {
                // Setting the stop and then restoring the filler leaves each pushed chunk with
                // exactly one stop byte.
                chunk[at] = stop;
                chunks.push_back(chunk);
                chunk[at] = filler;
            }
        }
    }
    // The fixed seed gives the same chunks on every run, so a failure can be repeated.
    std::mt19937 random(17);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < 2000; ++i) {
        std::string chunk(64, '\0');
        // Odd i takes any byte from 0 to 255; even i draws only from the five stops, so those
        // chunks have dense masks.
        for (char& c : chunk) c = static_cast<char>(i % 2 ? byte(random) : stops[byte(random) % 5]);
        chunks.push_back(chunk);
    }
    for (const ByteScanner* scanner : scanners) {
        for (const std::string& chunk : chunks) {
            // The scanner under test reads from four differently aligned addresses, while the
            // reference is always read at shift 0.
            for (std::size_t shift : {0, 1, 7, 31}) {
                ASSERT_EQ(classifyAt(*scanner, chunk, shift), classifyAt(plain, chunk, 0))
                    << scanner->name << " on \"" << chunk << "\", shifted by " << shift;
            }
        }
    }
}

TEST(ByteScan, PlainFormMarksItsOwnBytesOnly) {
    // Indices: quote at 6, comma at 8, space at 10, CR at 12, LF at 14; the tab at 2 and the
    // backslash at 4 must stay unmarked.
    std::string chunk = "ab\tc\\d\"e,f g\rh\ni";
    chunk.resize(64, 'x');
    // A stop in the last byte checks bit 63, the top bit of the mask.
    chunk[63] = ',';
    const ChunkMasks masks = plainByteScanner().classify(chunk.data());
    const auto bits = [](std::initializer_list<int> positions) {
        std::uint64_t mask = 0;
        for (int at : positions) mask |= std::uint64_t(1) << at;
        return mask;
    };
    // Value ends cover all five stop bytes, while the second mask keeps only the quote and the two
    // line breaks.
    EXPECT_EQ(masks.valueEnds, bits({6, 8, 10, 12, 14, 63}));
    EXPECT_EQ(masks.quotesAndLineBreaks, bits({6, 12, 14}));
}

// Same layout as classifyAt, for the converter's classifier, which takes a separator and fills its
// masks through an out parameter.
DelimitedMasks delimitedAt(DelimitedClassifier classify, const std::string& chunk,
                           std::size_t shift, char separator) {
    std::vector<char> bytes(shift + 64);
    std::copy(chunk.begin(), chunk.end(), bytes.begin() + std::ptrdiff_t(shift));
    DelimitedMasks masks;
    classify(bytes.data() + shift, separator, masks);
    return masks;
}

// The converter's classification, for each separator it reads.
TEST(ByteScan, EveryDelimitedFormGivesThePlainFormsMasks) {
    // The plain form must come first as the reference, and the last listed form should be the one
    // returned as fastest.
    const std::vector<DelimitedForm> forms = availableDelimitedForms();
    ASSERT_EQ(forms.front().classify, plainDelimitedClassifier());
    EXPECT_EQ(forms.back().classify, fastestDelimitedClassifier());
    // Line breaks, the quote, and all four separators tried below; for any one separator the other
    // three become unmarked bytes within the same chunks.
    constexpr char marked[] = {'\n', '\r', '"', ',', ';', '\t', '|'};
    std::mt19937 random(23);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<std::string> chunks;
    for (int i = 0; i < 2000; ++i) {
        std::string chunk(64, '\0');
        for (char& c : chunk) {
            // Odd i takes any byte; even i takes only marked bytes, picked by the draw modulo 7.
            c = static_cast<char>(i % 2 ? byte(random) : marked[byte(random) % 7]);
        }
        chunks.push_back(chunk);
    }
    // Every form is compared with the plain form under each separator, because the stop mask
    // depends on it.
    for (const char separator : {',', ';', '\t', '|'}) {
        for (const DelimitedForm& form : forms) {
            for (const std::string& chunk : chunks) {
                for (std::size_t shift : {0, 3, 33}) {
                    ASSERT_EQ(delimitedAt(form.classify, chunk, shift, separator),
                              delimitedAt(plainDelimitedClassifier(), chunk, 0, separator))
                        << form.name << " for '" << separator << "', shifted by " << shift;
                }
            }
        }
    }
}

TEST(ByteScan, PlainDelimitedFormMarksItsOwnBytesOnly) {
    // Indices: ';' at 1, tab at 3, ',' at 5, quote at 7, '|' at 9, CR at 11, LF at 13, space at
    // 15.
    std::string chunk = "a;b\tc,d\"e|f\rg\nh ";
    chunk.resize(64, 'x');
    chunk[63] = ';';
    DelimitedMasks masks;
    plainDelimitedClassifier()(chunk.data(), ';', masks);
    const auto bits = [](std::initializer_list<int> positions) {
        std::uint64_t mask = 0;
        for (int at : positions) mask |= std::uint64_t(1) << at;
        return mask;
    };
    // With ';' as separator, stops are the separator and the line breaks; the tab, '|' and space
    // are not stops here, unlike in the reader's masks.
    EXPECT_EQ(masks.stops, bits({1, 11, 13, 63}));
    EXPECT_EQ(masks.quotes, bits({7}));
    // A comma is marked in its own mask even when it is not the separator.
    EXPECT_EQ(masks.commas, bits({5}));
}

// The fastest scanner is the last one available; on x86-64 there must be at least one form besides
// the plain one.
TEST(ByteScan, FastestFormIsOneThisProcessorRuns) {
    const std::vector<const ByteScanner*> scanners = availableByteScanners();
    EXPECT_EQ(&fastestByteScanner(), scanners.back());
#if defined(__x86_64__)
    EXPECT_GE(scanners.size(), 2u) << "SSE2 is part of every x86-64 processor";
#endif
}

}  // namespace
}  // namespace kavro
