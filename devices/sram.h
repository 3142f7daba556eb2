// Battery-backed SRAM (ED0000-ED3FFF), 16 KB, byte-pair swapped, kept in "sram.dat",
// with the two safeguards against SRAM-resident viruses.
#pragma once

#include <array>
#include <cstdint>

namespace mivoda {

class Machine;

// Asked before the guest switches the boot device to SRAM.
inline constexpr const char* kMsgSramBoot =
    "SRAMブートに切り替えようとしています。\nウィルスの危険がない事を確認してください。\n"
    "SRAMブートに切り替え、継続しますか？";
// Asked at a reset when the SRAM holds the known infection pattern.
inline constexpr const char* kMsgSramInfected =
    "このSRAMデータはウィルスに感染している可能性があります。\n該当個所のクリーンアップを行いますか？";

class Sram {
public:
    static constexpr uint32_t kSize = 0x4000;

    explicit Sram(Machine& machine) : machine_(machine) {}

    // Page handlers for ED0000-EDFFFF: ED4000 and above read 0xFF and take nothing;
    // writes need the system port's write enable.
    uint8_t read(uint32_t address);
    void write(uint32_t address, uint8_t value);

    void load();   // sram_load: start-up and the SRAM check; a missing file gives zeros
    void save();   // sram_save: shutdown and the SRAM check; failures are silent
    void check();  // sram_check: every full reset

    // The store, for instruction fetch: bus address ED0000 + A is store()[A ^ 1].
    const uint8_t* store() const { return store_.data(); }
    uint8_t* store() { return store_.data(); }

private:
    // Store byte of bus address ED0000 + offset, bypassing the write enable.
    void put(uint32_t offset, uint8_t value) { store_[offset ^ 1] = value; }

    Machine& machine_;
    std::array<uint8_t, kSize> store_{};
};

}  // namespace mivoda
