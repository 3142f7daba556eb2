#include "frontend/common/recent_images.h"

#include <algorithm>

namespace mivoda {

namespace {

bool valid_drive(int drive) { return drive >= 0 && drive < kFloppyMenuDrives; }

// The list without gaps or repeats, newest first, as the file may hold anything.
std::vector<std::string> tidy(const std::string (&slots)[kRecentImages]) {
    std::vector<std::string> out;
    for (const std::string& s : slots)
        if (!s.empty() && std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
    return out;
}

void store(std::string (&slots)[kRecentImages], const std::vector<std::string>& list) {
    for (int i = 0; i < kRecentImages; ++i) slots[i] = size_t(i) < list.size() ? list[size_t(i)] : std::string();
}

}  // namespace

void remember_recent_image(Settings& settings, int drive, std::string_view path) {
    // A path cut short by the settings file would name another file when read back.
    if (!valid_drive(drive) || path.empty() || path.size() > kSettingStringMax) return;
    std::vector<std::string> list = tidy(settings.FDDRecent[drive]);
    list.erase(std::remove(list.begin(), list.end(), path), list.end());
    list.insert(list.begin(), std::string(path));
    if (list.size() > size_t(kRecentImages)) list.resize(size_t(kRecentImages));
    store(settings.FDDRecent[drive], list);
}

void forget_recent_image(Settings& settings, int drive, std::string_view path) {
    if (!valid_drive(drive)) return;
    std::vector<std::string> list = tidy(settings.FDDRecent[drive]);
    list.erase(std::remove(list.begin(), list.end(), path), list.end());
    store(settings.FDDRecent[drive], list);
}

std::vector<std::string> recent_images(const Settings& settings, int drive) {
    if (!valid_drive(drive)) return {};
    return tidy(settings.FDDRecent[drive]);
}

}  // namespace mivoda
