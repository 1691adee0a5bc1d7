// A conversion's outcome as one JSON object, for --format=json.
#pragma once

#include <string>
#include <string_view>

#include "kavro/convert.h"

namespace kavro::convert_tool {

std::string_view statusId(ConvertStatus status);

// One line of JSON, its strings as display text (UTF-8), without a final line break.
std::string conversionJson(const std::string& in, const std::string& out,
                           const ConversionResult& result);

// A workbook's sheets for --list-sheets --format=json, the one converted by default marked.
std::string sheetListingJson(const std::string& in, const SheetListing& listing);

}  // namespace kavro::convert_tool
