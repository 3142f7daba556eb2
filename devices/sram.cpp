#include "devices/sram.h"

#include <utility>

#include "core/settings.h"
#include "core/host.h"
#include "core/file_io.h"
#include "devices/sysport.h"

namespace mivoda {

namespace {

constexpr uint32_t kBootDevice = 0xED0018;     // 0xB0 here selects SRAM boot
constexpr uint32_t kBootAddress = 0xED0010;    // long: SRAM-boot start address
constexpr uint32_t kVirusEntry = 0xED3F60;     // the last 160 bytes of SRAM
constexpr uint32_t kVirusBranch = 0x60000002;  // BRA.W, as the known infection starts
constexpr uint32_t kCleanFrom = 0x3C00;        // the last 1 KB is wiped on cleanup
constexpr uint32_t kDefaultBootAddress = 0x00ED0100;

// Bus order <-> store order: the same swap both ways.
void swap_pairs(uint8_t* data, uint32_t size) {
    for (uint32_t i = 0; i + 1 < size; i += 2) std::swap(data[i], data[i + 1]);
}

}  // namespace

uint8_t Sram::read(uint32_t address) {
    uint32_t offset = (address ^ 1) & 0xFFFF;
    return offset < kSize ? store_[offset] : 0xFF;
}

void Sram::write(uint32_t address, uint8_t value) {
    if (!sysport_.sram_write_enabled()) return;
    uint32_t offset = (address ^ 1) & 0xFFFF;
    if (offset >= kSize) return;
    // A virus makes itself resident by switching the machine to SRAM boot; let the
    // user refuse. A refused switch leaves the boot device at 0 (standard boot).
    if ((address & 0xFFFFFF) == kBootDevice && value == 0xB0 && settings_.SRAMBootWarning &&
        !dialogs_.ask_yes_no(kMsgSramBoot.in(dialogs_.language())))
        value = 0;
    store_[offset] = value;
}

void Sram::load() {
    store_.fill(0);
    // The file is in bus order and may be short; what it lacks stays zero. A name
    // that is not a regular file, or a file that fails part way, counts as missing.
    if (read_file_prefix(file_, store_.data(), kSize).ok())
        swap_pairs(store_.data(), kSize);
    else
        store_.fill(0);
}

FileStatus Sram::save() {
    // Swapped into a copy, so the store stays valid (and executable) after a save;
    // replaced whole, so a failed write keeps the old "sram.dat"; left alone when it
    // already holds these bytes.
    std::array<uint8_t, kSize> file = store_;
    swap_pairs(file.data(), kSize);
    return write_file_unless_same(file_, file.data(), kSize);
}

void Sram::check() {
    if (!settings_.SRAMBootWarning) return;
    if (get32(kVirusEntry & 0xFFFF) != kVirusBranch || get32(kBootAddress & 0xFFFF) != kVirusEntry) return;
    if (dialogs_.ask_yes_no(kMsgSramInfected.in(dialogs_.language()))) {
        for (uint32_t offset = kCleanFrom; offset < kSize; ++offset) put(offset, 0);
        for (uint32_t i = 0; i < 4; ++i) put((kBootAddress & 0xFFFF) + i, uint8_t(kDefaultBootAddress >> (24 - 8 * i)));
        put(kBootDevice & 0xFFFF, 0);
    }
    // Either way the file is brought in line and read back, as the machine would
    // find it after a power cycle.
    save();
    load();
}

}  // namespace mivoda
