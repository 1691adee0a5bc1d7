// The converter's parts that its tests reach behind the public header.
#pragma once

#include <cstddef>
#include <filesystem>

#include "kavro/convert.h"

namespace kavro::conversion {

inline constexpr std::size_t defaultBlockSize = 1 << 20;
// How much of the input's start its separator and quoting style are judged on, at least.
inline constexpr std::size_t headBytes = 1 << 20;

// convertFile, reading blocks of `blockSize` bytes: tests make them small to put every byte
// at a block's edge once.
ConversionResult convertInBlocks(const std::filesystem::path& in, const std::filesystem::path& out,
                                 const ConvertControl& control, std::size_t blockSize,
                                 const ConvertOptions& options = {});

}  // namespace kavro::conversion
