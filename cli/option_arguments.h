// The program's arguments as the option parser takes them, shared by kavro-check and
// kavro-convert.
#pragma once

#include <string>
#include <vector>

namespace kavro::options {

// CLI11 takes its arguments last first. It reads "--name=" as "--name" waiting for its value in
// the next argument; an empty value is meant, and given as one.
std::vector<std::string> forParser(const std::vector<std::string>& arguments);

}  // namespace kavro::options
