// Skipping the repeats of a guest's waiting loop. A guest that waits (Human68k at its
// prompt, polling for a key between interrupts) runs the same pass of instructions
// over and over, each pass leaving the CPU and the memory it touches as it found
// them. Once two passes in a row are seen to be the same at every instruction (the
// registers before it, its cycles, its bus accesses and their values) and they touch
// nothing but main memory and the ROMs, every later pass from that state is the same
// too, until something from outside the CPU changes it: an interrupt, a DMA
// transfer, the host between frames. The CPU's share of a line is then spent by
// counting its way along the recorded pass instead of running it, and the machine is
// brought to the exact state of that place (the registers recorded there and the
// pass's memory writes up to it) before anything else can look: when an interrupt
// is presented, a DMA channel is active, or the frame ends.
//
// A host's choice (the headless runner's), not machine state: between frames the
// machine is always in its real state, and a save state is as without it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/bus.h"
#include "cpu/cpu.h"
#include "devices/dmac.h"

namespace mivoda {

class LoopSkip final : private BusObserver {
public:
    LoopSkip(Cpu<Bus>& cpu, Bus& bus, const Dmac& dmac);
    ~LoopSkip();
    LoopSkip(const LoopSkip&) = delete;
    LoopSkip& operator=(const LoopSkip&) = delete;

    // Off (the default), the scheduler runs every line as usual.
    void set_enabled(bool on);
    bool enabled() const { return enabled_; }

    // The CPU's share of a scanline, its budget given: run instruction by instruction
    // while a pass is looked for, or counted along a known pass. False: nothing was
    // done, the line is the scheduler's to run as usual.
    bool run_line();
    // After a frame's last line: the machine in its real state again, and the search
    // scheduled.
    void end_frame();

    // Instructions whose time was counted instead of run, since the start.
    uint64_t skipped_instructions() const { return skipped_; }

    // At most this many instructions in a pass, and the search looks this far for one.
    static constexpr uint32_t kMaxPass = 1024;
    static constexpr uint32_t kMaxSearch = 2 * kMaxPass;

private:
    // The CPU's context before an instruction, all of it but the budget and the
    // presented interrupt, the active stack pointer also in its own field (as the CPU
    // leaves them between runs). Compared byte for byte.
    using Regs = CpuContext;
    static bool same(const Regs& a, const Regs& b);
    struct Access {
        uint32_t address;
        uint32_t value;
        uint8_t size;
        bool write;
        bool operator==(const Access&) const = default;
    };
    struct ByteWrite {
        uint16_t touched;  // index into the touched bytes
        uint8_t value;
    };
    enum class Phase : uint8_t { kIdle, kSearch, kVerify, kReady, kSkipping };
    struct Tables;

    void cpu_access(uint32_t address, uint8_t size, bool write, uint32_t value) override;
    Regs capture() const;
    void step_line();
    void before_instruction();
    void search_step(const Regs& r);
    void verify_step(const Regs& r);
    bool build_pass();
    // The pass's bytes renumbered by their place in the store, and their runs.
    void order_by_store();
    bool try_enter();
    bool try_continue();
    void start_search();
    bool skip_line();
    void materialize();
    void give_up();
    // Something from outside the CPU may change what it does (an interrupt presented,
    // a DMA channel active, bus time owed): the CPU then runs for real.
    bool outside_may_act() const;

    Cpu<Bus>& cpu_;
    Bus& bus_;
    const Dmac& dmac_;
    std::unique_ptr<Tables> t_;
    bool enabled_ = false;
    bool observing_ = false;
    bool overflow_ = false;  // more accesses than the tables hold
    bool skipped_this_frame_ = false;
    Phase phase_ = Phase::kIdle;
    uint32_t wait_frames_ = 0;  // frames before the next search
    uint32_t backoff_ = 1;      // the wait after a failed search, doubled each time
    uint32_t idle_frames_ = 0;  // frames with a pass known and nothing skipped
    uint32_t count_ = 0;        // boundaries recorded in the search or the verification
    uint32_t pass_ = 0;         // instructions in the pass
    uint32_t accesses_ = 0;     // accesses recorded
    uint32_t touched_ = 0;      // distinct bytes the pass touches
    int64_t pass_cycles_ = 0;
    uint32_t min_cost_ = 1;   // the cheapest instruction's cycles
    uint32_t pos_ = 0;        // where the CPU stands in the pass while skipping
    uint32_t entry_pos_ = 0;  // where it stood when the skipping began
    bool learning_ = false;   // the CPU ran on from learn_pos_ at a budget of its cost
    uint32_t learn_pos_ = 0;
    uint64_t skipped_ = 0;
};

}  // namespace mivoda
