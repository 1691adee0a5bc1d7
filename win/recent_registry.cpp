/*
 * Reads and writes the recent-file list and the window's last place under the current user's
 * registry settings keys, converting between the UTF-8 the shell core keeps and the wide strings
 * the registry takes. Reading fails quietly: a missing key gives an empty list or no place.
 * Writing creates the key when needed and does not check each value it sets.
 */
#include "recent_registry.h"

#include <windows.h>

#include <array>

#include "kavro/system_files.h"
#include "recent_files.h"
#include "wide_text.h"

namespace kavro::win {

namespace {

const wchar_t* const recentKey =
    L"Software\\Kavro Syntax Application\\Kavro Syntax Checker GUI\\Recent File List";
const wchar_t* const windowKey =
    L"Software\\Kavro Syntax Application\\Kavro Syntax Checker GUI\\Window";
constexpr std::array<const wchar_t*, 5> placeValues = {L"Left", L"Top", L"Width", L"Height",
                                                       L"Maximised"};

// Slots are numbered from 1: File1, File2 and on up to capacity.
std::wstring valueName(std::size_t number) { return L"File" + std::to_wstring(number); }

// The size is asked first, then the text read; the byte count includes the terminating null,
// stripped after the resize. Any failure, a value of another type included, gives an empty string.
std::wstring readText(HKEY key, const std::wstring& name) {
    DWORD bytes = 0;
    if (RegGetValueW(key, nullptr, name.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &bytes) !=
        ERROR_SUCCESS) {
        return {};
    }
    std::wstring text(bytes / sizeof(wchar_t), L'\0');
    if (RegGetValueW(key, nullptr, name.c_str(), RRF_RT_REG_SZ, nullptr, text.data(), &bytes) !=
        ERROR_SUCCESS) {
        return {};
    }
    text.resize(bytes / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
}

}  // namespace

std::vector<std::string> loadRecentFiles() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, recentKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return {};
    }
    std::vector<std::string> paths;
    // Once the key opens the list always has capacity entries; a slot without a value becomes an
    // empty string.
    for (std::size_t number = 1; number <= shell::RecentFiles::capacity; ++number) {
        paths.push_back(files::utf8Of(readText(key, valueName(number))));
    }
    RegCloseKey(key);
    return paths;
}

void storeRecentFiles(const std::vector<std::string>& paths) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, recentKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        return;
    }
    // Slots past the number of paths are deleted, so a shorter list leaves no old entries behind;
    // paths beyond capacity are not stored. The size written includes the terminating null.
    for (std::size_t number = 1; number <= shell::RecentFiles::capacity; ++number) {
        const std::wstring name = valueName(number);
        if (number > paths.size()) {
            RegDeleteValueW(key, name.c_str());
            continue;
        }
        const std::wstring path = files::wideOf(paths[number - 1]);
        RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                       static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
    }
    RegCloseKey(key);
}

std::optional<WindowPlace> loadWindowPlace() {
    std::array<DWORD, placeValues.size()> numbers{};
    for (std::size_t at = 0; at < placeValues.size(); ++at) {
        // All five values must read as DWORDs; if any one fails, no place is returned at all.
        DWORD bytes = sizeof(DWORD);
        if (RegGetValueW(HKEY_CURRENT_USER, windowKey, placeValues[at], RRF_RT_REG_DWORD, nullptr,
                         &numbers[at], &bytes) != ERROR_SUCCESS) {
            return std::nullopt;
        }
    }
    // Stored as DWORDs; a place left of or above the main screen is negative.
    const auto number = [&numbers](std::size_t at) { return static_cast<int>(numbers[at]); };
    return WindowPlace{number(0), number(1), number(2), number(3), numbers[4] != 0};
}

void storeWindowPlace(const WindowPlace& place) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, windowKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        return;
    }
    // A negative coordinate passes through DWORD and back: -8 is stored as 4294967288 and read
    // back as -8.
    const std::array<DWORD, placeValues.size()> numbers = {
        static_cast<DWORD>(place.left), static_cast<DWORD>(place.top),
        static_cast<DWORD>(place.width), static_cast<DWORD>(place.height),
        place.maximised ? 1u : 0u};
    for (std::size_t at = 0; at < placeValues.size(); ++at) {
        RegSetValueExW(key, placeValues[at], 0, REG_DWORD,
                       reinterpret_cast<const BYTE*>(&numbers[at]), sizeof(DWORD));
    }
    RegCloseKey(key);
}

}  // namespace kavro::win
