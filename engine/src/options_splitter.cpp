#include <string_view>

#if defined(__x86_64__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "options_splitter.h"
#include "record_findings.h"
#include "wording.h"

namespace kavro {

namespace {

constexpr std::size_t longestSplitOptions = 4000;

// Calls `take(offset)` for each comma of the text in order, as long as it returns true. The
// options of a record are many and short: one pass over 16 bytes at a time costs less than a
// search from every comma to the next.
template <typename Take>
void forEachComma(std::string_view text, Take take) {
    std::size_t at = 0;
#if defined(__x86_64__) || defined(_M_X64)
    const __m128i comma = _mm_set1_epi8(',');
    for (; at + 16 <= text.size(); at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, comma)));
        for (; mask != 0; mask &= mask - 1) {
            if (!take(at + std::size_t(__builtin_ctz(mask)))) return;
        }
    }
#endif
    for (; at < text.size(); ++at) {
        if (text[at] == ',' && !take(at)) return;
    }
}

}  // namespace

bool splitOptions(RecordState& state) {
    const std::string_view value = state.recordFields[field::options - 1];
    const std::string_view text = value.substr(0, longestSplitOptions);
    std::size_t slot = 0;
    std::size_t begin = 0;
    bool tooMany = false;
    forEachComma(text, [&](std::size_t comma) {
        state.optionValues[slot] = text.substr(begin, comma - begin);
        begin = comma + 1;
        tooMany = ++slot == state.optionValues.size();
        return !tooMany;
    });
    if (!tooMany) {
        state.optionValues[slot] = text.substr(begin);
        return true;
    }
    // The text after the 40th comma is dropped.
    giveWarning(state, FieldWarning{FindingKind::TooManyOptions, field::options, value,
                                    std::string(wording::tooManyOptions())});
    return false;
}

}  // namespace kavro
