// MC68901 MFP (E88000): the level-6 interrupt controller with sixteen channels, the
// general-purpose input port that carries the video timing, four timers clocked by
// the frame scheduler, and the serial receiver the keyboard delivers its bytes to.
#pragma once

#include <array>
#include <cstdint>

#include "core/line.h"
#include "core/clock.h"

namespace mivoda {

class Diagnostics;
class Irq;

class Mfp {
public:
    // Register numbers as in the data sheet; register n sits at E88001 + 2n.
    struct Reg {
        enum : uint8_t {
            // clang-format off
            GPIP, AER, DDR, IERA, IERB, IPRA, IPRB, ISRA, ISRB, IMRA, IMRB, VR,
            TACR, TBCR, TCDCR, TADR, TBDR, TCDR, TDDR, SCR, UCR, RSR, TSR, UDR,
            // clang-format on
            Count
        };
    };

    // Interrupt channels (the low nibble of the vector). Channel 15..8 are bits 7..0
    // of the A registers (IERA, IPRA, ISRA, IMRA), channel 7..0 those of the B ones.
    static constexpr int kChannelHsync = 15;   // GPIP7, start of every scanline
    static constexpr int kChannelRaster = 14;  // GPIP6, CRTC raster interrupt
    static constexpr int kChannelTimerA = 13;
    static constexpr int kChannelReceiveFull = 12;  // a keyboard byte arrived
    static constexpr int kChannelReceiveError = 11;
    static constexpr int kChannelTransmitEmpty = 10;
    static constexpr int kChannelTransmitError = 9;
    static constexpr int kChannelTimerB = 8;
    static constexpr int kChannelGpip5 = 7;
    static constexpr int kChannelVdisp = 6;  // GPIP4, V-DISP edge
    static constexpr int kChannelTimerC = 5;
    static constexpr int kChannelTimerD = 4;
    static constexpr int kChannelOpm = 3;  // GPIP3, OPM timer interrupt

    enum Timer : int { kTimerA, kTimerB, kTimerC, kTimerD };

    static constexpr int kIrqLevel = 6;
    // AER bits: the active edge of the raster (GPIP6) and V-DISP (GPIP4) inputs.
    static constexpr uint8_t kAerRaster = 0x40;
    static constexpr uint8_t kAerVdisp = 0x10;
    // VR bits: the vector number's high four bits, and S (in-service registers kept
    // until the software ends the interrupt).
    static constexpr uint8_t kVrVector = 0xF0;
    static constexpr uint8_t kVrSoftwareEoi = 0x08;
    // GPIP's input bits as the board drives them: H-SYNC (7), the raster match (6,
    // low on the match line), V-DISP (4); 1 and 0 are tied high.
    static constexpr uint8_t kGpipHsync = 0x80, kGpipRaster = 0x40, kGpipVdisp = 0x10, kGpipAlwaysHigh = 0x03;

    // The CRTC's timing the GPIP inputs and the event counter derive from.
    struct VideoTiming {
        uint32_t v_total = 0;
        uint32_t cycles_per_line = 0;  // at 10 MHz
        uint32_t v_disp_start = 0;
        uint32_t v_disp_end = 0;
        uint32_t raster_irq_line = 0;
        uint8_t R00 = 0, R02 = 0, R03 = 0;  // low bytes: horizontal total, display start, end
    };

    // GPIP reads the cycles left in the CPU's run.
    Mfp(Irq& irq, const Clock& clock, Diagnostics& diagnostics);

    // Where the CRTC's beam is: the scanline being run, and the lines the display
    // period starts and ends on in a frame of v_total lines. Timer A's event input
    // needs no more, and this much comes back from a line in registers.
    struct BeamPosition {
        uint32_t line = 0;
        uint32_t v_disp_start = 0;
        uint32_t v_disp_end = 0;
        uint32_t v_total = 0;
    };

    // The CRTC's signals, wired by the machine: its timing for the GPIP inputs, and
    // the beam's position for them and for Timer A's event input.
    InputLine<VideoTiming> video_line;
    InputLine<BeamPosition> beam_line;

    // Puts the registers to their power-on values and the counters to 0. Leaves the
    // interrupt arbitration and the serial receive side alone.
    void reset();

    // Page handlers for E88000-E89FFF.
    uint8_t read(uint32_t address);
    void write(uint32_t address, uint8_t value);

    // An input request on `channel` (0-15): recorded only if the channel is enabled.
    void request(int channel);

    // Advances the timers by `t` units of 100 ns; called once per scanline.
    void tick(uint32_t t);

