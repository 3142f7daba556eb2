/*
 * Pulls keyboard layout names out of two text forms, a NUL-separated property value and
 * shell-style settings text. Both extractors return the whole comma-separated list; first_layout
 * cuts that to one name, the form is_japanese_layout expects. Parsing runs on views into the
 * caller's text, and the returned strings are copies.
 */
#include "frontend/common/host_layout.h"

namespace mivoda {

namespace {

constexpr std::string_view kBlanks = " \t\r\n";

std::string_view trim(std::string_view s) {
    const size_t first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

// _XKB_RULES_NAMES: rules, model, layout, variant, options.
constexpr int kLayoutField = 2;

}  // namespace

std::string first_layout(std::string_view layouts) { return std::string(trim(layouts.substr(0, layouts.find(',')))); }

std::string layouts_from_xkb_rules_names(std::string_view value) {
    for (int field = 0; field < kLayoutField; ++field) {
        const size_t nul = value.find('\0');
        if (nul == std::string_view::npos) return {};
        value.remove_prefix(nul + 1);
    }
    return std::string(trim(value.substr(0, value.find('\0'))));
}

std::string layouts_from_keyboard_settings(std::string_view text) {
    constexpr std::string_view kKey = "XKBLAYOUT=";
    std::string found;
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        std::string_view line = trim(text.substr(0, nl));
        // On a last line without a newline, nl + 1 would wrap to 0, remove nothing and loop for
        // ever, so the rest is dropped instead.
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        if (line.starts_with("export ")) line = trim(line.substr(7));
        if (!line.starts_with(kKey)) continue;
        std::string_view value = trim(line.substr(kKey.size()));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')) {
            const size_t close = value.find(value.front(), 1);
            // A quote that is never closed takes the rest of the line.
            value = value.substr(1, close == std::string_view::npos ? value.size() - 1 : close - 1);
        } else {
            value = value.substr(0, value.find_first_of(" \t#"));
        }
        found = std::string(trim(value));  // the last assignment wins, as in the shell
    }
    return found;
}

// Takes one name, not a list: "jp,us" is neither "jp" nor begins with "jp(", so it gives false.
bool is_japanese_layout(std::string_view layout) {
    layout = trim(layout);
    return layout == "jp" || layout.starts_with("jp(");
}

}  // namespace mivoda
