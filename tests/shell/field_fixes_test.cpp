// The converter's mends offered for one field: which apply to a raw text, and what they make.
#include "field_fixes.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kavro::shell {
namespace {

constexpr int make = 7;         // quoted text
constexpr int salePrice = 13;   // decimal, not quoted
constexpr int miles = 15;       // whole number, not quoted
constexpr int webSpecial = 21;  // bit
constexpr int adNotes = 19;     // quoted text

// Each row gives applyFieldFix's result; has_value then says whether fixesFor must offer the fix,
// so a fix is offered exactly when it would change the text.
TEST(FieldFixesTest, EachFixWhereItAppliesAndWhatItWrites) {
    const struct {
        const char* what;
        FieldFix fix;
        int field;
        std::string raw;
        std::optional<std::string> fixed;
    } cases[] = {
        {"a quoted field without its quotes", FieldFix::Quote, make, "Honda", "\"Honda\""},
        {"blanks around it are left out", FieldFix::Quote, make, "  Honda ", "\"Honda\""},
        {"an empty quoted field", FieldFix::Quote, make, "", "\"\""},
        {"a bare quote inside is escaped", FieldFix::Quote, make, "5\" wheels", "\"5\\\" wheels\""},
        {"an escaped quote stays one", FieldFix::Quote, make, "5\\\" wheels", "\"5\\\" wheels\""},
        {"already quoted", FieldFix::Quote, make, "\"Honda\"", std::nullopt},
        {"opened by a quote: re-escaping's business", FieldFix::Quote, adNotes,
         "\"say \"\"hi\"\"\",x", std::nullopt},
        {"a number field holding a comma", FieldFix::Quote, miles, "1,200", "\"1,200\""},
        {"a plain number field", FieldFix::Quote, miles, "1200", std::nullopt},

        {"doubled quotes", FieldFix::ReescapeQuotes, adNotes, "\"say \"\"hi\"\" now\"",
         "\"say \\\"hi\\\" now\""},
        {"a doubled quote last", FieldFix::ReescapeQuotes, adNotes, "\"5\"\"\"", "\"5\\\"\""},
        {"a bare quote inside", FieldFix::ReescapeQuotes, adNotes, "\"5\" wheels\"",
         "\"5\\\" wheels\""},
        {"the fields after the value kept", FieldFix::ReescapeQuotes, adNotes,
         "\"a \"\"b\"\"\",\"Lot B\",0", "\"a \\\"b\\\"\",\"Lot B\",0"},
        {"escaped already", FieldFix::ReescapeQuotes, adNotes, "\"say \\\"hi\\\"\"", std::nullopt},
        {"an empty quoted value", FieldFix::ReescapeQuotes, adNotes, "\"\"", std::nullopt},
        {"not quoted", FieldFix::ReescapeQuotes, adNotes, "say \"\"hi\"\"", std::nullopt},

        {"true", FieldFix::BooleanToBit, webSpecial, "true", "1"},
        {"No, in quotes and any case", FieldFix::BooleanToBit, webSpecial, "\"No\"", "0"},
        {"German", FieldFix::BooleanToBit, webSpecial, "WAHR", "1"},
        {"Spanish", FieldFix::BooleanToBit, webSpecial, "falso", "0"},
        {"a bit already", FieldFix::BooleanToBit, webSpecial, "1", std::nullopt},
        {"another word", FieldFix::BooleanToBit, webSpecial, "maybe", std::nullopt},
        {"not a bit field", FieldFix::BooleanToBit, make, "\"true\"", std::nullopt},

        {"a decimal comma", FieldFix::DecimalPoint, salePrice, "12,50", "12.50"},
        {"quoted, unquoted as the field wants", FieldFix::DecimalPoint, salePrice, "\"12,50\"",
         "12.50"},
        {"negative", FieldFix::DecimalPoint, salePrice, "-3,5", "-3.5"},
        {"a point already", FieldFix::DecimalPoint, salePrice, "12.50", std::nullopt},
        {"thousands and decimals", FieldFix::DecimalPoint, salePrice, "1,200,50", std::nullopt},
        {"no digits after the comma", FieldFix::DecimalPoint, salePrice, "12,", std::nullopt},
        {"not a decimal field", FieldFix::DecimalPoint, miles, "12,5", std::nullopt},
    };
    // Both functions are checked for every row, so the table pins what fixesFor offers as well.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(applyFieldFix(c.fix, c.field, c.raw), c.fixed);
        const std::vector<FieldFix> offered = fixesFor(c.field, c.raw);
        const bool isOffered = std::find(offered.begin(), offered.end(), c.fix) != offered.end();
        EXPECT_EQ(isOffered, c.fixed.has_value());
    }
}

// 32 and 0 lie outside the catalogue: Quote applies there only when a comma forces it, and
// BooleanToBit does not apply.
TEST(FieldFixesTest, FieldsOutsideTheCatalogueAreOnlyQuotedWhenTheyMustBe) {
    EXPECT_EQ(applyFieldFix(FieldFix::Quote, 32, "extra"), std::nullopt);
    EXPECT_EQ(applyFieldFix(FieldFix::Quote, 32, "a,b"), "\"a,b\"");
    EXPECT_EQ(applyFieldFix(FieldFix::BooleanToBit, 0, "true"), std::nullopt);
}

}  // namespace
}  // namespace kavro::shell
