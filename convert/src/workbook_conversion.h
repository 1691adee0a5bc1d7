// The conversion of a workbook's sheet, for convertFile once the input's start shows one.
#pragma once

#include <filesystem>

#include "kavro/convert.h"

namespace kavro::conversion {

ConversionResult convertWorkbook(const std::filesystem::path& in, const std::filesystem::path& out,
                                 const ConvertControl& control, const ConvertOptions& options);

}  // namespace kavro::conversion
