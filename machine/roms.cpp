#include "machine/roms.h"

#include <cstring>
#include <utility>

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
        dialogs.message_box(kMsgNoIplRom);
        return false;
    }
    ipl_rom_complete(ipl);

    uint8_t* cg = bus.cg_rom();
    if (read_image(dir / "cgrom.dat", cg, Bus::kCgRomSize)) return true;
    if (read_image(dir / "cgrom.tmp", cg, Bus::kCgRomSize)) return true;

    std::memset(cg, 0, Bus::kCgRomSize);
    cgrom_build(cg, progress);
    // A failure is not reported: the built ROM serves this run, the next start
    // builds it again, and a directory we cannot write has been reported at start.
    write_file_atomic(dir / "cgrom.tmp", cg, Bus::kCgRomSize);
    return true;
}

}  // namespace mivoda
