// Text between the shell core (UTF-8) and the wide Windows API.
#pragma once

#include <string>
#include <string_view>

namespace kavro::win {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view wide);

// UTF-8 text for an edit box, which breaks lines only at CR LF: a lone CR or LF becomes CR LF.
std::wstring editText(std::string_view utf8);

// A menu item's text shows '&' only when it is doubled.
std::wstring menuText(std::wstring_view text);

}  // namespace kavro::win
