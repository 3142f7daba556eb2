// The per-drive lists of recently inserted floppy images, kept in the settings
// (keys "FDD%dRecent%d", newest first, at most kRecentImages, no repeats).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/settings.h"

namespace mivoda {

// Puts `path` first in drive `drive`'s list, dropping an older copy of it and the
// oldest entry past the limit. Empty paths, paths the settings file cannot hold
// whole, and drives other than 0 and 1 are ignored.
void remember_recent_image(Settings& settings, int drive, std::string_view path);
// Takes `path` out of the list (a file that has gone away), closing the gap.
void forget_recent_image(Settings& settings, int drive, std::string_view path);
// The list as it stands, newest first, empty entries skipped.
std::vector<std::string> recent_images(const Settings& settings, int drive);

}  // namespace mivoda
