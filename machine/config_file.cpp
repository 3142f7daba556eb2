#include "machine/config_file.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/file_io.h"

namespace mivoda {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSection = "Tobrane";
constexpr std::string_view kBlanks = " \t\r\v\f";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string ascii_upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = ascii_upper(c);
    return out;
}

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_upper(x) == ascii_upper(y); });
}

std::string_view trim(std::string_view s) {
    const size_t first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

// ---- Walking the file ----

// Calls f(text, begin, text_end, next) for each line of body: text excludes the
// terminator ("\n" or "\r\n"), next is the offset of the following line.
template <class F>
void for_each_line(std::string_view body, F&& f) {
    size_t pos = 0;
    while (pos < body.size()) {
        const size_t nl = body.find('\n', pos);
        const size_t end = nl == std::string_view::npos ? body.size() : nl;
        const size_t next = nl == std::string_view::npos ? body.size() : nl + 1;
        const size_t text_end = (nl != std::string_view::npos && end > pos && body[end - 1] == '\r') ? end - 1 : end;
        if (!f(body.substr(pos, text_end - pos), pos, text_end, next)) return;
        pos = next;
    }
}

enum class LineKind { Other, Section, Key };

struct LineInfo {
    LineKind kind = LineKind::Other;
    std::string_view name;   // section name or key, trimmed
    std::string_view value;  // raw value after '=' (key lines)
};

LineInfo classify(std::string_view text) {
    const std::string_view t = trim(text);
    if (t.empty() || t.front() == ';') return {};
    if (t.front() == '[') {
        const size_t close = t.find(']');
        if (close == std::string_view::npos) return {};
        return {LineKind::Section, trim(t.substr(1, close - 1)), {}};
    }
    const size_t eq = t.find('=');
    if (eq == std::string_view::npos) return {};
    const std::string_view name = trim(t.substr(0, eq));
    if (name.empty()) return {};
    return {LineKind::Key, name, t.substr(eq + 1)};
}

// ---- The key table ----

// Visits every key in file order as f(name, field).
template <class S, class F>
void visit_settings(S& s, F&& f) {
    f("WinPosX", s.WinPosX);
    f("WinPosY", s.WinPosY);
    f("FrameRate", s.FrameRate);
    f("StartDir", s.StartDir);
    f("OPM_Volume", s.OPM_Volume);
    f("PCM_Volume", s.PCM_Volume);
    f("MCR_Volume", s.MCR_Volume);
    f("SampleRate", s.SampleRate);
    f("BufferSize", s.BufferSize);
    f("MouseSpeed", s.MouseSpeed);
    f("FDDStatWin", s.FDDStatWin);
    f("FDDStatFullScr", s.FDDStatFullScr);
    f("DSAlert", s.DSAlert);
    f("MIDI_SW", s.MIDI_SW);
    f("MIDI_Reset", s.MIDI_Reset);
    f("MIDI_Type", s.MIDI_Type);
    f("JoySwap", s.JoySwap);
    f("JoyKey", s.JoyKey);
    f("JoyKeyReverse", s.JoyKeyReverse);
    f("JoyKeyJoy2", s.JoyKeyJoy2);
    f("SRAMBootWarning", s.SRAMBootWarning);
    f("WinDrvLFN", s.WinDrvLFN);
    f("WinDrvFDD", s.WinDrvFDD);
    f("WinStretch", s.WinStretch);
    f("DSMixing", s.DSMixing);
    f("XVIMode", s.XVIMode);
    f("ToneMapping", s.ToneMapping);
    f("ToneMapFile", s.ToneMapFile);
    for (int n = 0; n < kJoysticks; ++n)
        for (int m = 0; m < kJoyButtons; ++m)
            f("Joy" + std::to_string(n + 1) + "Button" + std::to_string(m + 1), s.JoyButton[n][m]);
    for (int u = 0; u < kHddUnits; ++u) f("HDD" + std::to_string(u), s.HDD[u]);
    for (int d = 0; d < kWinDrvDirs; ++d) f("WinDrvDir" + std::to_string(d + 1), s.WinDrvDir[d]);
    for (int d = 0; d < kFloppyMenuDrives; ++d)
        for (int i = 0; i < kRecentImages; ++i)
            f("FDD" + std::to_string(d) + "Recent" + std::to_string(i + 1), s.FDDRecent[d][i]);
    f("WinScale", s.WinScale);
    f("WinAspect", s.WinAspect);
    f("ScreenshotDir", s.ScreenshotDir);
    f("MIDI_Port", s.MIDI_Port);
    f("KeyMode", s.KeyMode);
    for (const HostShortcutKey& k : kHostShortcutKeys) f(std::string("Shortcut") + k.name, s.Shortcut[size_t(k.id)]);
}

struct KeyTable {
    std::vector<std::string> names;                // file order
    std::unordered_map<std::string, size_t> slot;  // upper-cased name -> index
};

KeyTable make_key_table() {
    KeyTable table;
    Settings probe;
    visit_settings(probe, [&](const std::string& name, auto&) {
        table.slot.emplace(ascii_upper(name), table.names.size());
        table.names.push_back(name);
    });
    return table;
}

struct KeyLine {
    size_t begin = 0, end = 0;  // the line's text, terminator excluded
    std::string_view value;
};

// Where the first [Tobrane] section sits and where each known key first appears in it.
struct SectionIndex {
    bool found = false;
    size_t insert_at = 0;  // just past the last key line, or past the header
    std::vector<std::optional<KeyLine>> keys;
};

SectionIndex index_section(std::string_view body, const KeyTable& table) {
    SectionIndex index;
    index.keys.resize(table.names.size());
    bool inside = false;
    for_each_line(body, [&](std::string_view text, size_t begin, size_t text_end, size_t next) {
        const LineInfo line = classify(text);
        if (line.kind == LineKind::Section) {
            if (inside) return false;  // only the first section of that name counts
            if (!index.found && iequals(line.name, kSection)) {
                inside = index.found = true;
                index.insert_at = next;
            }
        } else if (line.kind == LineKind::Key && inside) {
            index.insert_at = next;
            const auto it = table.slot.find(ascii_upper(line.name));
            if (it != table.slot.end() && !index.keys[it->second])
                index.keys[it->second] = KeyLine{begin, text_end, line.value};
        }
        return true;
    });
    return index;
}

// ---- Values ----

void read_value(std::string_view raw, int32_t& field) { field = config_parse_int(config_parse_string(raw)); }
void read_value(std::string_view raw, uint8_t& field) {
    field = static_cast<uint8_t>(config_parse_int(config_parse_string(raw)));
}
void read_value(std::string_view raw, bool& field) { field = config_parse_bool(config_parse_string(raw)); }
void read_value(std::string_view raw, std::string& field) { field = config_parse_string(raw); }

std::string format_value(int32_t v) { return std::to_string(v); }
std::string format_value(uint8_t v) { return std::to_string(static_cast<unsigned>(v)); }
std::string format_value(bool v) { return v ? "true" : "false"; }
// A line break or NUL in a value would end the line early and could plant a
// stray key or section in the file, so the value stops there.
std::string format_value(const std::string& v) { return v.substr(0, v.find_first_of(std::string_view("\0\r\n", 3))); }

// ---- The two halves of the work ----

void load_settings(const fs::path& ini_file, Settings& settings) {
    // A file that cannot be read, is not a regular file or is too big reads as empty.
    std::vector<uint8_t> data;
    read_whole_file(ini_file, kMaxConfigFileSize, data);
    std::string_view body(reinterpret_cast<const char*>(data.data()), data.size());
    if (body.starts_with(kUtf8Bom)) body.remove_prefix(kUtf8Bom.size());

    const KeyTable table = make_key_table();
    const SectionIndex index = index_section(body, table);
    Settings loaded;  // a missing key keeps its default
    size_t i = 0;
    visit_settings(loaded, [&](const std::string&, auto& field) {
        if (const auto& hit = index.keys[i++]) read_value(hit->value, field);
    });
    if (loaded.FrameRate == 0) loaded.FrameRate = kFrameRateAuto;
    settings = std::move(loaded);
}

FileStatus save_settings(const fs::path& ini_file, const Settings& settings) {
    std::vector<uint8_t> data;
    // Rewriting a file we could not read (or one too big to be ours) would throw
    // away whatever it holds; only a missing one starts empty.
    const FileStatus read = read_whole_file(ini_file, kMaxConfigFileSize, data);
    if (!read.ok() && read.error != ENOENT) return read;

    std::string_view body(reinterpret_cast<const char*>(data.data()), data.size());
    const bool bom = body.starts_with(kUtf8Bom);
    if (bom) body.remove_prefix(kUtf8Bom.size());

    const KeyTable table = make_key_table();
    const SectionIndex index = index_section(body, table);

    // New lines follow the file's own convention; a new file gets the host's.
    const size_t first_nl = body.find('\n');
    const std::string_view eol =
        first_nl != std::string_view::npos && first_nl > 0 && body[first_nl - 1] == '\r' ? "\r\n" : "\n";

    struct Edit {
        size_t begin, end;
        std::string text;
    };
    std::vector<Edit> edits;
    std::string missing;
    size_t i = 0;
    visit_settings(settings, [&](const std::string& name, const auto& field) {
        std::string line = name + "=" + format_value(field);
        if (const auto& hit = index.keys[i++])
            edits.push_back({hit->begin, hit->end, std::move(line)});
        else
            missing.append(line).append(eol);
    });

    const size_t insert_at = index.found ? index.insert_at : body.size();
    std::string insertion;
    if (insert_at == body.size() && !body.empty() && body.back() != '\n') insertion.append(eol);
    if (!index.found) insertion.append("[").append(kSection).append("]").append(eol);
    insertion.append(missing);
    if (!missing.empty() || !index.found) edits.push_back({insert_at, insert_at, std::move(insertion)});

    // Insertion sits on a line boundary past every replaced line of the section, so
    // ordering by start offset (stable) never interleaves two edits.
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.begin < b.begin; });
    std::string out;
    out.reserve(data.size() + missing.size() + 64);
    if (bom) out.append(kUtf8Bom);
    size_t cursor = 0;
    for (const Edit& e : edits) {
        out.append(body.substr(cursor, e.begin - cursor));
        out.append(e.text);
        cursor = e.end;
    }
    out.append(body.substr(cursor));
    return write_file_unless_same(ini_file, out.data(), out.size());
}

}  // namespace

