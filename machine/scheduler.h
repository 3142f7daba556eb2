// The frame scheduler: one call emulates one video frame, scanline by scanline,
// and the host-side frame pacing, frame skip and speed display around it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/clock.h"
#include "machine/audio_pacing.h"

namespace mivoda {

class Machine;

// What the frame scheduler's stepping run asks between the CPU's steps (the
// debugger). A step is one instruction, or an interrupt the CPU takes on entering a
// run, before any instruction of it.
class RunProbe {
public:
    // The CPU is about to run the instruction at its pc; false: stop before it.
    virtual bool before_instruction() = 0;
    // The CPU has run one instruction, or taken an interrupt (`interrupt`); false:
    // stop after it.
    virtual bool after_step(bool interrupt) = 0;

protected:
    ~RunProbe() = default;
};

class Scheduler {
public:
    Scheduler(Machine& machine, Clock& clock) : machine_(machine), clock_(clock) {}

    // Emulates one frame (the main loop's unit of work).
    void run_frame();
    // The stepping run: the frame exactly as run_frame runs it, instruction by
    // instruction, asking `probe` around each step. Where the probe says stop, it
    // returns false, standing inside the frame; the next call goes on from there,
    // with the same frame, scanline and CPU run. True once the frame is complete.
    // run_frame must not be called while a stepping frame stands unfinished.
    bool run_frame_stepping(RunProbe& probe);
    // A frame begun by the stepping run is not finished yet.
    bool inside_frame() const { return position_.phase != StepPhase::kFrameStart; }
    // The scanline the stepping run stands in (0 between frames).
    uint32_t stepping_line() const { return inside_frame() ? position_.line : 0; }
    // Forgets an unfinished stepping frame: the next frame starts afresh (a save
    // state loaded over it), and the line it stood in is no longer run.
    void abandon_stepping_frame() {
        if (inside_frame()) clock_.abandon_line();
        position_.phase = StepPhase::kFrameStart;
    }
    // The next frame is drawn whatever the frame skip, so that the picture it leaves
    // is that frame's (a screenshot, the run's end). The skip's count goes on as if
    // nothing was asked: the frames drawn after it are the same.
    void draw_next_frame() { draw_next_ = true; }
    // Only the frames asked for with draw_next_frame are drawn: a front end that shows
    // no picture between them (the headless runner) composes no lines for nothing.
    // The frame skip's count goes on all the same, so a save state is as it would be.
    void set_draw_on_request_only(bool on) { draw_on_request_only_ = on; }

    // Frame pacing against the host's millisecond clock. A frame is due one frame
    // period after the last: the emulated length of the frame last run, stretched
    // or shortened by the sound pacing's factor (at most half a percent) so that
    // the host's sound ring stays at its level. Counted in microseconds, so no
    // fraction of a millisecond is lost from frame to frame.
    void pacing_start(uint32_t now_ms);
    uint16_t pacing_poll(uint32_t now_ms);
    void pacing_set_pending(uint16_t frames) { pending_frames = frames; }
    uint64_t pacing_period_us() const;
    // Whole milliseconds from `now_ms` until the next frame is due; 0: due now.
    uint32_t ms_until_due(uint32_t now_ms) const;
    // The sound ring's level to hold (0: no sound to pace by).
    void set_sound_target(uint32_t frames) { audio_pacing_.set_target(frames); }

    // The 500 ms speed display tick; sets the window title every second tick.
    void speed_tick(uint32_t now_ms);
    // Any other timer message that reaches the tick handler.
    void other_timer_tick() { auto_skip_evaluated = false; }

    // The window title of the speed display (also used by tests): frames shown in the
    // last second and the emulated CPU clock, then, while there is sound, how often
    // the host's sound ring ran dry (underruns: a gap was heard) and how often it
    // refused frames because the machine ran ahead of the card (overruns), since
    // the sound opened.
    struct SoundCounts {
        uint64_t underruns = 0;
        uint64_t overruns = 0;
    };
    static std::string speed_title(int fps, uint32_t speed_khz, const SoundCounts* sound = nullptr);

