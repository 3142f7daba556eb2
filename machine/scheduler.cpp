#include "machine/scheduler.h"

#include <algorithm>
#include <cstdio>

#include "core/audio_ring.h"

#include "machine/machine.h"

namespace mivoda {

namespace {

// The clock modes of the XVIMode setting: the CPU at 10, 16 or 24 MHz.
constexpr int kClockMode16Mhz = 1, kClockMode24Mhz = 2;  // mode 0 and anything else: 10 MHz
constexpr uint32_t kMhzMode0 = Clock::kUnitMhz, kMhzMode1 = Clock::kMhz16, kMhzMode2 = Clock::kMhz24;

// The automatic frame skip draws at least one frame in this many.
constexpr int32_t kAutoSkipMaxDivisor = 15;

// A frame of no lines (R04 = 0) still takes the host time of a 60 Hz frame, in
// 100 ns units, so the pacing never asks for frames without end.
constexpr uint64_t kEmptyFrameUnits = Clock::kUnitsPerSecond / 60;

}  // namespace

int32_t Scheduler::cycles_per_line(uint16_t c, int clock_mode) {
    // Line lengths are given in 10 MHz cycles; the faster clocks run more in the same time.
    switch (clock_mode) {
    case kClockMode16Mhz: return int32_t(kMhzMode1 * uint32_t(c) / kMhzMode0);
    case kClockMode24Mhz: return int32_t(kMhzMode2 * uint32_t(c) / kMhzMode0);
    default: return int32_t(c);
    }
}

uint32_t Scheduler::clock_mhz(int clock_mode) {
    switch (clock_mode) {
    case kClockMode16Mhz: return kMhzMode1;
    case kClockMode24Mhz: return kMhzMode2;
    default: return kMhzMode0;
    }
}

uint32_t Scheduler::vdisp_request_line(uint8_t aer, uint32_t vdisp_start, uint32_t vdisp_end, uint32_t vtotal) {
    if (aer & Mfp::kAerVdisp) return vdisp_start;
    // The falling edge: past the end of the frame it wraps into the next one.
    if (vdisp_end >= vtotal) return vdisp_end - vtotal;
    return vtotal - 1;
}

bool Scheduler::advance_frame_skip() {
    const uint8_t setting = machine_.settings.FrameRate;
    if (setting != kFrameRateAuto) {
        // 1-6 and 8: draw one frame in n. A nonsense 0 draws every frame.
        const uint32_t n = setting ? setting : 1;
        skip_counter = uint8_t((skip_counter + 1u) % n);
        return skip_counter == 0;
    }
    if (!auto_skip_evaluated) {
        const uint32_t target = clock_mhz(machine_.settings.XVIMode) * 1000;
        if (target > speed_history[0]) {
            ++auto_skip_divisor;
            if (target > speed_history[1]) {
                ++auto_skip_divisor;
                if (target > speed_history[2]) ++auto_skip_divisor;
            }
        } else {
            --auto_skip_divisor;
            if (target <= speed_history[1]) {
                --auto_skip_divisor;
                if (target <= speed_history[2]) --auto_skip_divisor;
            }
        }
        if (auto_skip_divisor < 1) auto_skip_divisor = 1;
        if (auto_skip_divisor > kAutoSkipMaxDivisor) auto_skip_divisor = kAutoSkipMaxDivisor;
        auto_skip_evaluated = true;
    }
    ++skip_counter;
    if (skip_counter >= auto_skip_divisor) skip_counter = 0;
    return skip_counter == 0;
}

void Scheduler::run_frame() {
    Machine& m = machine_;
    const FramePlan frame = begin_frame();
    // v_total is read at every line: a guest write takes effect within the frame.
    for (uint32_t line = 0; line < m.crtc.v_total; ++line) {
        const LinePlan plan = begin_line(line, frame);
        // Off (the desktop), one test of a flag.
        if (!(m.loop_skip.enabled() && m.loop_skip.run_line())) run_cpu();
        end_line(plan, frame);
    }
    if (m.loop_skip.enabled()) m.loop_skip.end_frame();
    end_frame(frame);
}

bool Scheduler::run_frame_stepping(RunProbe& probe) {
    Machine& m = machine_;
    CpuContext& cpu = m.cpu.ctx;
    StepPosition& p = position_;
    // The same steps as run_frame, line and run_cpu, one at a time: the CPU's run loop
    // taken apart into its entry (where a presented interrupt is taken) and its
    // instructions, so that the probe sees every one.
    for (;;) {
        switch (p.phase) {
        case StepPhase::kFrameStart:
            p.frame = begin_frame();
            p.line = 0;
            p.phase = StepPhase::kLineStart;
            break;
        case StepPhase::kLineStart:
            if (p.line >= m.crtc.v_total) {
                end_frame(p.frame);
                p.phase = StepPhase::kFrameStart;
                return true;
            }
            p.plan = begin_line(p.line, p.frame);
            p.phase = StepPhase::kRunTop;
            break;
        case StepPhase::kRunTop:
            if (cpu.parked_cycles != 0) {
                cpu.cycles += cpu.parked_cycles;
                cpu.parked_cycles = 0;
            }
            p.phase = cpu.cycles < 0 ? StepPhase::kLineEnd : StepPhase::kRunEntry;
            break;
        case StepPhase::kRunEntry: {
            const Cpu<Bus>::RunEntry entry = m.cpu.begin_run();
            p.phase = entry.goes_on ? StepPhase::kInstruction : StepPhase::kRunEnd;
            if (entry.interrupt && !probe.after_step(true)) return false;
            break;
        }
        case StepPhase::kInstruction:
            if (!probe.before_instruction()) return false;
            p.phase = m.cpu.run_instruction() ? StepPhase::kInstruction : StepPhase::kRunEnd;
            if (!probe.after_step(false)) return false;
            break;
        case StepPhase::kRunEnd:
            m.cpu.end_run();
            p.phase = cpu.parked_cycles != 0 ? StepPhase::kRunTop : StepPhase::kLineEnd;
            break;
        case StepPhase::kLineEnd:
            end_line(p.plan, p.frame);
            ++p.line;
            p.phase = StepPhase::kLineStart;
            break;
        }
    }
}

inline Scheduler::FramePlan Scheduler::begin_frame() {
    Machine& m = machine_;
    const bool skip_draws = advance_frame_skip();
    const bool drawn = draw_next_ || (skip_draws && !draw_on_request_only_);
    draw_next_ = false;
    last_frame_drawn = drawn;
    const int mode = m.settings.XVIMode;
    line_cycles = cycles_per_line(m.crtc.cycles_per_line, mode);
    current_output_line = -1;
    m.crtc.current_line = 0;
    frame_time = 0;
    return FramePlan{drawn, clock_mhz(mode)};
}

inline void Scheduler::end_frame(const FramePlan& frame) {
    Machine& m = machine_;
    m.ppi.joystick_poll();
    m.crtc.end_of_frame();
    m.mixer.catch_up();  // every frame owed is made by the frame's end
    if (frame.drawn) m.display.present();
    m.floppy_drives.disk_change_countdown();
    update_pace();
}

void Scheduler::update_pace() {
    const AudioRing* ring = machine_.mixer.ring();
    pace_factor = ring && machine_.mixer.playing() ? audio_pacing_.pace_factor(ring->fill()) : 1.0;
}

inline Scheduler::LinePlan Scheduler::begin_line(uint32_t line, const FramePlan& frame) {
    Machine& m = machine_;
    CpuContext& cpu = m.cpu.ctx;
    const Crtc& crtc = m.crtc;
    const uint32_t mhz = frame.mhz;
    m.crtc.current_line = line;
    // The line's budget, less what the last line ran past its own (also when an
    // interrupt raised after the run set that overrun aside).
    cpu.cycles += cpu.parked_cycles + line_cycles;
    cpu.parked_cycles = 0;
    clock_.begin_line(mhz);
    // The sprite controller's wait states follow its display and the dot clock: the
    // line's length over its dots (R00 counts the columns of eight).
    const uint32_t dots = uint32_t(Crtc::kColumnPixels) * (m.crtc.crtc_regs[Crtc::kR00Low] + 1u);
    m.bus.set_sprite_timing(m.sprite.display_on(), m.crtc.cycles_per_line, dots);
    // What the bus takes of the line first: the refreshes, and what the DMAC held.
    m.bus.begin_line(m.crtc.cycles_per_line);
    m.mfp.request(Mfp::kChannelHsync);

    const uint32_t vstart = crtc.v_disp_start, vend = crtc.v_disp_end, vtotal = crtc.v_total;
    const bool visible = vstart <= line && line < vend;
    if (visible) current_output_line = int32_t(((line - vstart) * crtc.v_step) / 2);

    const uint8_t aer = m.mfp.AER();
    if (!(aer & Mfp::kAerRaster) && line == crtc.raster_irq_line) m.mfp.request(Mfp::kChannelRaster);
    if (line == vdisp_request_line(aer, vstart, vend, vtotal)) m.mfp.request(Mfp::kChannelVdisp);
    return LinePlan{line, vtotal, aer, visible};
}

inline void Scheduler::run_cpu() {
    Machine& m = machine_;
    CpuContext& cpu = m.cpu.ctx;
    // An interrupt presented during the run parks the budget: run again for the rest.
    do {
        if (cpu.parked_cycles != 0) {
            cpu.cycles += cpu.parked_cycles;
            cpu.parked_cycles = 0;
        }
        if (cpu.cycles < 0) break;
        m.cpu.exec();
    } while (cpu.parked_cycles != 0);
}

inline void Scheduler::end_line(const LinePlan& plan, const FramePlan& frame) {
    Machine& m = machine_;
    const Crtc& crtc = m.crtc;
    const uint32_t line = plan.line, vtotal = plan.vtotal;
    const uint8_t aer = plan.aer;
    const bool drawn = frame.drawn, visible = plan.visible;
    if ((aer & Mfp::kAerRaster) && line == crtc.raster_irq_line) m.mfp.request(Mfp::kChannelRaster);

    if (drawn && visible) {
        switch (crtc.v_step) {
        case 1:
            if (line & 1) m.compositor.render_line(current_output_line);
            break;
        case 4:
            m.compositor.render_line(current_output_line);
            ++current_output_line;
            m.compositor.render_line(current_output_line);
            break;
        default: m.compositor.render_line(current_output_line); break;
        }
    }

    // The devices run for the time the CPU ran: each cycle is counted once, in the
    // line it ran in.
    cycle_total += uint32_t(clock_.line_cycles_run());
    const uint32_t t = clock_.end_line();
    frame_time += t;

    m.for_each_component([t](const Component&, auto& c) {
        if constexpr (requires { c.tick(t); }) c.tick(t);
    });

    if (++keyboard_line_counter > vtotal / 4) {
        keyboard_line_counter = 0;
        m.keyboard.key_deliver();
    }
    if (++mouse_line_counter > vtotal / 8) {
        mouse_line_counter = 0;
        m.scc.poll();
    }
    // The sound of the line, up to its end.
    m.mixer.end_of_line();
}

uint64_t Scheduler::pacing_period_us() const {
    // Before the first frame, the frame the CRTC is programmed for.
    const Crtc& crtc = machine_.crtc;
    uint64_t units = frame_time ? frame_time : uint64_t(crtc.cycles_per_line) * crtc.v_total;
    if (units == 0) units = kEmptyFrameUnits;
    return AudioPacing::stretched_us(units, pace_factor);
}

void Scheduler::pacing_start(uint32_t now_ms) {
    pacing_reference_ms = now_ms;
    pacing_reference_us = 0;
    pending_frames = 0;
    audio_pacing_.reset();
}

int64_t Scheduler::us_since_reference(uint32_t now_ms) const {
    // The host's millisecond count wraps after 49 days: the difference is what counts.
    return int64_t(int32_t(now_ms - pacing_reference_ms)) * 1000 - pacing_reference_us;
}

uint16_t Scheduler::pacing_poll(uint32_t now_ms) {
    const int64_t since = us_since_reference(now_ms);
    const int64_t p = int64_t(pacing_period_us());
    if (since < p) return pending_frames;
    const int64_t n = since / p;
    pending_frames = uint16_t(std::min<int64_t>(pending_frames + n, UINT16_MAX));
    const uint64_t us = pacing_reference_us + uint64_t(n * p);
    pacing_reference_ms += uint32_t(us / 1000);
    pacing_reference_us = uint32_t(us % 1000);
    return pending_frames;
}

uint32_t Scheduler::ms_until_due(uint32_t now_ms) const {
    const int64_t since = us_since_reference(now_ms);
    const int64_t p = int64_t(pacing_period_us());
    return since >= p ? 0 : uint32_t((p - since + 999) / 1000);
}

std::string Scheduler::speed_title(int fps, uint32_t speed_khz, const SoundCounts* sound) {
    char text[192];
    int n = std::snprintf(text, sizeof text, "%s v%s - %d fps / %2d.%.3d MHz", kProductName, MIVODA_VERSION, fps,
                          int(speed_khz / 1000), int(speed_khz % 1000));
    if (sound && n > 0 && size_t(n) < sizeof text)
        std::snprintf(text + n, sizeof text - size_t(n), " / sound %llu underruns, %llu overruns",
                      static_cast<unsigned long long>(sound->underruns),
                      static_cast<unsigned long long>(sound->overruns));
    return text;
}

void Scheduler::speed_tick(uint32_t now_ms) {
    Machine& m = machine_;
    // A tick in the same millisecond as the last one has nothing to measure.
    if (now_ms != last_speed_tick_ms) {
        const uint32_t speed = cycle_total / (now_ms - last_speed_tick_ms);
        last_speed_tick_ms = now_ms;
        cycle_total = 0;
        for (size_t i = speed_history.size() - 1; i > 0; --i) speed_history[i] = speed_history[i - 1];
        speed_history[0] = speed;
    }
    if (title_toggle) {
        const AudioRing* ring = m.mixer.ring();
        SoundCounts sound;
        if (ring) sound = SoundCounts{ring->underruns(), ring->overruns()};
        m.host.dialogs.set_title(speed_title(m.display.presented_frames, speed_history[0], ring ? &sound : nullptr));
        m.display.presented_frames = 0;
    }
    title_toggle = !title_toggle;
    m.floppy_drives.blink_tick();  // the drive lamps blink at the same 500 ms pace
    auto_skip_evaluated = false;
}

}  // namespace mivoda