    // The level-6 acknowledge routine: clears the level, returns the vector of the
    // highest eligible channel or -1 (autovector) when none is.
    int ack(int level);
    IrqAck ack_routine() { return IrqAck{&Mfp::ack_fn, this}; }

    // The active-edge register; the scheduler reads kAerRaster and kAerVdisp.
    uint8_t AER() const { return mfp_regs[Reg::AER]; }

    // The GPIP input byte at scanline `line` with `cycles` left in the CPU's run.
    static uint8_t gpip_input(const VideoTiming& video, uint32_t line, uint64_t position);

    // The scanline on which Timer A counts an event in event-count mode: the V-DISP
    // edge selected by AER bit 4; -1 when there is none.
    static int64_t event_line(const VideoTiming& video, uint8_t aer) {
        return event_line(video.v_disp_start, video.v_disp_end, video.v_total, aer);
    }

    // Prescale divisors by the three mode bits of a timer control; index 0 is the
    // stopped timer, whose 1 matters only for reads of its data register.
    static constexpr std::array<int32_t, 8> kPrescale{1, 4, 10, 16, 50, 64, 100, 200};
    // A timer control's mode bits (the prescale's index) and, in TACR and TBCR,
    // bit 3: event counting (with mode 0) or pulse width measuring.
    static constexpr uint8_t kTimerModeBits = 0x07;
    static constexpr uint8_t kTimerEventCount = 0x08;
    // The chip runs at 4 MHz: one count of a timer of prescale p lasts p / 4 us,
    // which is 10 p of the 25 ns units the counters keep.
    static constexpr int32_t kUnitsPerPrescale = 10;

    // The 24 registers, indexed by Reg. GPIP is computed on reads; the stored byte
    // only keeps what the guest wrote.
    std::array<uint8_t, Reg::Count> mfp_regs{};

    // Timer counters in 25 ns units (one count of a timer with divisor p is 10 p
    // units, the chip running at 4 MHz); in Timer A's event-count mode the counter
    // holds the events still to come.
    std::array<int32_t, 4> timer_counter{};

    // Serial receive side, fed by the keyboard. The keyboard's delivery puts a byte
    // into `receive_byte`, sets `byte_waiting` and requests kChannelReceiveFull; a
    // read of UDR returns `receive_byte` and clears `byte_waiting` (the notice that
    // the byte was taken). The keyboard keeps `key_queue_empty` equal to "its byte
    // queue is empty" whenever the queue changes; RSR bit 7 shows it. Neither the
    // MFP reset nor a machine reset touches these.
    uint8_t receive_byte = 0;
    bool byte_waiting = false;
    bool key_queue_empty = true;

    // Save state: the registers, the counters and the receive side; after_load
    // derives the timers' periods and modes from the registers again.
    template <class S>
    void serialize(S& s) {
        s.io(mfp_regs);
        s.io(timer_counter);
        s.io(receive_byte);
        s.io(byte_waiting);
        s.io(key_queue_empty);
    }
    void after_load() {
        for (int timer = kTimerA; timer <= kTimerD; ++timer) update_timer(timer);
    }

private:
    static int ack_fn(void* self, int level) { return static_cast<Mfp*>(self)->ack(level); }

    uint8_t read_register(unsigned n);
    void write_register(unsigned n, uint8_t value);

    // Channel bit masks over 16 bits: A register in the high byte, B in the low.
    uint16_t pair(uint8_t a_reg) const { return uint16_t((mfp_regs[a_reg] << 8) | mfp_regs[a_reg + 1]); }
    uint16_t eligible() const { return uint16_t(pair(Reg::IPRA) & pair(Reg::IMRA) & ~pair(Reg::ISRA)); }
    void reevaluate();

    // Derived timer values, recomputed whenever a control or data register is written.
    void update_timer(int timer);
    void reload(int timer) { timer_counter[timer] = period_[timer]; }
    void run_delay(int timer, uint32_t t, int channel);
    void run_event_count();
    static int64_t event_line(uint32_t v_disp_start, uint32_t v_disp_end, uint32_t v_total, uint8_t aer);

    enum class Mode : uint8_t { Stopped, Delay, EventCount };

    Irq& irq_;
    const Clock& clock_;
    Diagnostics& diagnostics_;
    std::array<int32_t, 4> period_{};  // 25 ns units, always > 0
    std::array<int32_t, 4> unit_{};    // 10 x divisor: counter units per count
    std::array<Mode, 4> mode_{};
};

}  // namespace mivoda