    // CPU cycles per line and device-time MHz for a clock mode (XVIMode).
    static int32_t cycles_per_line(uint16_t cycles_at_10mhz, int clock_mode);
    static uint32_t clock_mhz(int clock_mode);
    // The scanline at which V-DISP (GPIP4) is requested, by AER bit 4.
    static uint32_t vdisp_request_line(uint8_t aer, uint32_t vdisp_start, uint32_t vdisp_end, uint32_t vtotal);

    // A machine reset sets only the CPU budget; this state lives for the program.
    int32_t current_output_line = -1;  // output line for the compositor
    int32_t line_cycles = 0;           // CPU cycles per line at the current clock mode
    uint8_t skip_counter = 0;
    int32_t auto_skip_divisor = 1;
    bool auto_skip_evaluated = false;
    std::array<uint32_t, 4> speed_history{};  // kHz, newest first
    uint32_t cycle_total = 0;
    bool title_toggle = false;
    // Host time the last credited period ended: milliseconds, and microseconds beyond.
    uint32_t pacing_reference_ms = 0;
    uint32_t pacing_reference_us = 0;
    uint16_t pending_frames = 0;
    double pace_factor = 1.0;  // the sound pacing's, for the coming period
    uint8_t keyboard_line_counter = 0;
    uint8_t mouse_line_counter = 0;
    bool no_wait = false;
    uint32_t last_speed_tick_ms = 0;
    bool last_frame_drawn = false;
    uint64_t frame_time = 0;  // device time of the last frame, 100 ns units

    // Save state: what decides the coming frames. The pacing, the speed display and
    // the automatic frame skip's divisor follow the host and are not machine state.
    template <class S>
    void serialize(S& s) {
        s.io(clock_);
        s.io(skip_counter);
        s.io(keyboard_line_counter);
        s.io(mouse_line_counter);
    }

private:
    // What a frame and a line decide at their start and use again at their end.
    struct FramePlan {
        bool drawn = false;
        uint32_t mhz = 0;
    };
    struct LinePlan {
        uint32_t line = 0;
        uint32_t vtotal = 0;
        uint8_t aer = 0;
        bool visible = false;
    };
    // The frame and its lines in their parts: run_frame and the stepping run are
    // made of the same ones, inlined into each so that run_frame costs what it did
    // as one function.
    [[gnu::always_inline]] FramePlan begin_frame();
    [[gnu::always_inline]] void end_frame(const FramePlan& frame);
    [[gnu::always_inline]] LinePlan begin_line(uint32_t line, const FramePlan& frame);
    [[gnu::always_inline]] void run_cpu();
    [[gnu::always_inline]] void end_line(const LinePlan& plan, const FramePlan& frame);

    // Where the stepping run stands: the frame's and the line's part, and within the
    // CPU's share of the line, its run loop (park, entry, instructions, exit).
    enum class StepPhase : uint8_t { kFrameStart, kLineStart, kRunTop, kRunEntry, kInstruction, kRunEnd, kLineEnd };
    struct StepPosition {
        StepPhase phase = StepPhase::kFrameStart;
        uint32_t line = 0;
        FramePlan frame;
        LinePlan plan;
    };

    bool advance_frame_skip();
    // After a frame: the pace factor from the sound ring's fill.
    void update_pace();
    int64_t us_since_reference(uint32_t now_ms) const;

    Machine& machine_;
    Clock& clock_;
    AudioPacing audio_pacing_;
    bool draw_next_ = false;             // a host's request, not machine state
    bool draw_on_request_only_ = false;  // the host's choice, not machine state
    StepPosition position_;              // the stepping run's; a debugger's, not machine state
};

}  // namespace mivoda
