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

// While it lives, the unique parts are `prefix` followed by 1, 2, 3 and so on.
class ForeseenTemporaryNames {
  public:
    explicit ForeseenTemporaryNames(const std::string& prefix) {
        setTemporaryNameSource([prefix, n = 0]() mutable { return prefix + std::to_string(++n); });
    }
    ~ForeseenTemporaryNames() { setTemporaryNameSource({}); }
    ForeseenTemporaryNames(const ForeseenTemporaryNames&) = delete;
    ForeseenTemporaryNames& operator=(const ForeseenTemporaryNames&) = delete;
};

}  // namespace kavro::files::seams
