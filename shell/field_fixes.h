// The mends that the converter makes to a whole file, offered one field at a time in the record
// editor. Each works on a field's raw text as it stands between its separators, quotes
// included, and gives the raw text that the import reads as the value meant.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavro::shell {

enum class FieldFix {
    Quote,           // wrap the value in quotes, any quote inside written \"
    ReescapeQuotes,  // "" inside a quoted value written \", as the import reads a quote
    BooleanToBit,    // true/false, yes/no and their German, French and Spanish words as 1/0
    DecimalPoint,    // digits,digits written digits.digits
};

inline constexpr FieldFix allFieldFixes[] = {FieldFix::Quote, FieldFix::ReescapeQuotes,
                                             FieldFix::BooleanToBit, FieldFix::DecimalPoint};

// The raw text after `fix`, or none when the fix does not apply to it. `fieldNumber` (from 1)
// decides by the catalogue: quoting applies to a field that the catalogue quotes and that lacks
// its quotes, or to any field whose value holds a comma or quote outside quotes; the boolean
// and the decimal point apply to bit and number fields only. The result keeps the field quoted
// or not as the catalogue wants it.
std::optional<std::string> applyFieldFix(FieldFix fix, int fieldNumber, std::string_view raw);

// The fixes that apply to the raw text, in the order of allFieldFixes.
std::vector<FieldFix> fixesFor(int fieldNumber, std::string_view raw);

}  // namespace kavro::shell
