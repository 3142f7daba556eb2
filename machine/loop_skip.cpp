#include "machine/loop_skip.h"

#include <algorithm>
#include <cstring>

namespace mivoda {

namespace {

// Boundaries are looked up by their pc in tables of this many slots.
constexpr uint32_t kPcSlots = 4096;
// Accesses, distinct bytes and byte writes a pass may have.
constexpr uint32_t kMaxAccesses = 8192;
constexpr uint32_t kMaxTouched = 4096;
constexpr uint32_t kTouchedSlots = 2 * kMaxTouched;
constexpr uint32_t kMaxByteWrites = 8192;
// The longest 68000 instruction: its bytes in main memory belong to the pass.
constexpr uint32_t kMaxInstructionBytes = 10;
// Reads from here up are of the ROMs (CG and IPL), which nothing writes.
constexpr uint32_t kRomsFrom = 0xF00000;
// A search that found nothing waits this many frames at most before the next.
constexpr uint32_t kMaxBackoff = 64;
// A known pass nothing was skipped in for this many frames is forgotten.
constexpr uint32_t kStaleFrames = 16;

// A known pass of at most this many instructions is looked for again at once when
// the CPU comes back to it over other values.
constexpr uint32_t kQuickSearchPass = 32;

uint32_t pc_slot(uint32_t pc) { return (pc >> 1) & (kPcSlots - 1); }
uint32_t byte_slot(uint32_t address) { return (address * 2654435761u >> 19) & (kTouchedSlots - 1); }

}  // namespace

struct LoopSkip::Tables {
    // The search's boundaries, then the verification's two passes (the first is the
    // pass skipped along).
    std::array<Regs, kMaxSearch + 1> regs;
    std::array<int32_t, kMaxSearch + 1> cost;          // cycles of the instruction there
    std::array<uint32_t, kMaxSearch + 1> access_from;  // its first access
    std::array<int32_t, kPcSlots> last_at;             // search: the last boundary + 1 at a pc
    std::array<Access, kMaxAccesses> accesses;
    // The pass's bytes of main memory, their values where it begins, and where they
    // stand in the table by address.
    std::array<uint32_t, kMaxTouched> touched_address;
    std::array<uint8_t, kMaxTouched> base;
    std::array<uint8_t, kMaxTouched> image;
    std::array<int32_t, kTouchedSlots> touched_at;  // index + 1, 0 empty
    // Once the pass is built the bytes stand in the order of their place in the store,
    // in runs of neighbours that try_enter compares at once.
    struct Run {
        uint32_t offset;  // in the store
        uint16_t first, length;
    };
    std::array<Run, kMaxTouched> runs;
    uint32_t run_count = 0;
    std::array<uint16_t, kMaxTouched> order, rank;  // scratch of the renumbering
    std::array<uint32_t, kMaxTouched> address_scratch;
    // Each instruction's byte writes, in order.
    std::array<ByteWrite, kMaxByteWrites> writes;
    std::array<uint32_t, kMaxPass + 1> write_from;
    // Entry: the pass's boundaries by pc, chained.
    std::array<int32_t, kPcSlots> first_at;  // index + 1, 0 none
    std::array<int32_t, kMaxPass> next_at;
    // Whether the run ends when the instruction there leaves the budget at exactly 0
    // (a trap, a division, MOVEM to registers) or goes on: -1 not seen yet.
    std::array<int8_t, kMaxPass> ends_at_zero;
    // Cycles of the pass's instructions before each boundary, over two passes and one
    // instruction more.
    std::array<int64_t, 2 * kMaxPass + 2> prefix;
};

LoopSkip::LoopSkip(Cpu<Bus>& cpu, Bus& bus, const Dmac& dmac)
    // Not cleared: each table is filled before it is read, and the pages a search
    // never reaches are never touched.
    : cpu_(cpu), bus_(bus), dmac_(dmac), t_(new Tables) {}

LoopSkip::~LoopSkip() {
    if (observing_) bus_.observe(nullptr);
}

void LoopSkip::set_enabled(bool on) {
    if (!on) {
        if (phase_ == Phase::kSkipping) materialize();
        if (observing_) bus_.observe(nullptr);
        observing_ = false;
        phase_ = Phase::kIdle;
    }
    enabled_ = on;
    wait_frames_ = 0;
    backoff_ = 1;
}

LoopSkip::Regs LoopSkip::capture() const {
    Regs r;
    std::memset(static_cast<void*>(&r), 0, sizeof r);  // the bytes between fields too, for the comparison
    r = cpu_.ctx;
    r.cycles = 0;
    r.parked_cycles = 0;
    r.irq_level = 0;
    r.irq_ack = IrqAck{};
    // Within a run the active stack pointer's own field lags behind a7.
    (r.supervisor() ? r.ssp : r.usp) = r.a[7];
    return r;
}

bool LoopSkip::same(const Regs& a, const Regs& b) { return std::memcmp(&a, &b, sizeof(Regs)) == 0; }

bool LoopSkip::outside_may_act() const {
    const CpuContext& c = cpu_.ctx;
    const auto& ch = dmac_.channel;
    const bool dma_active = ((ch[0].CSR | ch[1].CSR | ch[2].CSR | ch[3].CSR) & Dmac::kCsrACT) != 0;
    return c.parked_cycles != 0 || (c.irq_level & 7) != 0 || dma_active || bus_.stall_owed() != 0;
}

bool LoopSkip::run_line() {
    if (!enabled_) return false;
    switch (phase_) {
    case Phase::kIdle: return false;
    case Phase::kSearch:
    case Phase::kVerify: step_line(); return true;
    case Phase::kReady:
        if (learning_ && try_continue()) return skip_line();
        return try_enter() && skip_line();
    case Phase::kSkipping: return skip_line();
    }
    return false;
}

void LoopSkip::end_frame() {
    if (!enabled_) return;
    if (phase_ == Phase::kSkipping) materialize();
    // Between frames the host may change anything: the next entry checks it all.
    learning_ = false;
    if (phase_ == Phase::kSearch || phase_ == Phase::kVerify) give_up();
    if (phase_ == Phase::kReady) {
        idle_frames_ = skipped_this_frame_ ? 0 : idle_frames_ + 1;
        if (idle_frames_ > kStaleFrames) {
            phase_ = Phase::kIdle;
            wait_frames_ = 0;
        }
    }
    if (phase_ == Phase::kIdle) {
        if (wait_frames_ == 0) {
            start_search();
        } else {
            --wait_frames_;
        }
    }
    skipped_this_frame_ = false;
}

void LoopSkip::give_up() {
    if (observing_) bus_.observe(nullptr);
    observing_ = false;
    phase_ = Phase::kIdle;
    wait_frames_ = backoff_;
    backoff_ = std::min(backoff_ * 2, kMaxBackoff);
}

// ---- Looking for a pass: the CPU run instruction by instruction ----

void LoopSkip::step_line() {
    CpuContext& c = cpu_.ctx;
    // As the scheduler's run of a line, in the CPU's parts.
    do {
        if (c.parked_cycles != 0) {
            c.cycles += c.parked_cycles;
            c.parked_cycles = 0;
        }
        if (c.cycles < 0) break;
        const Cpu<Bus>::RunEntry entry = cpu_.begin_run();
        // An interrupt taken is no part of a pass.
        if (entry.interrupt && (phase_ == Phase::kSearch || phase_ == Phase::kVerify)) give_up();
        for (bool goes = entry.goes_on; goes;) {
            const bool recording = phase_ == Phase::kSearch || phase_ == Phase::kVerify;
            if (recording) before_instruction();
            const int32_t before = c.cycles;
            goes = cpu_.run_instruction();
            if (phase_ != Phase::kSearch && phase_ != Phase::kVerify) continue;
            // An instruction that presented an interrupt set its budget aside: the
            // time it took is not told, and the interrupt follows.
            if (c.parked_cycles != 0) {
                give_up();
            } else if (phase_ == Phase::kVerify) {
                t_->cost[count_ - 1] = before - c.cycles;
            }
        }
        cpu_.end_run();
    } while (c.parked_cycles != 0);
}

void LoopSkip::before_instruction() {
    const Regs r = capture();
    if (phase_ == Phase::kSearch)
        search_step(r);
    else
        verify_step(r);
}

void LoopSkip::search_step(const Regs& r) {
    Tables& t = *t_;
    const uint32_t slot = pc_slot(r.pc);
    const int32_t last = t.last_at[slot];
    if (last != 0 && same(t.regs[size_t(last - 1)], r)) {
        // The CPU stands where it stood before, as it stood: a pass to verify.
        pass_ = count_ - uint32_t(last - 1);
        if (pass_ > kMaxPass) return give_up();
        phase_ = Phase::kVerify;
        count_ = 0;
        accesses_ = 0;
        overflow_ = false;
        observing_ = true;
        bus_.observe(this, 0);
        verify_step(r);
        return;
    }
    if (count_ >= kMaxSearch) return give_up();
    t.regs[count_] = r;
    t.last_at[slot] = int32_t(++count_);
}

void LoopSkip::verify_step(const Regs& r) {
    Tables& t = *t_;
    // The second pass must repeat the first register for register.
    if (count_ >= pass_ && !same(t.regs[count_ - pass_], r)) return give_up();
    t.access_from[count_] = accesses_;
    if (count_ == 2 * pass_) {
        if (!build_pass()) give_up();
        return;
    }
    t.regs[count_] = r;
    ++count_;
}

void LoopSkip::cpu_access(uint32_t address, uint8_t size, bool write, uint32_t value) {
    if (accesses_ == kMaxAccesses) {
        overflow_ = true;
        return;
    }
    t_->accesses[accesses_++] = Access{address, value, size, write};
}

bool LoopSkip::build_pass() {
    bus_.observe(nullptr);
    observing_ = false;
    Tables& t = *t_;
    if (overflow_) return false;
    const uint32_t n = pass_;
    const uint32_t first_accesses = t.access_from[n];
    // The second pass: the same cycles and the same accesses, instruction by instruction.
    for (uint32_t j = 0; j < n; ++j) {
        if (t.cost[j] != t.cost[j + n]) return false;
        if (t.access_from[j + 1] - t.access_from[j] != t.access_from[j + n + 1] - t.access_from[j + n]) return false;
    }
    for (uint32_t i = 0; i < first_accesses; ++i)
        if (!(t.accesses[i] == t.accesses[i + first_accesses])) return false;
    if (t.access_from[2 * n] != 2 * first_accesses) return false;

    // Only main memory is written and read, and the ROMs read.
    touched_ = 0;
    t.touched_at.fill(0);
    auto touch = [&](uint32_t address) -> int32_t {
        uint32_t slot = byte_slot(address);
        for (;;) {
            const int32_t at = t.touched_at[slot];
            if (at == 0) break;
            if (t.touched_address[size_t(at - 1)] == address) return at - 1;
            slot = (slot + 1) & (kTouchedSlots - 1);
        }
        if (touched_ == kMaxTouched) return -1;
        t.touched_address[touched_] = address;
        t.touched_at[slot] = int32_t(++touched_);
        return int32_t(touched_ - 1);
    };
    uint32_t writes = 0;
    for (uint32_t j = 0; j < n; ++j) {
        t.write_from[j] = writes;
        const uint32_t pc = t.regs[j].pc;
        for (uint32_t k = 0; k < kMaxInstructionBytes && pc + k < Bus::kMainRamData; ++k)
            if (touch(pc + k) < 0) return false;
        for (uint32_t i = t.access_from[j]; i < t.access_from[j + 1]; ++i) {
            const Access& a = t.accesses[i];
            const bool in_ram = a.address + a.size <= Bus::kMainRamData;
            const bool in_roms = !a.write && a.address >= kRomsFrom && a.address + a.size <= Bus::kAddressMask + 1;
            if (!in_ram && !in_roms) return false;
            if (!in_ram) continue;
            for (uint32_t b = 0; b < a.size; ++b) {
                const int32_t at = touch(a.address + b);
                if (at < 0) return false;
                if (!a.write) continue;
                if (writes == kMaxByteWrites) return false;
                t.writes[writes++] = ByteWrite{uint16_t(at), uint8_t(a.value >> (8 * (a.size - 1 - b)))};
            }
        }
    }
    t.write_from[n] = writes;
    order_by_store();
    // The memory as the pass begins: what the CPU left now that it stands at the
    // pass's start again.
    for (uint32_t i = 0; i < touched_; ++i) t.base[i] = bus_.main_ram()[t.touched_address[i] ^ 1];

    pass_cycles_ = 0;
    learning_ = false;
    t.ends_at_zero.fill(-1);
    t.first_at.fill(0);
    for (uint32_t j = n; j-- > 0;) {
        pass_cycles_ += t.cost[j];
        const uint32_t slot = pc_slot(t.regs[j].pc);
        t.next_at[j] = t.first_at[slot];
        t.first_at[slot] = int32_t(j + 1);
    }
    if (pass_cycles_ <= 0) return false;
    min_cost_ = uint32_t(*std::min_element(t.cost.begin(), t.cost.begin() + n));
    if (min_cost_ == 0) return false;
    t.prefix[0] = 0;
    for (uint32_t i = 0; i < 2 * n + 1; ++i) t.prefix[i + 1] = t.prefix[i] + t.cost[i % n];
    phase_ = Phase::kReady;
    backoff_ = 1;
    idle_frames_ = 0;
    return true;
}

// ---- Counting along a known pass ----

void LoopSkip::order_by_store() {
    Tables& t = *t_;
    for (uint32_t i = 0; i < touched_; ++i) t.order[i] = uint16_t(i);
    std::sort(t.order.begin(), t.order.begin() + touched_,
              [&t](uint16_t a, uint16_t b) { return (t.touched_address[a] ^ 1) < (t.touched_address[b] ^ 1); });
    for (uint32_t k = 0; k < touched_; ++k) {
        t.rank[t.order[k]] = uint16_t(k);
        t.address_scratch[k] = t.touched_address[t.order[k]];
    }
    std::copy_n(t.address_scratch.begin(), touched_, t.touched_address.begin());
    for (uint32_t w = 0; w < t.write_from[pass_]; ++w) t.writes[w].touched = t.rank[t.writes[w].touched];
    t.run_count = 0;
    for (uint32_t k = 0; k < touched_; ++k) {
        const uint32_t offset = t.touched_address[k] ^ 1;
        Tables::Run* last = t.run_count ? &t.runs[t.run_count - 1] : nullptr;
        if (last && last->offset + last->length == offset)
            ++last->length;
        else
            t.runs[t.run_count++] = Tables::Run{offset, uint16_t(k), 1};
    }
}

bool LoopSkip::try_enter() {
    Tables& t = *t_;
    // Most lines that come here run elsewhere (an interrupt's handler): told by the pc.
    if (t.first_at[pc_slot(cpu_.ctx.pc)] == 0) return false;
    const Regs r = capture();
    bool seen = false;  // the CPU stands where the pass did, its memory otherwise
    for (int32_t at = t.first_at[pc_slot(r.pc)]; at != 0; at = t.next_at[size_t(at - 1)]) {
        const uint32_t j = uint32_t(at - 1);
        if (!same(t.regs[j], r)) continue;
        // The memory the pass touches as it stands there.
        std::copy_n(t.base.begin(), touched_, t.image.begin());
        for (uint32_t w = t.write_from[0]; w < t.write_from[j]; ++w) t.image[t.writes[w].touched] = t.writes[w].value;
        const uint8_t* ram = bus_.main_ram();
        bool same = true;
        for (uint32_t k = 0; k < t.run_count && same; ++k) {
            const Tables::Run& u = t.runs[k];
            same = std::memcmp(ram + u.offset, &t.image[u.first], u.length) == 0;
        }
        seen = seen || !same;
        if (!same) continue;
        pos_ = entry_pos_ = j;
        phase_ = Phase::kSkipping;
        return true;
    }
    // The same loop over other values (a counter an interrupt moved on): a short one
    // is looked for afresh from here, where that costs less than it saves.
    if (seen && pass_ <= kQuickSearchPass) start_search();
    return false;
}

void LoopSkip::start_search() {
    phase_ = Phase::kSearch;
    count_ = 0;
    t_->last_at.fill(0);
}

bool LoopSkip::try_continue() {
    learning_ = false;
    if (outside_may_act()) return false;
    // The CPU ran the pass on from learn_pos_ with exactly that instruction's cycles,
    // nothing else touching the machine: it stands after it when the run ended at 0,
    // one instruction further when it went on. Its memory is the pass's there.
    Tables& t = *t_;
    const Regs r = capture();
    const uint32_t after = learn_pos_ + 1 == pass_ ? 0 : learn_pos_ + 1;
    const uint32_t further = after + 1 == pass_ ? 0 : after + 1;
    for (const uint32_t j : {after, further}) {
        if (!same(t.regs[j], r)) continue;
        t.ends_at_zero[learn_pos_] = j == after ? 1 : 0;
        pos_ = entry_pos_ = j;
        phase_ = Phase::kSkipping;
        return true;
    }
    return false;
}

bool LoopSkip::skip_line() {
    CpuContext& c = cpu_.ctx;
    if (outside_may_act()) {
        materialize();
        return false;
    }
    int32_t cycles = c.cycles;
    if (cycles < 0) return true;  // nothing runs in this line (as the scheduler's run)
    // As the CPU's run: instructions while the budget is not negative. Whole passes
    // first, then the instructions of the last part.
    if (cycles >= pass_cycles_) {
        // Not to exactly 0: what follows the pass's last instruction then is its own.
        const int64_t passes = (cycles - 1) / pass_cycles_;
        cycles -= int32_t(passes * pass_cycles_);
        skipped_ += uint64_t(passes) * pass_;
    }
    skipped_this_frame_ = true;
    const Tables& t = *t_;
    // The instructions that fit: the run's last one is the first whose cycles take
    // the budget below 0. By the pass's cycle sums laid out twice over, from pos_:
    // q is the boundary after that last instruction.
    const int64_t from = t.prefix[pos_];
    const auto first = t.prefix.begin() + pos_ + 1;
    // No instruction takes less than min_cost_: the run ends within this many.
    const uint32_t most = std::min<uint32_t>(pass_, uint32_t(cycles) / min_cost_) + 1;
    const uint32_t q = uint32_t(std::upper_bound(first, first + most, from + cycles) - t.prefix.begin());
    // Run to exactly 0 by the instruction before it, the run ends there after some
    // instructions (a trap, a division, MOVEM to registers) and goes on after the
    // others: learnt from the CPU the first time.
    if (q >= pos_ + 2 && t.prefix[q - 1] - from == cycles) {
        const uint32_t at = (q - 2) % pass_;
        const int8_t ends = t.ends_at_zero[at];
        if (ends < 0) {
            skipped_ += q - 2 - pos_;
            pos_ = at;
            c.cycles = t.cost[at];
            materialize();
            learning_ = true;
            learn_pos_ = at;
            return false;
        }
        if (ends > 0) {
            skipped_ += q - 1 - pos_;
            pos_ = (q - 1) % pass_;
            c.cycles = 0;
            return true;
        }
    }
    skipped_ += q - pos_;
    c.cycles = int32_t(cycles - (t.prefix[q] - from));
    pos_ = q % pass_;
    return true;
}

void LoopSkip::materialize() {
    const Tables& t = *t_;
    // The pass's writes from where the skipping began to where it stands (whole
    // passes leave the memory as they found it).
    uint8_t* ram = bus_.main_ram();
    for (uint32_t j = entry_pos_; j != pos_; j = j + 1 == pass_ ? 0 : j + 1)
        for (uint32_t w = t.write_from[j]; w < t.write_from[j + 1]; ++w)
            ram[t.touched_address[t.writes[w].touched] ^ 1] = t.writes[w].value;
    CpuContext& c = cpu_.ctx;
    const int32_t cycles = c.cycles, parked = c.parked_cycles;
    const uint32_t irq_level = c.irq_level;
    const IrqAck irq_ack = c.irq_ack;
    c = t.regs[pos_];
    c.cycles = cycles;
    c.parked_cycles = parked;
    c.irq_level = irq_level;
    c.irq_ack = irq_ack;
    // The fetch region the CPU had selected there (its bank, which a run through
    // sequential code leaves behind the pc), then the pc itself.
    const uint32_t pc = c.pc;
    cpu_.set_pc(c.pc_bank << 16);
    c.pc = pc;
    entry_pos_ = pos_;
    phase_ = Phase::kReady;
}

}  // namespace mivoda
