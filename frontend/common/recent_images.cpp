#include "frontend/common/recent_images.h"

#include <algorithm>

namespace mivoda {

namespace {

constexpr std::string_view kEllipsis = "\u2026";

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Byte offsets of the code points of `text`, and its size at the end.
std::vector<size_t> code_point_starts(std::string_view text) {
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size(); ++i)
        if (!is_continuation(text[i])) starts.push_back(i);
    starts.push_back(text.size());
    return starts;
}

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

std::string shorten_middle(std::string_view text, size_t max_chars) {
    const std::vector<size_t> starts = code_point_starts(text);
    const size_t chars = starts.size() - 1;
    if (chars <= max_chars) return std::string(text);
    if (max_chars == 0) return {};
    // One character goes to the ellipsis; the end keeps the odd one, as a file or
    // folder name is read from there.
    const size_t keep = max_chars - 1;
    const size_t head = keep / 2;
    const size_t tail = keep - head;
    std::string out(text.substr(0, starts[head]));
    out += kEllipsis;
    out += text.substr(starts[chars - tail]);
    return out;
}

std::string recent_image_folder(std::string_view path, size_t max_chars) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string_view::npos) return {};
    // The root keeps its slash.
    return shorten_middle(path.substr(0, slash == 0 ? 1 : slash), max_chars);
}

}  // namespace mivoda
