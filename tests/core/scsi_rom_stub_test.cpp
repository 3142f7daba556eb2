#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/bus.h"
#include "machine/roms.h"

namespace mivoda {
namespace {

// The two places a SCSI ROM stub appears: the expansion board's ROM page, and the
// lower half of an IPL ROM image that carries a SCSI ROM of its own. Each reader
// gives the window's bytes in bus order.
std::vector<uint8_t> expansion_rom_window() {
    Bus bus;
    bus.build_expansion_rom_stub();
    const PageHandler page = bus.expansion_rom_page();
    std::vector<uint8_t> bytes(Bus::kExpansionRomSize);
    for (uint32_t i = 0; i < bytes.size(); ++i) bytes[i] = page.read(page.device, io_map::kExpansionRom.first + i);
    return bytes;
}

constexpr uint32_t kIplHalf = 0x20000;

std::vector<uint8_t> ipl_lower_half() {
    // An upper half of 0x11 with the long 00FC0000 at FF0800, the mark of an image
    // with a built-in SCSI ROM.
    std::vector<uint8_t> store(2 * kIplHalf, 0x11);
    const uint32_t mark = kIplHalf + (0xFF0800 - 0xFE0000);
    store[mark] = 0x00;
    store[mark + 1] = 0xFC;
    store[mark + 2] = 0x00;
    store[mark + 3] = 0x00;
    ipl_rom_complete(store.data());
    std::vector<uint8_t> bytes(kIplHalf);
    for (uint32_t i = 0; i < kIplHalf; ++i) bytes[i] = store[i ^ 1];
    return bytes;
}

struct StubRow {
    const char* name;
    std::vector<uint8_t> (*window)();
    uint32_t stub_at;           // the stub's offset in the window
    std::vector<uint8_t> stub;  // its bytes, written out by hand
    uint32_t zeros_end;         // zeros up to here (but for the stub), then `rest`
    uint8_t rest;
};

TEST(ScsiRomStub, BothWindowsHoldTheirStubAndFillers) {
    const StubRow rows[] = {
        {"expansion ROM at EA0020",
         expansion_rom_window,
         0x20,
         {0x00, 0xEA, 0x00, 0x34, 0x00, 0xEA, 0x00, 0x36, 0x00, 0x00, 0x00, 0x00, 'H',  'u',  'm',  'a',
          'n',  '6',  '8',  'k',  0x4E, 0x75, 0x23, 0xFC, 0x00, 0xEA, 0x00, 0x4A, 0x00, 0x00, 0x07, 0xD4,
          0x74, 0xFF, 0x4E, 0x75, 'S',  'C',  'S',  'I',  'E',  'X',  0x70, 0xFF, 0x4E, 0x75},
         // clang-format off
         Bus::kExpansionRomSize, 0x00},
        {"IPL ROM lower half at FC0000", ipl_lower_half, 0x00,
         // clang-format on
         {0x00, 0xFC, 0x00, 0x14, 0x00, 0xFC, 0x00, 0x16, 0x00, 0x00, 0x00, 0x00, 'H',  'u',  'm',  'a',
          'n',  '6',  '8',  'k',  0x4E, 0x75, 0x23, 0xFC, 0x00, 0xFC, 0x00, 0x2A, 0x00, 0x00, 0x07, 0xD4,
          0x74, 0xFF, 0x4E, 0x75, 'D',  'U',  'M',  'M',  'Y',  ' ',  0x70, 0xFF, 0x4E, 0x75},
         0x2000,
         0xFF},
    };
    for (const StubRow& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<uint8_t> got = row.window();
        std::vector<uint8_t> want(got.size(), row.rest);
        std::fill(want.begin(), want.begin() + row.zeros_end, 0x00);
        std::copy(row.stub.begin(), row.stub.end(), want.begin() + row.stub_at);
        ASSERT_EQ(got.size(), want.size());
        uint32_t mismatches = 0;
        for (uint32_t i = 0; i < got.size(); ++i) {
            if (got[i] == want[i]) continue;
            if (++mismatches <= 4)
                ADD_FAILURE() << std::hex << "offset " << i << ": " << int(got[i]) << ", not " << int(want[i]);
        }
        EXPECT_EQ(mismatches, 0u);
    }
}

}  // namespace
}  // namespace mivoda
