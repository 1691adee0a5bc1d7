// The vector forms of the reader's searches look at many bytes at once and at the last few one
// by one: each must stop where the plain form stops, wherever the byte lies.
#include "byte_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavro {
namespace {

using Search = const char* (*)(const char*, const char*);

// Bytes that some search stops at, and bytes close to them in value or sign that none does.
constexpr char stops[] = {'\n', '\r', ' ', '"', ','};
constexpr char others[] = {'a',    '\0',   '\t',   '\\',   '!',    '#',    '+',   '-',
                           '\x0b', '\x0c', '\x80', '\xa0', '\xa2', '\xac', '\xff'};

// Over a buffer of exactly `length` bytes, so that a sanitizer sees any read past its end.
std::ptrdiff_t stopOf(Search search, const std::vector<char>& bytes, std::size_t from) {
    const char* begin = bytes.data();
    return search(begin + from, begin + bytes.size()) - begin;
}

void expectSameStops(Search plain, Search vector, const char* what) {
    for (std::size_t length = 0; length <= 160; ++length) {
        for (char filler : others) {
            std::vector<char> bytes(length, filler);
            for (std::size_t from = 0; from <= std::min<std::size_t>(length, 17); ++from) {
                ASSERT_EQ(stopOf(vector, bytes, from), stopOf(plain, bytes, from))
                    << what << ": none of " << length << " bytes";
            }
            for (std::size_t at = 0; at < length; ++at) {
                for (char stop : stops) {
                    bytes[at] = stop;
                    for (std::size_t from : {std::size_t(0), at / 2, at}) {
                        ASSERT_EQ(stopOf(vector, bytes, from), stopOf(plain, bytes, from))
                            << what << ": byte " << int(stop) << " at " << at << " of " << length
                            << ", from " << from;
                    }
                    bytes[at] = filler;
                }
            }
        }
    }
}

TEST(ByteScan, EveryFormStopsWhereThePlainFormStops) {
    const ByteScanner& plain = plainByteScanner();
    const std::vector<const ByteScanner*> scanners = availableByteScanners();
    ASSERT_EQ(scanners.front(), &plain);
    for (const ByteScanner* scanner : scanners) {
        const std::string name = scanner->name;
        expectSameStops(plain.valueEnd, scanner->valueEnd, (name + " valueEnd").c_str());
        expectSameStops(plain.quoteOrLineBreak, scanner->quoteOrLineBreak,
                        (name + " quoteOrLineBreak").c_str());
    }
}

TEST(ByteScan, PlainFormStopsAtItsOwnBytesOnly) {
    const std::string text = "ab\tc\\d\"e,f g\rh\ni";
    const char* begin = text.data();
    const char* end = begin + text.size();
    const ByteScanner& plain = plainByteScanner();
    EXPECT_EQ(plain.valueEnd(begin, end) - begin, 6);
    EXPECT_EQ(plain.valueEnd(begin + 7, end) - begin, 8);
    EXPECT_EQ(plain.valueEnd(begin + 9, end) - begin, 10);
    EXPECT_EQ(plain.quoteOrLineBreak(begin, end) - begin, 6);
    EXPECT_EQ(plain.quoteOrLineBreak(begin + 7, end) - begin, 12);
    EXPECT_EQ(plain.quoteOrLineBreak(begin + 13, end) - begin, 14);
    EXPECT_EQ(plain.quoteOrLineBreak(begin + 15, end), end);
}

TEST(ByteScan, FastestFormIsOneThisProcessorRuns) {
    const std::vector<const ByteScanner*> scanners = availableByteScanners();
    EXPECT_EQ(&fastestByteScanner(), scanners.back());
#if defined(__x86_64__)
    EXPECT_GE(scanners.size(), 2u) << "SSE2 is part of every x86-64 processor";
#endif
}

}  // namespace
}  // namespace kavro
