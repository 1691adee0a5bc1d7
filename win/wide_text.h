// Texts for the window's controls; UTF-8 and UTF-16 convert through kavro::files.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace kavro::win {

// UTF-8 text for an edit box, which breaks lines only at CR LF: a lone CR or LF becomes CR LF.
std::wstring editText(std::string_view utf8);

// A menu item's text shows '&' only when it is doubled.
std::wstring menuText(std::wstring_view text);

// The text a control holds.
std::wstring windowText(HWND control);

}  // namespace kavro::win
