// Interrupt arbitration: one pending flag per level, the highest presented to the CPU
// with the routine that supplies its vector. Presenting parks the CPU's budget so the
// current run ends after the instruction in progress.
#pragma once

#include <array>
#include <cstdint>

#include "cpu/context.h"

namespace mivoda {

class Irq {
public:
    explicit Irq(CpuContext& cpu) : cpu_(cpu) {}

    // Marks `level` (1-7) pending with its acknowledge routine (none: the default one).
    void raise(int level, IrqAck ack = {});
    void clear(int level);
    void clear_all();

    bool pending(int level) const { return pending_[level & 7]; }

    // The default routine: clears the level, returns -1 for the autovector.
    IrqAck default_ack() { return IrqAck{&Irq::default_ack_fn, this}; }

private:
    static int default_ack_fn(void* self, int level);
    void present();

    CpuContext& cpu_;
    std::array<uint8_t, 8> pending_{};
    std::array<IrqAck, 8> ack_{};
};

}  // namespace mivoda
