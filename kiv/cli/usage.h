#pragma once
// The command line's usage texts and version.

#include <string>
#include <string_view>

namespace kiv::cli {

// The usage of one command, or of them all for an empty verb.
std::string usage(std::string_view verb);
std::string_view version();

} // namespace kiv::cli
