// Turns the engine's 8-bit report into text for the report box without losing a byte.
#pragma once

#include <QString>
#include <string_view>

namespace kavro::gui {

// The whole text as UTF-8 when all of it is valid UTF-8; otherwise every byte as Windows-1252,
// the code page that inventory files come from. The five bytes that Windows-1252 leaves
// undefined stand for the control characters of the same value, so no byte is ever replaced.
QString reportToDisplayText(std::string_view report);

}  // namespace kavro::gui
