// The dialog that asks which of a workbook's sheets to convert: a list of the sheets with OK
// and Cancel, from dialog template 103 (sheet_dialog.rc).
#pragma once

#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kavro::win {

// Shows the sheets (UTF-8 names) modally over `owner` with `proposed` selected, or the last
// sheet when `proposed` lies past them. The index chosen with OK, Enter or a double click;
// nothing when cancelled, or when there is no sheet to choose.
std::optional<std::size_t> askForSheet(HWND owner, const std::vector<std::string>& names,
                                       std::size_t proposed);

}  // namespace kavro::win
