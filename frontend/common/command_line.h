// The desktop program's command line:
//   mivoda [--dir DIR] [--fdd0 IMAGE] [--fdd1 IMAGE] [IMAGE]
// A lone IMAGE goes to drive 0. Toolkit-free so that it can be tested without a window.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace mivoda {

inline constexpr const char* kDesktopUsage = "usage: mivoda [--dir DIR] [--fdd0 IMAGE] [--fdd1 IMAGE] [IMAGE]\n";

struct DesktopOptions {
    std::string dir;        // empty: the directory of the executable
    std::string fdd[2];     // images for drives 0 and 1; empty: none
};

// `args` are the arguments after the program name (the toolkit has taken its own).
// Nothing: a usage error (an unknown option, a missing value, an option given
// twice, or a lone image besides --fdd0 or a second lone image).
std::optional<DesktopOptions> parse_desktop_options(const std::vector<std::string>& args);

}  // namespace mivoda
