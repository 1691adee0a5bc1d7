/*
 * Builds 64-bit masks of the bytes the reader cares about in each 64-byte chunk, with bit i
 * standing for byte i. There is a plain loop, and on x86-64 there are SSE2 and AVX2 forms. Each
 * vector form compares every byte with one broadcast character per class, ORs the results and
 * packs them with movemask, then shifts each 16- or 32-bit part into place. The ByteScanner
 * entries classify for the plain-record path. The delimited classifiers take a separator and
 * report stops, quotes and commas. Every form reads exactly 64 bytes from the chunk pointer with
 * unaligned loads, so the caller must supply that many readable bytes.
 */
#include "byte_scan.h"

#include "kavro/byte_classes.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
// SSE2 belongs to every x86-64 processor, so unlike AVX2 it needs no runtime test.
#define KAVRO_HAVE_SSE2 1
// mingw-w64 does not keep 32-byte values on its stack aligned: no AVX there.
#if defined(__GNUC__) && !defined(_WIN32)
#define KAVRO_HAVE_AVX2 1
#endif
#endif

namespace kavro {

namespace {

constexpr int chunkSize = 64;

ChunkMasks plainClassify(const char* chunk) {
    ChunkMasks masks;
    // A quote or line break also counts as a value end, so every bit in quotesAndLineBreaks is set
    // in valueEnds too.
    for (int i = 0; i < chunkSize; ++i) {
        const char c = chunk[i];
        const bool quoteOrLineBreak = c == '"' || c == '\r' || c == '\n';
        const std::uint64_t bit = std::uint64_t(1) << i;
        if (quoteOrLineBreak) masks.quotesAndLineBreaks |= bit;
        if (quoteOrLineBreak || c == ',' || c == ' ') masks.valueEnds |= bit;
    }
    return masks;
}

void plainDelimited(const char* chunk, char separator, DelimitedMasks& out) {
    DelimitedMasks masks;
    for (int i = 0; i < chunkSize; ++i) {
        const char c = chunk[i];
        const std::uint64_t bit = std::uint64_t(1) << i;
        // A comma is reported in commas even when it is also the separator, so with ',' as
        // separator a comma sets both its stops and commas bits.
        if (c == separator || c == '\r' || c == '\n') masks.stops |= bit;
        if (c == '"') masks.quotes |= bit;
        if (c == ',') masks.commas |= bit;
    }
    out = masks;
}

#ifdef KAVRO_HAVE_SSE2

inline __m128i equal16(__m128i bytes, char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); }

ChunkMasks sse2Classify(const char* chunk) {
    ChunkMasks masks;
    for (int part = 0; part < chunkSize / 16; ++part) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chunk + 16 * part));
        const __m128i quoteOrLineBreak =
            _mm_or_si128(_mm_or_si128(equal16(v, '"'), equal16(v, '\r')), equal16(v, '\n'));
        const __m128i valueEnd =
            _mm_or_si128(quoteOrLineBreak, _mm_or_si128(equal16(v, ','), equal16(v, ' ')));
        const int shift = 16 * part;
        // Example: part 2 covers bytes 32 to 47, and its 16 movemask bits are shifted left by 32
        // to land on bits 32 to 47.
        masks.quotesAndLineBreaks |= std::uint64_t(unsigned(_mm_movemask_epi8(quoteOrLineBreak)))
                                     << shift;
        masks.valueEnds |= std::uint64_t(unsigned(_mm_movemask_epi8(valueEnd))) << shift;
    }
    return masks;
}

void sse2Delimited(const char* chunk, char separator, DelimitedMasks& out) {
    DelimitedMasks masks;
    for (int part = 0; part < chunkSize / 16; ++part) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chunk + 16 * part));
        const __m128i stop =
            _mm_or_si128(_mm_or_si128(equal16(v, separator), equal16(v, '\r')), equal16(v, '\n'));
        const int shift = 16 * part;
        masks.stops |= std::uint64_t(unsigned(_mm_movemask_epi8(stop))) << shift;
        masks.quotes |= std::uint64_t(unsigned(_mm_movemask_epi8(equal16(v, '"')))) << shift;
        masks.commas |= std::uint64_t(unsigned(_mm_movemask_epi8(equal16(v, ',')))) << shift;
    }
    out = masks;
}

#endif

#ifdef KAVRO_HAVE_AVX2

