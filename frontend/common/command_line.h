// The desktop program's command line:
//   mivoda [--dir DIR] [--fdd0 IMAGE] [--fdd1 IMAGE] [IMAGE]
// A lone IMAGE goes to drive 0. Toolkit-free so that it can be tested without a window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mivoda {

inline constexpr const char* kDesktopUsage = "usage: mivoda [--dir DIR] [--fdd0 IMAGE] [--fdd1 IMAGE] [IMAGE]\n";

struct DesktopOptions {
    std::string dir;     // empty: the directory of the executable
    std::string fdd[2];  // images for drives 0 and 1; empty: none
};

// `args` are the arguments after the program name (the toolkit has taken its own).
// Nothing: a usage error (an unknown option, a missing value, an option given
// twice, or a lone image besides --fdd0 or a second lone image).
std::optional<DesktopOptions> parse_desktop_options(const std::vector<std::string>& args);

// A second copy hands its images over to the one already running, as lines:
// "show", then "fdd0 PATH" / "fdd1 PATH" for each image given. Paths should be
// absolute (the running copy has another working directory); one holding a line
// break cannot be sent and is left out.
std::string encode_handover(const std::string (&images)[2]);
// The images of a hand-over message; unknown lines are ignored.
void decode_handover(std::string_view message, std::string (&images)[2]);

// The name of the local socket a running copy listens on. One copy runs per user
// and program directory (the files there are written by one program at a time),
// so the name is made of the user id and a hash of the directory's canonical path
// (symlinks, "." and ".." resolved, as far as the directory exists), which keeps it
// short enough for a socket path whatever the directory.
std::string instance_name(uint32_t user_id, std::string_view program_dir);

}  // namespace mivoda
