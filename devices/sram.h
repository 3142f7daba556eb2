// Battery-backed SRAM (ED0000-ED3FFF), 16 KB, byte-pair swapped, kept in "sram.dat",
// with the two safeguards against SRAM-resident viruses.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>

#include "core/language.h"

namespace mivoda {

struct FileStatus;
class HostDialogs;
struct Settings;
class SysPort;

// Asked before the guest switches the boot device to SRAM.
inline constexpr Text kMsgSramBoot{
    "The machine is about to boot from SRAM.\nMake sure that what the SRAM holds is free of viruses.\n"
    "Switch to booting from SRAM and go on?",
    "SRAMブートに切り替えようとしています。\nウィルスの危険がない事を確認してください。\n"
    "SRAMブートに切り替え、継続しますか？"};
// Asked at a reset when the SRAM holds the known infection pattern.
inline constexpr Text kMsgSramInfected{
    "The SRAM may be infected by a virus.\nClean up the infected part?",
    "このSRAMデータはウィルスに感染している可能性があります。\n該当個所のクリーンアップを行いますか？"};

class Sram {
public:
    static constexpr uint32_t kSize = 0x4000;

    // Writes need the system port's enable; the boot warning follows the settings
    // and asks the user; `file` is the program directory's "sram.dat".
    Sram(const SysPort& sysport, const Settings& settings, HostDialogs& dialogs, std::filesystem::path file)
        : sysport_(sysport), settings_(settings), dialogs_(dialogs), file_(std::move(file)) {}

    // Page handlers for ED0000-EDFFFF: ED4000 and above read 0xFF and take nothing;
    // writes need the system port's write enable.
    uint8_t read(uint32_t address);
    void write(uint32_t address, uint8_t value);

    // Reads "sram.dat" into the store, at start-up and in check(); a missing file
    // gives zeros.
    void load();
    // Writes the store to "sram.dat", at shutdown and in check(). The status tells
    // why the file could not be written; the store is unchanged either way.
    FileStatus save();
    // Every full reset: with SRAMBootWarning on, offers to clean an infected boot
    // entry, then writes the file and reads it back.
    void check();

    // The store, for instruction fetch: bus address ED0000 + A is store()[A ^ 1].
    const uint8_t* store() const { return store_.data(); }
    uint8_t* store() { return store_.data(); }

    // Save state: the store ("sram.dat" follows at shutdown, as after any run).
    template <class S>
    void serialize(S& s) {
        s.io(store_);
    }

private:
    // Store byte of bus address ED0000 + offset, bypassing the write enable.
    void put(uint32_t offset, uint8_t value) { store_[offset ^ 1] = value; }
    // The long at bus address ED0000 + offset, most significant byte first.
    uint32_t get32(uint32_t offset) const {
        uint32_t v = 0;
        for (uint32_t i = 0; i < 4; ++i) v = (v << 8) | store_[(offset + i) ^ 1];
        return v;
    }

    const SysPort& sysport_;
    const Settings& settings_;
    HostDialogs& dialogs_;
    const std::filesystem::path file_;
    std::array<uint8_t, kSize> store_{};
};

}  // namespace mivoda
