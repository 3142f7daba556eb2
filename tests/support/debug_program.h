// The debugger's test program, tests/programs/ipl_debug.S, as the IPL ROM of a
// program directory (with a blank character ROM), and the addresses of its
// routines and of its results, as the source places them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/bus.h"
#include "support/test_support.h"

namespace mivoda::test::debug_program {

// Its instructions.
constexpr uint32_t kStart = 0xFE0000;      // the reset PC
constexpr uint32_t kLoop = 0xFE0100;       // moveq #1,d0
constexpr uint32_t kBsrSub = 0xFE0102;     // bsr.w sub
constexpr uint32_t kAfterBsr = 0xFE0106;   // addq.l #1,0x3000
constexpr uint32_t kTrap0 = 0xFE010A;      // trap #0
constexpr uint32_t kMoveqIocs = 0xFE010C;  // moveq #0x21,d0
constexpr uint32_t kTrap15 = 0xFE010E;     // trap #15
constexpr uint32_t kDosCall = 0xFE0110;    // .short 0xff09
constexpr uint32_t kReadWord = 0xFE0112;   // move.w 0x3010,d2
constexpr uint32_t kAddqWord = 0xFE0116;   // addq.w #1,d2
constexpr uint32_t kWriteWord = 0xFE0118;  // move.w d2,0x3010
constexpr uint32_t kGpipRead = 0xFE011C;   // move.b 0xe88001,0x301f
constexpr uint32_t kBraLoop = 0xFE0124;    // bra.w loop
constexpr uint32_t kSub = 0xFE0200;        // bsr.w leaf
constexpr uint32_t kAfterBsrLeaf = 0xFE0204;
constexpr uint32_t kLeaf = 0xFE0240;
constexpr uint32_t kTrap0Handler = 0xFE0300;
constexpr uint32_t kTimerHandler = 0xFE0380;
constexpr unsigned kTimerVector = 0x45;
constexpr unsigned kTrap0Vector = 32;
constexpr uint32_t kStack = 0x2000;  // the supervisor stack's top
// Its results.
constexpr uint32_t kLoopCount = 0x3000, kSubResult = 0x3004, kTrapCount = 0x3008, kTimerCount = 0x300C;
constexpr uint32_t kWord = 0x3010, kIocsCount = 0x3014, kDosCount = 0x3018, kUnexpected = 0x3020;
// The MFP register its loop reads.
constexpr uint32_t kGpip = 0xE88001;

// iplrom.dat and a blank cgrom.dat in `dir`.
inline void install(const std::filesystem::path& dir) {
    write_file(dir / "iplrom.dat", read_file(test_program("ipl_debug")));
    write_file(dir / "cgrom.dat", std::vector<uint8_t>(Bus::kCgRomSize, 0));
}

}  // namespace mivoda::test::debug_program
