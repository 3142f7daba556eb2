/*
 * Turns the argument list into options, then supplies what two copies need to meet: a socket name
 * both compute alike and a text message carrying the images. The functions keep no state between
 * calls. Encoder and decoder share the drive prefixes, so a change to the line format must suit
 * both ends.
 */
#include "frontend/common/command_line.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace mivoda {

std::optional<DesktopOptions> parse_desktop_options(const std::vector<std::string>& args) {
    DesktopOptions o;
    bool have_dir = false, have_fdd[2] = {false, false};
    bool have_lone = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Options taking a text value only set these two pointers; the shared tail of the loop
        // checks and stores the value. Branches that finish by themselves must continue or break
        // before it, as it dereferences both.
        bool* seen = nullptr;
        std::string* target = nullptr;
        if (arg == "--help" || arg == "--version") {
            (arg == "--help" ? o.help : o.version) = true;
            continue;
        }
        if (arg == "--dir") {
            seen = &have_dir;
            target = &o.dir;
        } else if (arg == "--fdd0" || arg == "--fdd1") {
            const int d = arg.back() - '0';
            seen = &have_fdd[d];
            target = &o.fdd[d];
        } else if (arg == "--gdb") {
            // The optional itself marks a repeated --gdb, so no separate flag is needed.
            if (o.gdb || i + 1 >= args.size()) return std::nullopt;
            o.gdb = parse_gdb_endpoint(args[++i]);
            if (!o.gdb) return std::nullopt;
            continue;
        } else if (arg == "--") {
            // Everything after "--" is an image name, even one starting with '-'.
            for (++i; i < args.size(); ++i) {
                // An image before "--" counts too: "a.xdf -- b.xdf" fails here on b.xdf.
                if (have_lone || args[i].empty()) return std::nullopt;
                have_lone = true;
                o.fdd[0] = args[i];
            }
            break;
        } else if (arg.starts_with("-") || arg.empty()) {
            return std::nullopt;
        } else {
            if (have_lone) return std::nullopt;
            have_lone = true;
            o.fdd[0] = arg;
            continue;
        }
        // The value is taken as it stands, even with a leading dash: "--dir --help" names a
        // directory "--help".
        if (*seen || i + 1 >= args.size() || args[i + 1].empty()) return std::nullopt;
        *seen = true;
        *target = args[++i];
    }
    // The lone image is drive 0's: it cannot also be named with --fdd0.
    if (have_lone && have_fdd[0]) return std::nullopt;
    return o;
}

namespace {
constexpr std::string_view kShowLine = "show";
constexpr std::string_view kDrivePrefix[2] = {"fdd0 ", "fdd1 "};
}  // namespace

// For {"/a.xdf", ""} the result is "show\nfdd0 /a.xdf\n"; with no images, "show\n" alone.
std::string encode_handover(const std::string (&images)[2]) {
    std::string out(kShowLine);
    out += '\n';
    for (int d = 0; d < 2; ++d) {
        const std::string& path = images[d];
        if (path.empty() || path.find_first_of("\r\n") != std::string::npos) continue;
        out.append(kDrivePrefix[d]).append(path).append("\n");
    }
    return out;
}

// Both images are emptied first, so a drive without a line ends up empty. If a drive is named
// twice, the last line wins.
void decode_handover(std::string_view message, std::string (&images)[2]) {
    images[0].clear();
    images[1].clear();
    while (!message.empty()) {
        const size_t nl = message.find('\n');
        const std::string_view line = message.substr(0, nl);
        // A last line without a line break still counts, and the empty view then ends the loop.
        message = nl == std::string_view::npos ? std::string_view() : message.substr(nl + 1);
        for (int d = 0; d < 2; ++d)
            if (line.starts_with(kDrivePrefix[d]) && line.size() > kDrivePrefix[d].size())
                images[d] = std::string(line.substr(kDrivePrefix[d].size()));
    }
}

namespace {

// 64-bit FNV-1a: enough to tell the directories of one user apart.
uint64_t fnv1a(std::string_view text) {
    constexpr uint64_t kOffsetBasis = 0xCBF29CE484222325ull;
    constexpr uint64_t kPrime = 0x100000001B3ull;
    uint64_t h = kOffsetBasis;
    for (const char c : text) {
        // The cast keeps bytes above 0x7F from being sign-extended where char is signed, which
        // would change the hash.
        h ^= uint8_t(c);
        h *= kPrime;
    }
    return h;
}

}  // namespace

std::string instance_name(uint32_t user_id, std::string_view program_dir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path dir = fs::weakly_canonical(fs::path(program_dir), ec);
    if (ec) {
        // Not even the existing part could be resolved: the absolute path as written.
        dir = fs::absolute(fs::path(program_dir), ec);
        if (ec) dir = fs::path(program_dir);
        dir = dir.lexically_normal();
    }
    // Trailing slashes are dropped so that "/x/" and "/x" hash alike; the root "/" stays.
    std::string text = dir.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    // At most 34 characters plus the terminator: 7 for the prefix, 10 digits, a dash and 16 hex
    // digits.
    char name[48];
    std::snprintf(name, sizeof name, "Mivoda-%u-%016llx", unsigned(user_id),
                  static_cast<unsigned long long>(fnv1a(text)));
    return name;
}

}  // namespace mivoda
