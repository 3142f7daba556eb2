// A CPU on the flat test memory with a known layout: code at 0x1000, supervisor
// stack below 0x8000, data around 0x4000, and every exception vector n pointing at
// its own handler address kHandlers + n * 0x10 (a BRA.S to itself), so a test can
// tell which exception was taken from pc.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "flat_memory.h"

namespace mivoda::test {

class CpuFixture {
public:
    static constexpr uint32_t kCode = 0x1000;
    static constexpr uint32_t kStack = 0x8000;
    static constexpr uint32_t kData = 0x4000;
    static constexpr uint32_t kHandlers = 0x20000;

    static constexpr uint32_t handler(unsigned vector) { return kHandlers + vector * 0x10; }

    CpuFixture() : cpu(mem) {
        mem.poke32(0xFF0000, kStack);
        mem.poke32(0xFF0004, kCode);
        for (unsigned v = 0; v < 256; ++v) {
            mem.poke32(v * 4, handler(v));
            mem.poke16(handler(v), 0x60FE);  // BRA.S *
        }
        cpu.reset();
    }

    void load(uint32_t address, const std::vector<uint16_t>& words) {
        for (uint16_t w : words) {
            mem.poke16(address, w);
            address += 2;
        }
    }
    // Places the words at kCode and points pc there.
    void program(const std::vector<uint16_t>& words) {
        load(kCode, words);
        cpu.set_pc(kCode);
    }
    // Runs one instruction with step(); returns the cycles it charged.
    int step_cost() {
        int32_t before = cpu.ctx.cycles;
        cpu.step();
        return before - cpu.ctx.cycles;
    }
    // Enters user mode with the given user stack pointer (ssp keeps the supervisor one).
    void to_user_mode(uint32_t usp) {
        cpu.ctx.ssp = cpu.ctx.a[7];
        cpu.ctx.a[7] = usp;
        cpu.ctx.sr_high &= ~0x20u;
    }

    FlatMemory mem;
    Cpu<FlatMemory> cpu;
};

// A level-triggered interrupt source for the tests: presents `level` until the CPU
// acknowledges it, then reports the vector to use (negative: autovector).
struct TestIrq {
    CpuContext* ctx = nullptr;
    int vector = -1;
    int acks = 0;
    int last_level = 0;

    void raise(CpuContext& c, int level) {
        ctx = &c;
        c.irq_level = uint32_t(level);
        c.irq_ack = IrqAck{[](void* o, int lvl) {
                               auto* self = static_cast<TestIrq*>(o);
                               ++self->acks;
                               self->last_level = lvl;
                               self->ctx->irq_level = 0;
                               return self->vector;
                           },
                           this};
    }
};

}  // namespace mivoda::test
