#include "kavro/check.h"

namespace kavro {

const std::array<FieldSpec, fieldCount> fieldCatalogue = {{
    {"VendorID", SqlInt, 11, true, false, NoRule},
    {"VendorDealerID", Text, 50, false, true, DealerId},
    {"KavroDealerID", SqlInt, 11, true, false, DealerId},
    {"VIN", Text, 25, true, true, VehicleId},
    {"StockNumber", Text, 25, true, true, NoRule},
    {"Year", SmallInt, 6, true, false, NoRule},
    {"Make", Text, 100, true, true, NoRule},
    {"Model", Text, 100, true, true, NoRule},
    {"Trim", Text, 255, false, true, QuotedText},
    {"Engine", Text, 255, false, true, QuotedText},
    {"Transmission", Text, 255, false, true, QuotedText},
    {"Drive", Text, 50, false, true, QuotedText},
    {"SalePrice", Decimal, 21, false, false, NumberExpected},
    {"ListPrice", Decimal, 21, false, false, NumberExpected},
    {"Miles", SqlInt, 11, false, false, NumberExpected},
    {"ExteriorColor", Text, 25, false, true, QuotedText},
    {"InteriorColor", Text, 25, false, true, QuotedText},
    {"IsCertified", Bit, 1, true, false, BitFlag},
    {"AdNotes", Text, 2000, false, true, QuotedText},
    {"Location/Reserved Field 20", Text, 25, false, true, QuotedText},
    {"WebSpecial", Bit, 1, true, false, BitFlag},
    {"BookValue", Decimal, 21, true, false, NumberExpected},
    {"BookValueSource", Text, 20, false, true, QuotedText},
    {"BookValueCondition", Text, 20, false, true, QuotedText},
    {"FuelType", Text, 20, false, true, QuotedText},
    {"MPGCity", TinyInt, 3, false, false, NumberExpected},
    {"MPGHiway", TinyInt, 3, false, false, NumberExpected},
    {"ServiceCodes/RESERVED_1", Text, 255, false, true, QuotedText},
    {"CustomData/RESERVED_2", Text, 40000, false, true, QuotedText},
    {"Options", Text, 4000, false, true, QuotedText},
    {"Images", Text, 4000, false, true, QuotedText},
}};

std::string fieldNameByNumber(std::uint64_t number) {
    if (number < 1 || number > fieldCatalogue.size()) return "Unknown";
    return std::string(fieldCatalogue[number - 1].name);
}

}  // namespace kavro
