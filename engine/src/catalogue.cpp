/*
 * Defines the fixed table of import fields in column order. Each FieldSpec row gives a name, a
 * type, a length, two flags, a rule and, where needed, an over-length treatment. The helpers in
 * the anonymous namespace each return a copy of a row with one more mark set. They nest, so
 * several marks can wrap one row. The role marks are what adviceFields searches to find the VIN,
 * Year and StockNumber columns, and fieldNameByNumber maps one-based numbers back to names.
 */
#include "kavro/check.h"

namespace {
using T = kavro::FieldType;
using R = kavro::FieldRule;
using L = kavro::OverLength;
using A = kavro::FieldRole;
using Row = kavro::FieldSpec;

// The marks of the fields that the check treats in a way of their own.
constexpr Row titled(Row row) {
    // Each helper takes the row by value and returns the changed copy, which lets the table stay a
    // constant expression.
    row.digitFreeInHeader = true;
    return row;
}
constexpr Row spelled(std::string_view sentenceName, Row row) {
    row.sentenceName = sentenceName;
    return row;
}
constexpr Row escapable(Row row) {
    row.quoteEscapeHint = true;
    return row;
}
constexpr Row quotingErrorOnce(Row row) {
    row.quotingErrorOnce = true;
    return row;
}
constexpr Row dealerIdAlternative(Row row) {
    row.dealerIdAlternative = true;
    return row;
}
// In this table each role marks exactly one row. The advice lookup returns the first row with a
// given role, so a second row with the same role would go unseen.
constexpr Row advisedAs(A role, Row row) {
    row.role = role;
    return row;
}
}  // namespace

namespace kavro {

// The index is the field number less one, which both finding numbers and fieldNameByNumber rely
// on. For example, VIN at index 3 is field 4. The first 20 rows are titled and the last 11 are
// not.
const std::array<FieldSpec, fieldCount> fieldCatalogue = {{
    titled({"VendorID", T::SqlInt, 11, true, false, R::NoRule}),
    titled(dealerIdAlternative({"VendorDealerID", T::Text, 50, false, true, R::DealerId})),
    titled({"KavroDealerID", T::SqlInt, 11, true, false, R::DealerId}),
    titled(advisedAs(A::Vin, {"VIN", T::Text, 25, true, true, R::VehicleId})),
    titled(advisedAs(A::StockNumber, spelled("Stocknumber", {"StockNumber", T::Text, 25, true, true,
                                                             R::NoRule, L::RepairAsZero}))),
    titled(advisedAs(A::ModelYear, {"Year", T::SmallInt, 6, true, false, R::NoRule})),
    titled({"Make", T::Text, 100, true, true, R::NoRule}),
    titled({"Model", T::Text, 100, true, true, R::NoRule}),
    titled({"Trim", T::Text, 255, false, true, R::QuotedText}),
    titled({"Engine", T::Text, 255, false, true, R::QuotedText}),
    titled({"Transmission", T::Text, 255, false, true, R::QuotedText}),
    titled({"Drive", T::Text, 50, false, true, R::QuotedText}),
    titled({"SalePrice", T::Decimal, 21, false, false, R::NumberExpected}),
    titled({"ListPrice", T::Decimal, 21, false, false, R::NumberExpected}),
    titled({"Miles", T::SqlInt, 11, false, false, R::NumberExpected}),
    titled({"ExteriorColor", T::Text, 25, false, true, R::QuotedText, L::TolerateUpTo49}),
    titled({"InteriorColor", T::Text, 25, false, true, R::QuotedText, L::TolerateUpTo49}),
    titled({"IsCertified", T::Bit, 1, true, false, R::BitFlag, L::RepairAsFlag}),
    titled(escapable({"AdNotes", T::Text, 2000, false, true, R::QuotedText})),
    titled(
        quotingErrorOnce({"Location/Reserved Field 20", T::Text, 25, false, true, R::QuotedText})),
    {"WebSpecial", T::Bit, 1, true, false, R::BitFlag},
    {"BookValue", T::Decimal, 21, true, false, R::NumberExpected},
    {"BookValueSource", T::Text, 20, false, true, R::QuotedText},
    {"BookValueCondition", T::Text, 20, false, true, R::QuotedText},
    {"FuelType", T::Text, 20, false, true, R::QuotedText},
    {"MPGCity", T::TinyInt, 3, false, false, R::NumberExpected},
    {"MPGHiway", T::TinyInt, 3, false, false, R::NumberExpected},
    {"ServiceCodes/RESERVED_1", T::Text, 255, false, true, R::QuotedText},
    {"CustomData/RESERVED_2", T::Text, 40000, false, true, R::QuotedText},
    escapable({"Options", T::Text, 4000, false, true, R::QuotedText}),
    {"Images", T::Text, 4000, false, true, R::QuotedText},
}};

std::string fieldNameByNumber(std::uint64_t number) {
    // Both 0 and any number past the table give "Unknown". Otherwise the number is shifted to an
    // index, so 1 gives "VendorID" and 4 gives "VIN".
    if (number < 1 || number > fieldCatalogue.size()) return "Unknown";
    return std::string(fieldCatalogue[number - 1].name);
}

}  // namespace kavro
