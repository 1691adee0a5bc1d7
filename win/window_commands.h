// The window's commands between the menu's and buttons' ids and the model: what each asks of
// it, and which the model enables.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "window_model.h"

namespace kavro::win {

// A menu item's, accelerator's or button's command handed to the model when it is enabled;
// false when `id` is none of the model's commands.
bool runCommand(shell::WindowModel& model, int id);

// Enables the File menu's items and the buttons of the commands as the model says.
void drawCommands(HWND window, const shell::WindowModel& model);

// File > Recent files: "&1 path", ... or a greyed "(none)".
void drawRecentMenu(HWND window, const std::vector<std::string>& paths);

}  // namespace kavro::win