int32_t config_parse_int(std::string_view value) {
    size_t i = 0;
    while (i < value.size() && kBlanks.find(value[i]) != std::string_view::npos) ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
    uint32_t acc = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
        acc = acc * 10u + static_cast<uint32_t>(value[i] - '0');
    return static_cast<int32_t>(negative ? 0u - acc : acc);
}

bool config_parse_bool(std::string_view value) {
    static constexpr std::string_view kWords[] = {"TRUE", "ON", "+", "1", "ENABLE"};
    for (std::string_view word : kWords) {
        const size_t n = std::min(value.size(), word.size());
        bool agree = true;
        for (size_t k = 0; k < n && agree; ++k) agree = ascii_upper(value[k]) == word[k];
        if (agree) return true;
    }
    return false;
}

std::string config_parse_string(std::string_view value) {
    value = trim(value.substr(0, value.find('\0')));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    // Kept whole: most strings name files, and a name cut short names another file
    // (a folder's parent, say). The file's own size limit bounds a value.
    return std::string(value);
}

void config_load(const fs::path& ini_file, const fs::path& keyconf_file, Settings& settings,
                 KeyMapTable& keymap) noexcept {
    try {
        load_settings(ini_file, settings);
    } catch (const std::bad_alloc&) {
        settings = Settings{};
    }
    // Bytes the file does not provide keep the built-in values; a file that fails
    // part way changes nothing.
    KeyMapTable read = keymap;
    size_t got = 0;
    if (read_file_prefix(keyconf_file, read.data(), read.size(), &got).ok())
        std::copy(read.begin(), read.begin() + std::ptrdiff_t(got), keymap.begin());
}

ConfigSaveStatus config_save(const fs::path& ini_file, const fs::path& keyconf_file, const Settings& settings,
                             const KeyMapTable& keymap) noexcept {
    ConfigSaveStatus status;
    try {
        status.settings = save_settings(ini_file, settings);
    } catch (const std::bad_alloc&) {
        status.settings = FileStatus{ENOMEM};
    }
    status.keymap = write_file_unless_same(keyconf_file, keymap.data(), keymap.size());
    return status;
}

}  // namespace mivoda
