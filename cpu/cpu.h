// MC68000 interpreter. PLACEHOLDER until the core lands: reset loads the vectors,
// exec only spends the budget.
#pragma once

#include <cstdint>

#include "core/bus.h"
#include "cpu/context.h"

namespace mivoda {

template <class BusT>
class Cpu final : public CpuFaultSink {
public:
    explicit Cpu(BusT& bus) : bus_(bus) {}

    CpuContext ctx;

    void reset() {
        ctx = CpuContext{};
        ctx.a[7] = ctx.ssp = bus_.read32(0xFF0000);
        ctx.pc = bus_.read32(0xFF0004) & 0xFFFFFF;
        ctx.sr_high = 0x27;
        ctx.pc_bank = ctx.pc >> 16;
        window_ = bus_.rebase_pc(ctx.pc);
    }
    void exec() {
        if (ctx.cycles >= 0) ctx.cycles = -1;
    }
    void bus_error(uint32_t) override {}
    void address_error(uint32_t) override {}
    bool halted() const { return false; }

private:
    BusT& bus_;
    FetchWindow window_;
};

}  // namespace mivoda
