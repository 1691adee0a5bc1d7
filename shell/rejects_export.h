// File > Export rejects as workbook...: the rejected records of the check shown, as a workbook
// to send back to whoever made the feed.
#pragma once

#include <filesystem>
#include <string>

#include "check_session.h"

namespace kavro::shell {

// Writes the workbook of `result`'s findings at `to`, reading the rejected records again from
// the input, which must not have changed since the check. False with a whole sentence for the
// user in `reason`.
bool exportRejectsWorkbook(const CheckResult& result, const std::filesystem::path& to,
                           std::string& reason);

}  // namespace kavro::shell
