// Interrupt arbitration: one pending flag per level, the highest presented to the CPU
// with the routine that supplies its vector. Presenting parks the CPU's budget so the
// current run ends after the instruction in progress.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/cpu_context.h"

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

    // Save state. The acknowledge routines are pointers, so a state names each by its
    // place in this list; the machine lists every routine its devices raise with,
    // always in the same order.
    static constexpr size_t kMaxRoutines = 16;
    void add_routine(IrqAck ack);
    // False when a level (or the CPU) holds a routine that is not listed: such a
    // state could not be restored.
    bool routines_known() const;
    template <class S>
    void serialize(S& s) {
        if constexpr (!S::kLoading) {
            for (size_t level = 0; level < ack_.size(); ++level) ack_ids_[level] = routine_id(ack_[level]);
            cpu_ack_id_ = routine_id(cpu_.irq_ack);
        }
        s.io(pending_, 1u);
        s.io(ack_ids_, uint8_t(routine_count_));
        s.io(cpu_ack_id_, uint8_t(routine_count_));
    }
    // Puts the routines back at the levels and in the CPU's context.
    void after_load();

private:
    static int default_ack_fn(void* self, int level);
    void present();
    // 0 for no routine, n for routines_[n - 1]; kUnknownRoutine when not listed.
    static constexpr uint8_t kUnknownRoutine = 0xFF;
    uint8_t routine_id(IrqAck ack) const;
    IrqAck routine(uint8_t id) const { return id == 0 || id > routine_count_ ? IrqAck{} : routines_[id - 1u]; }

    CpuContext& cpu_;
    std::array<uint8_t, 8> pending_{};
    std::array<IrqAck, 8> ack_{};
    std::array<IrqAck, kMaxRoutines> routines_{};
    size_t routine_count_ = 0;
    std::array<uint8_t, 8> ack_ids_{};  // save state: ack_ by routine id
    uint8_t cpu_ack_id_ = 0;            // save state: the CPU's irq_ack by routine id
};

}  // namespace mivoda
