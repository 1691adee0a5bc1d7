/*
 * Converts text for the window's controls: UTF-8 is widened with its line breaks made CR LF for
 * edit boxes, ampersands are doubled for menu items, and a control's text is read back whole.
 */
#include "wide_text.h"

#include "kavro/system_files.h"

namespace kavro::win {

std::wstring editText(std::string_view utf8) {
    const std::wstring wide = files::wideOf(utf8);
    std::wstring text;
    text.reserve(wide.size() + wide.size() / 16);
    for (std::size_t at = 0; at < wide.size(); ++at) {
        const wchar_t c = wide[at];
        // A CR LF pair is copied as one break rather than two; so "a\r\nb" stays as it is, while
        // "a\nb" and "a\rb" both become "a\r\nb".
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

std::wstring windowText(HWND control) {
    const int length = GetWindowTextLengthW(control);
    // One slot more than the length for the terminator GetWindowTextW writes; the string is then
    // cut to the count it returns.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), length + 1)));
    return text;
}

}  // namespace kavro::win
