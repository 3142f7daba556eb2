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

// Condition codes as the core keeps them. N, Z, V and C live in `flag_word` in CCR
// order (C bit 0, V bit 1, Z bit 2, N bit 3), so a branch condition is one lookup
// in a 16-bit mask and CCR reads and writes are plain bit moves. Nothing outside
// the CPU reads `flag_word`; use ccr() / sr().
inline constexpr uint32_t kFlagC = 1, kFlagV = 2, kFlagZ = 4, kFlagN = 8;

struct CpuContext {
    int32_t cycles = 0;         // budget left in this run; the run ends when negative
    int32_t parked_cycles = 0;  // budget set aside to cut a run short
    uint32_t d[8] = {};
    uint32_t a[8] = {};      // a[7] is the active stack pointer
    uint32_t ssp = 0;        // supervisor stack pointer while in user mode
    uint32_t sr_high = 0;    // SR bits 15-8, every bit kept as written
    uint32_t flag_word = 0;  // N Z V C in bits 3-0 (kFlagN ... kFlagC); other bits 0
    uint32_t x_flag = 0;     // X in bit 0; other bits 0
    uint32_t pc = 0;
    uint32_t irq_level = 0;  // bits 2-0: presented interrupt level
    IrqAck irq_ack;
    uint32_t usp = 0;      // user stack pointer while in supervisor mode
    uint32_t pc_bank = 0;  // pc >> 16 at the last fetch-region selection

    bool supervisor() const { return sr_high & 0x20; }
    uint16_t ccr() const { return uint16_t(((x_flag & 1) << 4) | (flag_word & 0xF)); }
    uint16_t sr() const { return uint16_t(((sr_high & 0xFF) << 8) | ccr()); }
};

// The five CCR bits of a written value, split into `flag_word` and `x_flag`.
struct CcrFlags {
    uint32_t flag_word;
    uint32_t x_flag;
};
constexpr CcrFlags ccr_to_flags(uint32_t ccr) { return {ccr & 0xF, (ccr >> 4) & 1}; }

}  // namespace mivoda
