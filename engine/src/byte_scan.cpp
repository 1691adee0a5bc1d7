#include "byte_scan.h"

#include <algorithm>
#include <array>

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#define KAVRO_HAVE_SSE2 1
// mingw-w64 does not keep 32-byte values on its stack aligned: no AVX there.
#if defined(__GNUC__) && !defined(_WIN32)
#define KAVRO_HAVE_AVX2 1
#endif
#endif

namespace kavro {

namespace {

constexpr std::array<bool, 256> valueEnds = [] {
    std::array<bool, 256> table{};
    for (unsigned char c : {'\n', '\r', ' ', '"', ','}) table[c] = true;
    return table;
}();

const char* plainValueEnd(const char* from, const char* to) {
    return std::find_if(from, to, [](char c) { return valueEnds[static_cast<unsigned char>(c)]; });
}

const char* plainQuoteOrLineBreak(const char* from, const char* to) {
    return std::find_if(from, to, [](char c) { return c == '"' || c == '\r' || c == '\n'; });
}

int firstBit(unsigned mask) { return __builtin_ctz(mask); }

#ifdef KAVRO_HAVE_SSE2

inline __m128i load16(const char* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

inline __m128i equal16(__m128i bytes, char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); }

inline unsigned valueEndMask16(__m128i v) {
    const __m128i lineBreak = _mm_or_si128(equal16(v, '\n'), equal16(v, '\r'));
    const __m128i punctuation = _mm_or_si128(equal16(v, '"'), equal16(v, ','));
    const __m128i hits = _mm_or_si128(_mm_or_si128(lineBreak, punctuation), equal16(v, ' '));
    return static_cast<unsigned>(_mm_movemask_epi8(hits));
}

inline __m128i quoteOrLineBreak16(__m128i v) {
    return _mm_or_si128(_mm_or_si128(equal16(v, '"'), equal16(v, '\r')), equal16(v, '\n'));
}

const char* sse2ValueEnd(const char* from, const char* to) {
    for (; to - from >= 16; from += 16) {
        const unsigned mask = valueEndMask16(load16(from));
        if (mask != 0) return from + firstBit(mask);
    }
    return plainValueEnd(from, to);
}

inline unsigned quoteOrLineBreakMask16(const char* at) {
    return static_cast<unsigned>(_mm_movemask_epi8(quoteOrLineBreak16(load16(at))));
}

// Most quoted values are short (a make, a colour), one runs long (the description): the first
// 16 bytes are looked at alone, then four vectors at once.
const char* sse2QuoteOrLineBreak(const char* from, const char* to) {
    if (to - from >= 16) {
        const unsigned mask = quoteOrLineBreakMask16(from);
        if (mask != 0) return from + firstBit(mask);
        from += 16;
    }
    for (; to - from >= 64; from += 64) {
        const __m128i a = quoteOrLineBreak16(load16(from));
        const __m128i b = quoteOrLineBreak16(load16(from + 16));
        const __m128i c = quoteOrLineBreak16(load16(from + 32));
        const __m128i d = quoteOrLineBreak16(load16(from + 48));
        const __m128i any = _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d));
        if (_mm_movemask_epi8(any) != 0) break;
    }
    for (; to - from >= 16; from += 16) {
        const unsigned mask = quoteOrLineBreakMask16(from);
        if (mask != 0) return from + firstBit(mask);
    }
    return plainQuoteOrLineBreak(from, to);
}

#endif

#ifdef KAVRO_HAVE_AVX2

#define KAVRO_AVX2 __attribute__((target("avx2")))

KAVRO_AVX2 inline __m256i load32(const char* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

KAVRO_AVX2 inline __m256i equal32(__m256i bytes, char c) {
    return _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(c));
}

KAVRO_AVX2 inline __m256i quoteOrLineBreak32(__m256i v) {
    return _mm256_or_si256(_mm256_or_si256(equal32(v, '"'), equal32(v, '\r')), equal32(v, '\n'));
}

KAVRO_AVX2 inline unsigned quoteOrLineBreakMask32(const char* at) {
    return static_cast<unsigned>(_mm256_movemask_epi8(quoteOrLineBreak32(load32(at))));
}

KAVRO_AVX2 const char* avx2QuoteOrLineBreak(const char* from, const char* to) {
    if (to - from >= 32) {
        const unsigned mask = quoteOrLineBreakMask32(from);
        if (mask != 0) return from + firstBit(mask);
        from += 32;
    }
    for (; to - from >= 64; from += 64) {
        const __m256i any = _mm256_or_si256(quoteOrLineBreak32(load32(from)),
                                            quoteOrLineBreak32(load32(from + 32)));
        if (!_mm256_testz_si256(any, any)) break;
    }
    for (; to - from >= 32; from += 32) {
        const unsigned mask = quoteOrLineBreakMask32(from);
        if (mask != 0) return from + firstBit(mask);
    }
    return sse2QuoteOrLineBreak(from, to);
}

bool avx2Runs() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

#endif

constexpr ByteScanner plainScanner{"plain", plainValueEnd, plainQuoteOrLineBreak};
#ifdef KAVRO_HAVE_SSE2
constexpr ByteScanner sse2Scanner{"sse2", sse2ValueEnd, sse2QuoteOrLineBreak};
#endif
#ifdef KAVRO_HAVE_AVX2
// Unquoted values are short: 16 bytes at a time wastes less past their end.
constexpr ByteScanner avx2Scanner{"avx2", sse2ValueEnd, avx2QuoteOrLineBreak};
#endif

}  // namespace

std::vector<const ByteScanner*> availableByteScanners() {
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
    static const ByteScanner* const fastest = availableByteScanners().back();
    return *fastest;
}

const ByteScanner& plainByteScanner() { return plainScanner; }

}  // namespace kavro
