// The CPU state the interrupt arbitration, the frame scheduler and a few devices share
// with the CPU: the cycle budget, the interrupt inputs and the acknowledge routine.
#pragma once

#include <cstdint>

namespace mivoda {

// The acknowledge routine of the presented interrupt level: clears the level and
// returns the vector, or a negative value for the autovector (24 + level).
struct IrqAck {
    int (*fn)(void* owner, int level) = nullptr;
    void* owner = nullptr;
    int operator()(int level) const { return fn ? fn(owner, level) : -1; }
};

// Condition codes as the core keeps them. V and C live in `flag_word` in CCR order
// (C bit 0, V bit 1). N and Z are kept as one value, `nz`, that most instructions
// store as their result is (sign-extended from its top bit): N is the sign of `nz`,
// Z whether its low 32 bits are all 0. Any of the four combinations can be stored
// (nz_from_flags), so a CCR or SR write keeps N and Z as written. An instruction thus
// sets N and Z with one store instead of computing both bits. Nothing outside the
// CPU reads `flag_word` or `nz`; use ccr() / sr().
inline constexpr uint32_t kFlagC = 1, kFlagV = 2, kFlagZ = 4, kFlagN = 8;

// The `nz` value of N and Z given as bits.
constexpr int64_t nz_from_flags(uint32_t nzvc) {
    return ((nzvc & kFlagN) ? int64_t(~uint64_t(0) << 32) : 0) | ((nzvc & kFlagZ) ? 0 : 1);
}

struct CpuContext {
    int32_t cycles = 0;         // budget left in this run; the run ends when negative
    int32_t parked_cycles = 0;  // budget set aside to cut a run short
    uint32_t d[8] = {};
    uint32_t a[8] = {};      // a[7] is the active stack pointer
    uint32_t ssp = 0;        // supervisor stack pointer while in user mode
    uint32_t sr_high = 0;    // SR bits 15-8, every bit kept as written
    uint32_t flag_word = 0;  // V C in bits 1-0 (kFlagV, kFlagC); other bits 0
    uint32_t x_flag = 0;     // X in bit 0; other bits 0
    uint32_t pc = 0;
    uint32_t irq_level = 0;  // bits 2-0: presented interrupt level
    IrqAck irq_ack;
    uint32_t usp = 0;      // user stack pointer while in supervisor mode
    uint32_t pc_bank = 0;  // pc >> 16 at the last fetch-region selection
    int64_t nz = 1;        // N: nz < 0; Z: low 32 bits of nz all 0 (see above)

    bool supervisor() const { return sr_high & 0x20; }
    // N Z V C in bits 3-0.
    uint32_t nzvc() const { return (nz < 0 ? kFlagN : 0) | (uint32_t(nz) == 0 ? kFlagZ : 0) | (flag_word & 3); }
    uint16_t ccr() const { return uint16_t(((x_flag & 1) << 4) | nzvc()); }
    uint16_t sr() const { return uint16_t(((sr_high & 0xFF) << 8) | ccr()); }
};

// The five CCR bits of a written value, split into `flag_word`, `x_flag` and `nz`.
struct CcrFlags {
    uint32_t flag_word;
    uint32_t x_flag;
    int64_t nz;
};
constexpr CcrFlags ccr_to_flags(uint32_t ccr) { return {ccr & 3, (ccr >> 4) & 1, nz_from_flags(ccr)}; }

}  // namespace mivoda
