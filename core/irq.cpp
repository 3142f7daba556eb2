/*
 * Raising or clearing a level updates the pending flags, then present() hands the CPU the highest
 * one left. For save states, acknowledge routines become one-based list positions, so the
 * add_routine() calls must come before saving and after_load().
 */
#include "core/irq.h"

namespace mivoda {

int Irq::default_ack_fn(void* self, int level) {
    static_cast<Irq*>(self)->clear(level);
    return -1;
}

void Irq::present() {
    for (int level = 7; level >= 1; --level) {
        if (!pending_[level]) continue;
        cpu_.irq_level = uint32_t(level);
        cpu_.irq_ack = ack_[level];
        // Cut the run short: the CPU finishes its instruction and comes back for the
        // rest of the budget, taking the interrupt on entry.
        if (cpu_.cycles != 0) {
            // A second raise before the budget is restored finds cycles already 0 and skips this,
            // so the parked count is not overwritten with 0.
            cpu_.parked_cycles = cpu_.cycles;
            cpu_.cycles = 0;
        }
        return;
    }
}

void Irq::raise(int level, IrqAck ack) {
    level &= 7;
    if (level == 0) return;
    pending_[level] = 1;
    ack_[level] = ack.fn ? ack : default_ack();
    present();
}

void Irq::clear(int level) {
    // Dropped first because present() writes nothing when no level is pending; the old level would
    // otherwise stay asserted.
    cpu_.irq_level = 0;
    pending_[level & 7] = 0;
    present();
}

void Irq::clear_all() { pending_.fill(0); }

void Irq::add_routine(IrqAck ack) {
    if (routine_count_ < routines_.size()) routines_[routine_count_++] = ack;
}

uint8_t Irq::routine_id(IrqAck ack) const {
    if (!ack.fn) return 0;
    for (size_t i = 0; i < routine_count_; ++i)
        if (routines_[i].fn == ack.fn && routines_[i].owner == ack.owner) return uint8_t(i + 1);
    return kUnknownRoutine;
}

bool Irq::routines_known() const {
    for (const IrqAck& ack : ack_)
        if (routine_id(ack) == kUnknownRoutine) return false;
    return routine_id(cpu_.irq_ack) != kUnknownRoutine;
}

void Irq::after_load() {
    for (size_t level = 0; level < ack_.size(); ++level) ack_[level] = routine(ack_ids_[level]);
    cpu_.irq_ack = routine(cpu_ack_id_);
}

}  // namespace mivoda
