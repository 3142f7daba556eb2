// The stand-in for a SCSI ROM: the few bytes the IPL finds where a SCSI ROM would
// begin, when the machine has none. Its initialisation entry points the long at
// 0007D4 to a routine that returns -1 in D0 and itself returns -1 in D2, so the IPL
// goes on without a SCSI boot. The expansion board's ROM page and an IPL ROM image
// that expects a built-in SCSI ROM in its lower half both hold one, at their own
// base address and under their own name.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace mivoda {

inline constexpr size_t kScsiRomStubBytes = 46;

// The stub as it stands at bus address `base`, in bus order. `name` is the six
// characters after the code.
constexpr std::array<uint8_t, kScsiRomStubBytes> scsi_rom_stub(uint32_t base, const char (&name)[7]) {
    // Where each part begins, from `base`.
    constexpr uint32_t kFirstEntry = 0x00;   // long: the routine that does nothing
    constexpr uint32_t kInitEntry = 0x04;    // long: the initialisation routine
    constexpr uint32_t kSignature = 0x0C;    // "Human68k"
    constexpr uint32_t kNothingCode = 0x14;  // RTS
    constexpr uint32_t kInitCode = 0x16;     // MOVE.L #result,$7D4; MOVEQ #-1,D2; RTS
    constexpr uint32_t kName = 0x24;         // the six characters of `name`
    constexpr uint32_t kResultCode = 0x2A;   // MOVEQ #-1,D0; RTS
    static_assert(kResultCode + 4 == kScsiRomStubBytes);

    constexpr uint16_t kRts = 0x4E75;
    constexpr uint16_t kMoveLongImmediateToAbsolute = 0x23FC;
    constexpr uint16_t kMoveqMinusOneD0 = 0x70FF;
    constexpr uint16_t kMoveqMinusOneD2 = 0x74FF;
    constexpr uint32_t kResultVector = 0x0007D4;  // where the initialisation leaves its result routine
    constexpr char kSignatureText[] = "Human68k";

    std::array<uint8_t, kScsiRomStubBytes> stub{};
    auto put16 = [&stub](uint32_t at, uint16_t value) {
        stub[at] = uint8_t(value >> 8);
        stub[at + 1] = uint8_t(value);
    };
    auto put32 = [&put16](uint32_t at, uint32_t value) {
        put16(at, uint16_t(value >> 16));
        put16(at + 2, uint16_t(value));
    };
    put32(kFirstEntry, base + kNothingCode);
    put32(kInitEntry, base + kInitCode);
    for (uint32_t i = 0; i + 1 < sizeof kSignatureText; ++i) stub[kSignature + i] = uint8_t(kSignatureText[i]);
    put16(kNothingCode, kRts);
    put16(kInitCode, kMoveLongImmediateToAbsolute);
    put32(kInitCode + 2, base + kResultCode);
    put32(kInitCode + 6, kResultVector);
    put16(kInitCode + 10, kMoveqMinusOneD2);
    put16(kInitCode + 12, kRts);
    for (uint32_t i = 0; i + 1 < sizeof name; ++i) stub[kName + i] = uint8_t(name[i]);
    put16(kResultCode, kMoveqMinusOneD0);
    put16(kResultCode + 2, kRts);
    return stub;
}

}  // namespace mivoda
