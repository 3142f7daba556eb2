#include "devices/mfp.h"

#include <bit>

#include "core/bus.h"
#include "core/diagnostics.h"
#include "core/irq.h"

namespace mivoda {

namespace {

constexpr std::array<uint8_t, Mfp::Reg::Count> kResetValues{0x7B, 0x06, 0x00, 0x18, 0x3E, 0x00, 0x00, 0x00,
                                                            0x00, 0x18, 0x3E, 0x40, 0x08, 0x01, 0x77, 0x01,
                                                            0x0D, 0xC8, 0x14, 0x00, 0x88, 0x01, 0x81, 0x00};

constexpr Text kMsgAckWithoutRequest{
    "The MFP was asked for an interrupt vector with no interrupt pending; it answered with the default vector (-1).",
    "要求のないMFP割り込みが受け付けられました。既定のベクタ(-1)を返しました。"};


}  // namespace

Mfp::Mfp(Irq& irq, const Clock& clock, Diagnostics& diagnostics) : irq_(irq), clock_(clock), diagnostics_(diagnostics) {
    reset();
}

void Mfp::reset() {
    mfp_regs = kResetValues;
    timer_counter.fill(0);
    for (int timer = kTimerA; timer <= kTimerD; ++timer) update_timer(timer);
}

// ---- derived timer values ----

void Mfp::update_timer(int timer) {
    const uint8_t* r = mfp_regs.data();
    unsigned control = 0;
    uint8_t data = 0;
    switch (timer) {
    case kTimerA:
        control = r[Reg::TACR] & 0x0F;
        data = r[Reg::TADR];
        break;
    // Timer B's control bit 3 (event count on the real chip) is not wired: 9-15 run
    // as delay timers.
    // clang-format off
    case kTimerB: control = r[Reg::TBCR] & kTimerModeBits; data = r[Reg::TBDR]; break;
    case kTimerC: control = (r[Reg::TCDCR] >> 4) & kTimerModeBits; data = r[Reg::TCDR]; break;
    default: control = r[Reg::TCDCR] & kTimerModeBits; data = r[Reg::TDDR]; break;
        // clang-format on
    }
    unit_[timer] = kUnitsPerPrescale * kPrescale[control & kTimerModeBits];
    period_[timer] = unit_[timer] * (data ? data : 256);  // a data value of 0 counts 256
    if (control >= 1 && control <= 7)
        mode_[timer] = Mode::Delay;
    else if (control == kTimerEventCount)
        mode_[timer] = Mode::EventCount;
    else
        mode_[timer] = Mode::Stopped;  // stopped, or Timer A's pulse-width modes
}

// ---- interrupt channels ----

void Mfp::reevaluate() {
    irq_.clear(kIrqLevel);
    if (eligible()) irq_.raise(kIrqLevel, ack_routine());
}

void Mfp::request(int channel) {
    const unsigned bit = unsigned(channel) & 15;
    const uint8_t mask = uint8_t(1u << (bit & 7));
    const unsigned offset = bit >= 8 ? 0 : 1;  // A registers serve channels 15-8
    if (!(mfp_regs[Reg::IERA + offset] & mask)) return;
    mfp_regs[Reg::IPRA + offset] |= mask;
    if ((mfp_regs[Reg::IMRA + offset] & mask) && !(mfp_regs[Reg::ISRA + offset] & mask))
        irq_.raise(kIrqLevel, ack_routine());
}

int Mfp::ack(int level) {
    irq_.clear(level);
    if (level != kIrqLevel) return -1;
    const uint16_t ready = eligible();
    if (!ready) {
        diagnostics_.report(kMsgAckWithoutRequest);
        return -1;
    }
    // Channel 15 is the highest priority. Only a channel's own in-service bit holds
    // it back; an in-service channel does not block the lower ones.
    const int channel = std::bit_width(ready) - 1;
    const uint8_t mask = uint8_t(1u << (channel & 7));
    const unsigned offset = channel >= 8 ? 0 : 1;
    mfp_regs[Reg::IPRA + offset] &= uint8_t(~mask);
    if (mfp_regs[Reg::VR] & kVrSoftwareEoi) mfp_regs[Reg::ISRA + offset] |= mask;
    const int vector = (mfp_regs[Reg::VR] & kVrVector) | channel;
    if (eligible()) irq_.raise(kIrqLevel, ack_routine());
    return vector;
}

// ---- GPIP ----

uint8_t Mfp::gpip_input(const VideoTiming& video, uint32_t line, uint64_t position) {
    uint8_t value = kGpipAlwaysHigh;  // GPIP1 and GPIP0 read high; 5, 3 and 2 read low
    if (video.v_disp_start <= line && line < video.v_disp_end) value |= kGpipVdisp;
    if (line != video.raster_irq_line) value |= kGpipRaster;  // a raster match reads low
    // Horizontal position: the time spent in this scanline (100 ns units, 10 MHz
    // cycles), counted against the 10 MHz line length.
    const uint32_t t = uint32_t(position) & 0xFFFF;
    bool displaying = false;
    if (video.R00 != 0) {  // no horizontal total: never inside the display period
        const double line_cycles = double(video.cycles_per_line);
        const double start = double(video.R02) * line_cycles / double(video.R00);
        const double end = double(video.R03) * line_cycles / double(video.R00);
        displaying = start <= double(t) && double(t) < end;
    }
    if (!displaying) value |= kGpipHsync;
    return value;
}

int64_t Mfp::event_line(uint32_t v_disp_start, uint32_t v_disp_end, uint32_t v_total, uint8_t aer) {
    if (aer & kAerVdisp) return v_disp_start;
    if (v_disp_end < v_total) return v_disp_end;
    return int64_t(v_total) - 1;
}

// ---- timers ----

void Mfp::run_delay(int timer, uint32_t t, int channel) {
    int64_t counter = int64_t(timer_counter[timer]) - 4 * int64_t(t);  // 100 ns = 4 units
    if (counter > 0) {
        timer_counter[timer] = int32_t(counter);
        return;
    }
    // Keep the phase: add whole periods until the counter is positive again, but
    // fire only once however many periods passed.
    const int64_t period = period_[timer];
    const int64_t over = -counter;
    // Mostly less than one period has passed; the remainder needs no division then.
    timer_counter[timer] = int32_t(period - (over < period ? over : over % period));
    request(channel);
}

void Mfp::run_event_count() {
    const BeamPosition beam = beam_line();
    if (int64_t(beam.line) == event_line(beam.v_disp_start, beam.v_disp_end, beam.v_total, mfp_regs[Reg::AER]))
        timer_counter[kTimerA] -= 1;
    // A counter of exactly 0 fires whether or not it just moved, so TADR = 0 fires on
    // every line until the next event takes it to -1.
    if (timer_counter[kTimerA] == 0) {
        timer_counter[kTimerA] = mfp_regs[Reg::TADR];
        request(kChannelTimerA);
    }
}

void Mfp::tick(uint32_t t) {
    if (mode_[kTimerA] == Mode::Delay)
        run_delay(kTimerA, t, kChannelTimerA);
    else if (mode_[kTimerA] == Mode::EventCount)
        run_event_count();
    if (mode_[kTimerB] == Mode::Delay) run_delay(kTimerB, t, kChannelTimerB);
    if (mode_[kTimerC] == Mode::Delay) run_delay(kTimerC, t, kChannelTimerC);
    if (mode_[kTimerD] == Mode::Delay) run_delay(kTimerD, t, kChannelTimerD);
}

// ---- registers ----

namespace {
// The last byte of the register window: UDR's, at offset 2 x UDR + 1.
constexpr uint32_t kLastRegisterOffset = 2u * Mfp::Reg::UDR + 1;
}  // namespace

uint8_t Mfp::read(uint32_t address) {
    const uint32_t offset = address & Bus::kPageMask;
    if (offset > kLastRegisterOffset) return 0;
    if (!(offset & 1)) return 0xFF;  // the chip sits on the low data byte
    return read_register(offset >> 1);
}

void Mfp::write(uint32_t address, uint8_t value) {
    const uint32_t offset = address & Bus::kPageMask;
    if (offset > kLastRegisterOffset || !(offset & 1)) return;
    write_register(offset >> 1, value);
}

uint8_t Mfp::read_register(unsigned n) {
    const uint8_t* r = mfp_regs.data();
    switch (n) {
    case Reg::GPIP: return gpip_input(video_line(), beam_line().line, clock_.now() - clock_.line_start());
    case Reg::TADR:
        if (r[Reg::TACR] & kTimerEventCount) return uint8_t(timer_counter[kTimerA] & 0xFE);
        return uint8_t(timer_counter[kTimerA] / unit_[kTimerA]);
    case Reg::TBDR: return uint8_t(timer_counter[kTimerB] / unit_[kTimerB]);
    case Reg::TCDR: return uint8_t(timer_counter[kTimerC] / unit_[kTimerC]);
    case Reg::TDDR: return uint8_t(timer_counter[kTimerD] / unit_[kTimerD]);
    case Reg::RSR:
        // Bit 7 follows the keyboard's queue rather than the receive buffer.
        return uint8_t((r[Reg::RSR] & 0x7F) | (key_queue_empty ? 0x80 : 0));
    case Reg::UDR:
        byte_waiting = false;  // tells the keyboard the byte was taken
        return receive_byte;
    default: return r[n];
    }
}

void Mfp::write_register(unsigned n, uint8_t value) {
    uint8_t* r = mfp_regs.data();
    switch (n) {
    case Reg::IERA:
    case Reg::IERB:
        // Disabling a channel drops its pending request.
        r[n] = value;
        r[n - Reg::IERA + Reg::IPRA] &= value;
        reevaluate();
        break;
    case Reg::IPRA:
    case Reg::IPRB:
    case Reg::ISRA:
    case Reg::ISRB:
        r[n] &= value;  // the guest can only clear bits here
        reevaluate();
        break;
    case Reg::IMRA:
    case Reg::IMRB:
        r[n] = value;
        reevaluate();
        break;
    case Reg::TACR:
    case Reg::TADR:
        r[n] = value;
        update_timer(kTimerA);
        if (r[Reg::TACR] & kTimerEventCount)
            timer_counter[kTimerA] = r[Reg::TADR];
        else
            reload(kTimerA);
        break;
    case Reg::TBCR:
    case Reg::TBDR:
        r[n] = value;
        update_timer(kTimerB);
        reload(kTimerB);
        break;
    case Reg::TCDCR:
        r[n] = value;
        update_timer(kTimerC);
        update_timer(kTimerD);
        reload(kTimerC);
        reload(kTimerD);
        break;
    case Reg::TCDR:
        r[n] = value;
        update_timer(kTimerC);
        reload(kTimerC);
        break;
    case Reg::TDDR:
        r[n] = value;
        update_timer(kTimerD);
        reload(kTimerD);
        break;
    case Reg::TSR: r[n] = uint8_t(value | 0x80); break;  // transmit buffer always empty
    case Reg::UDR: break;                                // nothing is transmitted
    default: r[n] = value; break;                        // GPIP, AER, DDR, VR, SCR, UCR, RSR
    }
}

}  // namespace mivoda
