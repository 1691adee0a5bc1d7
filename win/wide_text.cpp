#include "wide_text.h"

#include <windows.h>

namespace kavro::win {

std::wstring widen(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int size = static_cast<int>(utf8.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    return wide;
}

std::string narrow(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

std::wstring editText(std::string_view utf8) {
    const std::wstring wide = widen(utf8);
    std::wstring text;
    text.reserve(wide.size() + wide.size() / 16);
    for (std::size_t at = 0; at < wide.size(); ++at) {
        const wchar_t c = wide[at];
        if (c == L'\r' && at + 1 < wide.size() && wide[at + 1] == L'\n') {
            text += L"\r\n";
            ++at;
        } else if (c == L'\r' || c == L'\n') {
            text += L"\r\n";
        } else {
            text += c;
        }
    }
    return text;
}

std::wstring menuText(std::wstring_view text) {
    std::wstring escaped;
    for (const wchar_t c : text) {
        if (c == L'&') escaped += L'&';
        escaped += c;
    }
    return escaped;
}

}  // namespace kavro::win
