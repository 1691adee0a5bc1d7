// What the tests of kavro::files::WholeFile arm: the temporaries' names made foreseeable, so
// that a link can wait at the very name the writer will try, and the named temporary of systems
// without unnamed ones also where Linux has those.
#pragma once

#include <functional>
#include <string>

namespace kavro::files::seams {

// Where set, the part of a temporary's name that makes it unique comes from here instead of
// the process id and chance. An empty function restores chance.
void setTemporaryNameSource(std::function<std::string()> next);
// False makes every temporary a named one.
void setUnnamedTemporaries(bool allowed);

}  // namespace kavro::files::seams