// Only these functions are compiled for AVX2; the rest of the file keeps the base instruction set,
// so these may run only after avx2Runs has returned true.
#define KAVRO_AVX2 __attribute__((target("avx2")))

KAVRO_AVX2 inline __m256i equal32(__m256i bytes, char c) {
    return _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(c));
}

KAVRO_AVX2 ChunkMasks avx2Classify(const char* chunk) {
    ChunkMasks masks;
    for (int part = 0; part < chunkSize / 32; ++part) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(chunk + 32 * part));
        const __m256i quoteOrLineBreak =
            _mm256_or_si256(_mm256_or_si256(equal32(v, '"'), equal32(v, '\r')), equal32(v, '\n'));
        const __m256i valueEnd =
            _mm256_or_si256(quoteOrLineBreak, _mm256_or_si256(equal32(v, ','), equal32(v, ' ')));
        const int shift = 32 * part;
        // The 32-bit movemask comes back as an int that is negative when byte 31 matches. Casting
        // to unsigned first keeps that sign from filling the upper 32 bits of the mask.
        masks.quotesAndLineBreaks |= std::uint64_t(unsigned(_mm256_movemask_epi8(quoteOrLineBreak)))
                                     << shift;
        masks.valueEnds |= std::uint64_t(unsigned(_mm256_movemask_epi8(valueEnd))) << shift;
    }
    return masks;
}

KAVRO_AVX2 void avx2Delimited(const char* chunk, char separator, DelimitedMasks& out) {
    DelimitedMasks masks;
    for (int part = 0; part < chunkSize / 32; ++part) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(chunk + 32 * part));
        const __m256i stop = _mm256_or_si256(
            _mm256_or_si256(equal32(v, separator), equal32(v, '\r')), equal32(v, '\n'));
        const int shift = 32 * part;
        masks.stops |= std::uint64_t(unsigned(_mm256_movemask_epi8(stop))) << shift;
        masks.quotes |= std::uint64_t(unsigned(_mm256_movemask_epi8(equal32(v, '"')))) << shift;
        masks.commas |= std::uint64_t(unsigned(_mm256_movemask_epi8(equal32(v, ',')))) << shift;
    }
    out = masks;
}

bool avx2Runs() {
    // Loads the processor data that __builtin_cpu_supports reads, so the test holds even when it
    // runs during static initialisation.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

#endif

constexpr ByteScanner plainScanner{"plain", plainClassify};
#ifdef KAVRO_HAVE_SSE2
constexpr ByteScanner sse2Scanner{"sse2", sse2Classify};
#endif
#ifdef KAVRO_HAVE_AVX2
constexpr ByteScanner avx2Scanner{"avx2", avx2Classify};
#endif

}  // namespace

std::vector<const ByteScanner*> availableByteScanners() {
    // The plain form goes first and each faster form is appended after it, so back() is the
    // fastest form available.
    std::vector<const ByteScanner*> scanners{&plainScanner};
#ifdef KAVRO_HAVE_SSE2
    scanners.push_back(&sse2Scanner);
#endif
#ifdef KAVRO_HAVE_AVX2
    if (avx2Runs()) scanners.push_back(&avx2Scanner);
#endif
    return scanners;
}

const ByteScanner& fastestByteScanner() {
    // Picked once, on the first call; later calls do not repeat the processor test.
    static const ByteScanner* const fastest = availableByteScanners().back();
    return *fastest;
}

const ByteScanner& plainByteScanner() { return plainScanner; }

DelimitedClassifier fastestDelimitedClassifier() {
#ifdef KAVRO_HAVE_AVX2
    // The AVX2 test is cached here too, so each call after the first only returns a function
    // pointer.
    static const bool avx2 = avx2Runs();
    if (avx2) return avx2Delimited;
#endif
#ifdef KAVRO_HAVE_SSE2
    return sse2Delimited;
#else
    return plainDelimited;
#endif
}

DelimitedClassifier plainDelimitedClassifier() { return plainDelimited; }

std::vector<DelimitedForm> availableDelimitedForms() {
    std::vector<DelimitedForm> forms{{"plain", plainDelimited}};
#ifdef KAVRO_HAVE_SSE2
    forms.push_back({"sse2", sse2Delimited});
#endif
#ifdef KAVRO_HAVE_AVX2
    if (avx2Runs()) forms.push_back({"avx2", avx2Delimited});
#endif
    return forms;
}

}  // namespace kavro
