#include "kavro/check.h"

namespace {
using T = kavro::FieldType;
using R = kavro::FieldRule;
using L = kavro::OverLength;
using A = kavro::FieldRole;
}  // namespace

namespace kavro {

const std::array<FieldSpec, fieldCount> fieldCatalogue = {{
    {"VendorID", T::SqlInt, 11, true, false, R::NoRule},
    {"VendorDealerID", T::Text, 50, false, true, R::DealerId},
    {"KavroDealerID", T::SqlInt, 11, true, false, R::DealerId},
    {"VIN", T::Text, 25, true, true, R::VehicleId, L::Error, A::Vin},
    {"StockNumber", T::Text, 25, true, true, R::NoRule, L::RepairAsZero, A::StockNumber},
    {"Year", T::SmallInt, 6, true, false, R::NoRule, L::Error, A::ModelYear},
    {"Make", T::Text, 100, true, true, R::NoRule},
    {"Model", T::Text, 100, true, true, R::NoRule},
    {"Trim", T::Text, 255, false, true, R::QuotedText},
    {"Engine", T::Text, 255, false, true, R::QuotedText},
    {"Transmission", T::Text, 255, false, true, R::QuotedText},
    {"Drive", T::Text, 50, false, true, R::QuotedText},
    {"SalePrice", T::Decimal, 21, false, false, R::NumberExpected},
    {"ListPrice", T::Decimal, 21, false, false, R::NumberExpected},
    {"Miles", T::SqlInt, 11, false, false, R::NumberExpected},
    {"ExteriorColor", T::Text, 25, false, true, R::QuotedText, L::TolerateUpTo49},
    {"InteriorColor", T::Text, 25, false, true, R::QuotedText, L::TolerateUpTo49},
    {"IsCertified", T::Bit, 1, true, false, R::BitFlag, L::RepairAsFlag},
    {"AdNotes", T::Text, 2000, false, true, R::QuotedText},
    {"Location/Reserved Field 20", T::Text, 25, false, true, R::QuotedText},
    {"WebSpecial", T::Bit, 1, true, false, R::BitFlag},
    {"BookValue", T::Decimal, 21, true, false, R::NumberExpected},
    {"BookValueSource", T::Text, 20, false, true, R::QuotedText},
    {"BookValueCondition", T::Text, 20, false, true, R::QuotedText},
    {"FuelType", T::Text, 20, false, true, R::QuotedText},
    {"MPGCity", T::TinyInt, 3, false, false, R::NumberExpected},
    {"MPGHiway", T::TinyInt, 3, false, false, R::NumberExpected},
    {"ServiceCodes/RESERVED_1", T::Text, 255, false, true, R::QuotedText},
    {"CustomData/RESERVED_2", T::Text, 40000, false, true, R::QuotedText},
    {"Options", T::Text, 4000, false, true, R::QuotedText},
    {"Images", T::Text, 4000, false, true, R::QuotedText},
}};

std::string fieldNameByNumber(std::uint64_t number) {
    if (number < 1 || number > fieldCatalogue.size()) return "Unknown";
    return std::string(fieldCatalogue[number - 1].name);
}

}  // namespace kavro
