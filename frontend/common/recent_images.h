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

// `text` in at most `max_chars` characters (UTF-8 code points): when longer, its
// middle gives way to an ellipsis, so both the start and the end stay readable.
std::string shorten_middle(std::string_view text, size_t max_chars);
// The folder of a recent entry as its menu shows it: the image's directory, shortened
// in the middle to at most `max_chars` characters. Empty for a bare file name.
std::string recent_image_folder(std::string_view path, size_t max_chars);

}  // namespace mivoda
