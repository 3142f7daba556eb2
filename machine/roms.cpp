#include "machine/roms.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>
#include <vector>

#include "core/bus.h"
#include "core/file_io.h"
#include "core/scsi_rom_stub.h"
#include "core/host.h"
#include "machine/cgrom_builder.h"

namespace mivoda {

namespace {

// The stub an image with a built-in SCSI ROM finds in the lower half, from FC0000.
constexpr auto kScsiStub = scsi_rom_stub(io_map::kIplRom.first, "DUMMY ");

constexpr uint32_t kHalf = 0x20000;

bool has_builtin_scsi(const uint8_t* ipl) {
    // The long 00FC0000 at an even bus address FF0600-FF0BFE.
    for (uint32_t a = 0xFF0600; a <= 0xFF0BFE; a += 2) {
        const uint8_t* p = ipl + (a - 0xFC0000);
        if (p[0] == 0x00 && p[1] == 0xFC && p[2] == 0x00 && p[3] == 0x00) return true;
    }
    return false;
}

}  // namespace

void ipl_rom_complete(uint8_t* ipl) {
    if (has_builtin_scsi(ipl)) {
        std::memset(ipl, 0x00, 0x2000);
        std::memset(ipl + 0x2000, 0xFF, kHalf - 0x2000);
        std::memcpy(ipl, kScsiStub.data(), kScsiStub.size());
    } else {
        std::memcpy(ipl, ipl + kHalf, kHalf);
    }
    for (uint32_t i = 0; i < 2 * kHalf; i += 2) std::swap(ipl[i], ipl[i + 1]);
}

bool rom_load(Bus& bus, const std::filesystem::path& dir, HostDialogs& dialogs, HostProgress& progress) {
    uint8_t* ipl = bus.ipl_rom();
    // An image shorter than 128 KB leaves zeros behind it, whatever an unreadable
    // name before it left in the store.
    auto read_image = [](const std::filesystem::path& path, uint8_t* store, size_t size) {
        std::memset(store, 0, size);
        return read_file_prefix(path, store, size).ok();
    };
    bool found = false;
    for (const char* name : kIplRomFiles) {
        if (read_image(dir / name, ipl + kHalf, kHalf)) {
            found = true;
            break;
        }
    }
    if (!found) {
        std::error_code ec;
        const std::filesystem::path where = std::filesystem::absolute(dir, ec).lexically_normal();
        dialogs.message_box(fill_text(kMsgNoIplRom.in(dialogs.language()), {(ec ? dir : where).string()}));
        return false;
    }
    ipl_rom_complete(ipl);

    uint8_t* cg = bus.cg_rom();
    if (read_image(dir / "cgrom.dat", cg, Bus::kCgRomSize)) return true;
    if (read_image(dir / "cgrom.tmp", cg, Bus::kCgRomSize)) return true;

    std::memset(cg, 0, Bus::kCgRomSize);
    cgrom_build(cg, progress, dialogs.language());
    // A failure is not reported: the built ROM serves this run, the next start
    // builds it again, and a directory we cannot write has been reported at start.
    write_file_atomic(dir / "cgrom.tmp", cg, Bus::kCgRomSize);
    return true;
}

bool ipl_rom_present(const std::filesystem::path& dir) {
    for (const char* name : kIplRomFiles) {
        uint8_t byte = 0;
        if (read_file_prefix(dir / name, &byte, 1).ok()) return true;
    }
    return false;
}

namespace {

// Anything much longer than a ROM is some other file.
constexpr size_t kRomImageMax = 0x100000;

constexpr Text kRomUnreadable{"The file cannot be read.", "ファイルを読み込めません。"};
constexpr Text kRomWrongSize{"It is not the size of an IPL ROM image (128 KB).",
                             "IPL ROM イメージの大きさ (128KB) ではありません。"};
constexpr Text kRomNotIpl{"It is not an X68000 IPL ROM image: its reset vector does not point into the ROM.",
                          "X68000 の IPL ROM イメージではありません (リセットベクタが ROM を指していません)。"};

uint32_t be32_at(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

}  // namespace

const char* rom_image_problem_text(RomImageProblem problem, Language language) {
    switch (problem) {
    case RomImageProblem::None: return "";
    case RomImageProblem::Unreadable: return kRomUnreadable.in(language);
    case RomImageProblem::WrongSize: return kRomWrongSize.in(language);
    case RomImageProblem::NotAnIplRom: return kRomNotIpl.in(language);
    }
    return kRomNotIpl.in(language);
}

RomImageProblem check_ipl_rom_image(const std::filesystem::path& path) {
    std::vector<uint8_t> bytes;
    const FileStatus status = read_whole_file(path, kRomImageMax, bytes);
    if (status.error == EFBIG) return RomImageProblem::WrongSize;
    if (!status.ok()) return RomImageProblem::Unreadable;
    if (bytes.size() < kIplRomImageSize) return RomImageProblem::WrongSize;
    // The 68000 starts at the vectors of FF0000, 64 KB into the image: the stack
    // pointer, even, and the first instruction, even and inside the ROM area.
    constexpr size_t kVectors = 0x10000;
    const uint32_t ssp = be32_at(bytes, kVectors), pc = be32_at(bytes, kVectors + 4);
    if ((ssp & 1) || (pc & 1) || pc < io_map::kIplRom.first || pc > io_map::kIplRom.last)
        return RomImageProblem::NotAnIplRom;
    return RomImageProblem::None;
}

FileStatus install_rom_images(const std::filesystem::path& image, const std::filesystem::path& dir,
                              std::filesystem::path* installed) {
    std::vector<uint8_t> bytes;
    FileStatus status = read_whole_file(image, kRomImageMax, bytes);
    if (!status.ok()) return status;
    std::string name = kIplRomFiles[0];
    const std::string own = lower(image.filename().string());
    for (const char* known : kIplRomFiles)
        if (own == known) name = known;
    const std::filesystem::path target = dir / name;
    status = write_file_atomic(target, bytes.data(), bytes.size());
    if (!status.ok()) return status;
    if (installed) *installed = target;

    // The CG ROM that came with it, if the folder has none: otherwise the first start
    // builds one from the host's fonts.
    const std::filesystem::path cg_beside = image.parent_path() / kCgRomFile;
    std::vector<uint8_t> cg;
    uint8_t byte = 0;
    if (!read_file_prefix(dir / kCgRomFile, &byte, 1).ok() && read_whole_file(cg_beside, kCgRomImageSize, cg).ok() &&
        cg.size() == kCgRomImageSize)
        write_file_atomic(dir / kCgRomFile, cg.data(), cg.size());
    return {};
}

}  // namespace mivoda
