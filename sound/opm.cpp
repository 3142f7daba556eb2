#include "sound/opm.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

namespace mivoda {

namespace {

// The chip's detune base values: row DT1 0-3, column KC >> 2.
constexpr uint8_t kDt1Base[4][32] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 8, 8},
    {1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 16, 16, 16, 16},
    {2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 20, 22, 22, 22, 22},
};

// The pitch reference of the data sheet's frequency table: at its 3.579545 MHz
// clock, KC 0x4A (A in octave 4) with KF 0 is 440 Hz.
constexpr double kDataSheetClock = 3579545.0;
constexpr double kA4Hertz = 440.0;
constexpr int kA4KeyCode = 0x4A;

// The envelope's pace. The envelope clock ticks once every three samples of the
// chip (clock / 192); an effective rate R (0-63) looks at every 2^shift-th tick
// and adds the increment of the slot its eight-slot pattern has reached,
// (tick >> shift) & 7. Four rates double the speed: below 48 by halving the
// shift, from 48 on (shift 0) by doubling the increments; within a group of four,
// R % 4 spreads 4 to 7 steps (below 48) or 8 to 14 units (from 48) over the eight
// slots, so that each rate is a quarter of its group's base faster than the last.
struct EnvelopeRow {
    uint32_t shift;
    std::array<uint8_t, 8> increments;
};

// Rates 8-47, by R % 4: a step on every odd slot, then also on slot 4, on slots 2
// and 6, or on all but slot 0.
constexpr std::array<uint8_t, 8> kStepsBelow48[4] = {
    {0, 1, 0, 1, 0, 1, 0, 1},
    {0, 1, 0, 1, 1, 1, 0, 1},
    {0, 1, 1, 1, 0, 1, 1, 1},
    {0, 1, 1, 1, 1, 1, 1, 1},
};
// Rates 48-51, by R % 4 (52-59 double them, once or twice): one unit every tick,
// with a second on slots 3 and 7, on every odd slot, or on all but slots 0 and 4.
constexpr std::array<uint8_t, 8> kStepsFrom48[4] = {
    {1, 1, 1, 1, 1, 1, 1, 1},
    {1, 1, 1, 2, 1, 1, 1, 2},
    {1, 2, 1, 2, 1, 2, 1, 2},
    {1, 2, 2, 2, 1, 2, 2, 2},
};

constexpr std::array<EnvelopeRow, 64> kEnvelopeRows = [] {
    std::array<EnvelopeRow, 64> rows{};
    for (uint32_t r = 0; r < 64; ++r) {
        EnvelopeRow& row = rows[r];
        if (r < 2) {
            // Rates 0 and 1 (a register rate of 0) never move the level.
            row.shift = 11;
        } else if (r < 8) {
            // The chip's lowest rates do not use the patterns of R % 4 = 1 and 3:
            // 2-5 step as R % 4 = 0 and 6-7 as R % 4 = 2, so that rates 3, 5 and 7
            // are no faster than 2, 4 and 6 (as measured on the chips that share
            // this envelope generator).
            row.shift = 11 - r / 4;
            row.increments = kStepsBelow48[r < 6 ? 0 : 2];
        } else if (r < 48) {
            row.shift = 11 - r / 4;
            row.increments = kStepsBelow48[r & 3];
        } else if (r < 60) {
            row.shift = 0;
            for (size_t k = 0; k < 8; ++k) row.increments[k] = uint8_t(kStepsFrom48[r & 3][k] << (r / 4 - 12));
        } else {
            // Rates 60-63: eight units every tick.
            row.shift = 0;
            row.increments.fill(8);
        }
    }
    return rows;
}();

// 256 x log2(x), rounded half up after truncation at twice that resolution.
int r2(double x) { return (int(std::trunc(512.0 * std::log2(x))) + 1) >> 1; }

uint32_t saturate_u32(double x) {
    if (!(x > 0.0)) return 0;
    if (x >= 4294967295.0) return 0xFFFFFFFFu;
    return uint32_t(x);
}

uint16_t lfo_am_entry(int h) { return uint16_t(h == 0 ? 2 * r2(25500.0) : 2 * r2(255.0 / h)); }

uint16_t lfo_pm_entry(int g) {
    if (g > 0) return uint16_t(2 * r2(127.0 / g));
    if (g < 0) return uint16_t(2 * r2(128.0 / -g) + 1);
    return uint16_t(2 * r2(12700.0));
}

// The key index (1/64 semitone from the bottom of the frequency table) of KC and KF.
// The note codes 3, 7, 11 and 15, which the chip's scale leaves out, fall on the
// note above them.
constexpr uint32_t key_index_for(uint32_t kc, uint32_t kf) { return ((kc - (kc >> 2) + 12) << 6) | kf; }

// The effective rate of a register rate as the operator keeps it (0, or 32 + the
// rate before the key scale) with the key scale added, at most 63.
uint32_t effective_rate(uint32_t index, uint32_t key_scale) {
    return index ? std::min(index - 32 + key_scale, 63u) : 0;
}

}  // namespace

void OpmTables::build(uint32_t clock, uint32_t rate) {
    const double c = double(clock), r = double(rate);

    // Amplitude: 256 steps of one octave, then each further octave halves them.
    amplitude.fill(0);
    for (int x = 0; x < 256; ++x) {
        const int y = int(std::floor(65536.0 / std::exp2((x + 1) / 256.0)));
        const int v = 4 * (((y >> 4) + 1) >> 1);
        for (int k = 0; k < 13; ++k) {
            amplitude[size_t(512 * k + 2 * x)] = int16_t(v >> k);
            amplitude[size_t(512 * k + 2 * x + 1)] = int16_t(-(v >> k));
        }
    }

    for (int i = 0; i < kLogSineEntries; ++i) {
        const double s = std::sin((2 * i + 1) * M_PI / 1024.0);
        log_sine[size_t(i)] = uint16_t(2 * r2(1.0 / std::fabs(s)) + (s < 0 ? 1 : 0));
    }

    // LFO waveforms: saw, square, triangle and noise, each as an amplitude level
    // h (0-255) and a signed pitch level g (-128..127) per step; the noise
    // waveform's entries are by the noise byte b instead, which the LFO draws anew
    // at each step.
    for (int w = 0; w < 4; ++w) {
        for (int k = 0; k < (w == kNoiseWaveform ? 256 : kLfoSteps); ++k) {
            int h = 0, g = 0;
            switch (w) {
            case 0:
                h = 255 - k / 2;
                g = k < 256 ? k / 2 : k / 2 - 256;
                break;
            case 1:
                h = k < 256 ? 255 : 0;
                g = k < 256 ? 127 : -128;
                break;
            case 2:
                h = k < 256 ? 255 - k : k - 256;
                g = k < 128 ? k : k < 384 ? 255 - k : k - 511;
                break;
            default:
                h = k;
                g = k - 128;
                break;
            }
            lfo_wave[size_t(w * kLfoWaveEntries + 2 * k)] = lfo_am_entry(h);
            lfo_wave[size_t(w * kLfoWaveEntries + 2 * k + 1)] = lfo_pm_entry(g);
        }
    }

    depth[0] = uint16_t(2 * r2(819200.0));
    for (int d = 1; d < 128; ++d) depth[size_t(d)] = uint16_t(2 * r2(4096.0 / d));

    // D1L: 3 dB (32 units) a step; the last step is 93 dB.
    for (uint32_t v = 0; v < 16; ++v) sustain_level[v] = (v == 15 ? 31u : v) * 32u * 65536u;

    // Frequency: the chip's scale of 1/64 semitone steps, equal-tempered, on A in
    // octave 4 at 440 Hz with the data sheet's clock and in proportion to the clock
    // it runs at. Block b holds octave b - 1 of the key index; below octave 0 and
    // above octave 7 the ends of the scale hold. Per-sample phase steps wrap at 32
    // bits, which leaves the phase's low 26 bits intact.
    const double scaler = c / 64.0 / r;
    constexpr int kE = kOctaveSteps;
    constexpr int kA4 = int(key_index_for(kA4KeyCode, 0));
    const double a4_step = kA4Hertz * c / kDataSheetClock / r * 67108864.0;
    for (int i = kE; i < 9 * kE; ++i)
        frequency[size_t(i)] = uint32_t(uint64_t(std::llround(a4_step * std::exp2(double(i - kA4) / kE))));
    for (int i = 0; i < kE; ++i) {
        frequency[size_t(i)] = frequency[size_t(kE)];
        frequency[size_t(9 * kE + i)] = frequency[size_t(9 * kE - 1)];
        frequency[size_t(10 * kE + i)] = frequency[size_t(9 * kE - 1)];
    }

    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 32; ++col) {
            const double v = kDt1Base[row][col] * (c / 64.0) / 1048576.0 * 1024.0 / r * 65536.0;
            const int32_t d = int32_t(std::min(std::trunc(v), 1.0e9));
            detune[size_t(row * 32 + col)] = d;
            detune[size_t((row + 4) * 32 + col)] = -d;
        }
    }

    // The envelope clock: a tick every three samples of the chip's (clock / 64).
    envelope_clock_step = (uint64_t(clock) << 32) / (192u * uint64_t(rate));

    for (int i = 0; i < 256; ++i) {
        const int k = i >> 4, m = i & 15;
        lfo_step[size_t(255 - i)] = saturate_u32(std::trunc(c * (31 - m) * std::exp2(11 - k) / r));
    }

    for (uint32_t n = 0; n < 1024; ++n)
        timer_a_period[n] = uint32_t(std::min<uint64_t>((1024 - n) * uint64_t(640000000) / clock, 0xFFFFFFFFu));
    for (uint32_t n = 0; n < 256; ++n)
        timer_b_period[n] = uint32_t(std::min<uint64_t>((256 - n) * uint64_t(10240000000) / clock, 0xFFFFFFFFu));

    for (int n = 0; n < 32; ++n) {
        const int j = n == 31 ? 30 : n;
        const int base = 65536 / ((32 - j) * 32);
        noise_step[size_t(n)] = saturate_u32(std::trunc(double(base * 64) * scaler));
    }
}

// ---- the chip ----

Opm::Opm() { tables_.build(clock_, rate_); }

void Opm::initialise(uint32_t clock, uint32_t output_rate) {
    clock_ = clock ? clock : kClock;
    rate_ = output_rate ? output_rate : 100;
    tables_.build(clock_, rate_);
    timer_a_running_ = timer_b_running_ = false;
    reset();
}

void Opm::reset() {
    ops_.fill(OpmOperator{});  // silent, off, at the key index of KC 0 / KF 0
    channels_.fill(OpmChannel{});
    am_depth_ = tables_.depth[0];
    pm_depth_ = tables_.depth[0] + 512u;
    lfo_phase_ = lfo_step_ = lfo_wave_offset_ = 0;
    lfo_noise_ = 0;
    lfo_position_ = 0;
    lfrq_ = kLfrqNone;
    set_lfo_values(0, 0);
    lfo_indices_ = 0xFFFFFFFF;
    noise_sign_ = -1;
    test_ = 0;
    timer_control_ = 0;
    timer_a_running_ = timer_b_running_ = false;
    timer_a_remaining_ = timer_b_remaining_ = 0;
    clka_ = clkb_ = 0;
    noise_ = 0;
    noise_shift_ = noise_accumulator_ = 0;
    noise_step_ = tables_.noise_step[0];
    csm_state_ = 0;
    status_ = 0;
    envelope_counter_ = envelope_fraction_ = 0;
    write_register(Reg::CT_W, 0);
    for (int r = Reg::RL_FB_CONNECT; r <= 0xFF; ++r) write_register(uint8_t(r), 0);
}

void Opm::after_load() {
    tables_.build(clock_, rate_);
    lfo_wave_offset_ = uint32_t(reg_1b_ & 3) * OpmTables::kLfoWaveEntries;
    lfo_position_ = (test_ & kTestLfoReset) ? 0 : lfo_phase_ >> kLfoStepShift;
    lfo_step_ = lfrq_ == kLfrqNone ? 0 : tables_.lfo_step[lfrq_];
    noise_step_ = tables_.noise_step[noise_ & 31];
    noise_sign_ = (noise_shift_ & 0x10000) ? 0 : -1;
    // The modulation values as each sensitivity scales them, as the LFO step sets them.
    set_lfo_values(am_value_, pm_value_);
    for (OpmOperator& o : ops_) {
        o.detune = tables_.detune[o.dt1_row + (o.key_code >> 2)];
        update_phase_step(o);
        // The envelope moves in whole units (older states kept fractions).
        if (o.env_level != kLevelSilent) o.env_level &= ~0xFFFF;
        update_envelope_rates(o);
        refresh_envelope(o);
    }
    for (int ch = 0; ch < kChannels; ++ch) update_modulation(ch);
}

uint8_t Opm::read(uint32_t address) { return (address & 3) == kDataPort ? status_ : 0; }

void Opm::write(uint32_t address, uint8_t value) {
    switch (address & 3) {
    case kAddressPort: address_ = value; break;
    case kDataPort:
        sync_line();
        write_register(address_, value);
        break;
    default: break;
    }
}

void Opm::write_register(uint8_t reg, uint8_t value) {
    switch (reg) {
    case Reg::TEST: test_ = value; return;
    case Reg::KON: key_on_off(value); return;
    case Reg::NE_NFRQ:
        noise_ = value;
        noise_step_ = tables_.noise_step[value & 31];
        return;
    case Reg::CLKA1: clka_ = (clka_ & 3u) | (uint32_t(value) << 2); return;
    case Reg::CLKA2: clka_ = (clka_ & ~3u) | (value & 3u); return;
    case Reg::CLKB: clkb_ = value; return;
    case Reg::CSM_IRQ: timer_control(value); return;
    case Reg::LFRQ:
        lfrq_ = value;
        lfo_step_ = tables_.lfo_step[value];
        return;
    case Reg::PMD_AMD:
        if (value & 0x80)
            pm_depth_ = tables_.depth[value & 0x7F] + 512u;
        else
            am_depth_ = tables_.depth[value & 0x7F];
        return;
    case Reg::CT_W:
        reg_1b_ = value;
        lfo_wave_offset_ = uint32_t(value & 3) * OpmTables::kLfoWaveEntries;
        if (((value & kCt1) != 0) != ct1_) {
            ct1_ = !ct1_;
            ct1_line(ct1_);
        }
        ct2_line((value & kCt2) != 0);
        return;
    default: break;
    }
    if (reg >= Reg::DT1_MUL)
        write_operator(reg & 0x1F, uint8_t(reg & 0xE0), value);
    else if (reg >= Reg::RL_FB_CONNECT)
        write_channel(reg & 7, uint8_t(reg & 0xF8), value);
}

void Opm::key_on(OpmOperator& o) {
    if (o.key_flag) return;
    o.key_flag = 1;
    o.phase = 0;
    enter_state(o, OpmOperator::kAttack);
}

void Opm::key_off(OpmOperator& o) {
    if (!o.key_flag) return;
    o.key_flag = 0;
    if (o.env_state > OpmOperator::kRelease) enter_state(o, OpmOperator::kRelease);
}

void Opm::key_on_off(uint8_t value) {
    const int ch = value & 7;
    // Bits 3-6: M1, C1, M2, C2.
    const int slots[4] = {slot_m1(ch), slot_c1(ch), slot_m2(ch), slot_c2(ch)};
    for (int k = 0; k < 4; ++k) {
        OpmOperator& o = ops_[size_t(slots[k])];
        if (value & (0x08 << k))
            key_on(o);
        else
            key_off(o);
    }
}

void Opm::timer_control(uint8_t value) {
    timer_control_ = value;
    if (value & kResetFlagB) status_ &= uint8_t(~kStatusTimerB);
    if (value & kResetFlagA) status_ &= uint8_t(~kStatusTimerA);
    if (value & kLoadB) {
        if (!timer_b_running_) {
            timer_b_running_ = true;
            timer_b_remaining_ = tables_.timer_b_period[clkb_];
        }
    } else {
        timer_b_running_ = false;
    }
    if (value & kLoadA) {
        if (!timer_a_running_) {
            timer_a_running_ = true;
            timer_a_remaining_ = tables_.timer_a_period[clka_];
        }
    } else {
        timer_a_running_ = false;
    }
}

void Opm::write_channel(int ch, uint8_t reg, uint8_t value) {
    OpmChannel& c = channels_[size_t(ch)];
    OpmOperator* ops[4] = {&ops_[size_t(slot_m1(ch))], &ops_[size_t(slot_m2(ch))], &ops_[size_t(slot_c1(ch))],
                           &ops_[size_t(slot_c2(ch))]};
    switch (reg) {
    case Reg::RL_FB_CONNECT: {
        const uint32_t fb = (value >> 3) & 7;
        ops[0]->feedback_shift = fb ? fb + 6 : 0;
        c.left_mask = (value & 0x40) ? ~0u : 0u;
        c.right_mask = (value & 0x80) ? ~0u : 0u;
        c.connection = value & 7;
        break;
    }
    case Reg::KC: {
        const uint32_t kc = value & 0x7F;
        if (kc == c.key_code) break;
        c.key_code = kc;
        for (OpmOperator* o : ops) {
            o->key_code = kc;
            o->key_index = key_index_for(kc, c.key_fraction);
            o->detune = tables_.detune[o->dt1_row + (kc >> 2)];
            update_phase_step(*o);
            update_envelope_rates(*o);
            refresh_envelope(*o);
        }
        update_modulation(ch);
        break;
    }
    case Reg::KF: {
        const uint32_t kf = value >> 2;
        if (kf == c.key_fraction) break;
        c.key_fraction = kf;
        for (OpmOperator* o : ops) {
            o->key_index = key_index_for(c.key_code, kf);
            update_phase_step(*o);
        }
        update_modulation(ch);
        break;
    }
    case Reg::PMS_AMS:
        c.pms = (value >> 4) & 7;
        c.ams = value & 3;
        update_modulation(ch);
        break;
    default: break;
    }
}

void Opm::write_operator(int slot, uint8_t reg, uint8_t value) {
    OpmOperator& o = ops_[size_t(slot)];
    switch (reg) {
    case Reg::DT1_MUL: {
        const uint32_t row = uint32_t((value >> 4) & 7) * 32;
        const uint32_t mul = value & 15;
        const uint32_t multiplier = mul ? 2 * mul : 1;
        if (row != o.dt1_row) {
            o.dt1_row = row;
            o.multiplier = multiplier;
            o.detune = tables_.detune[row + (o.key_code >> 2)];
            update_phase_step(o);
        } else if (multiplier != o.multiplier) {
            o.multiplier = multiplier;
            update_phase_step(o);
        }
        update_modulation(slot & 7);
        break;
    }
    case Reg::TL:
        o.tl = uint32_t(value & 0x7F) * 8;
        update_modulation(slot & 7);
        break;
    case Reg::KS_AR: {
        const uint32_t shift = 5u - (value >> 6);
        const uint32_t ar = value & 31;
        const uint32_t index = ar ? 2 * ar + 32 : 0;
        if (shift != o.key_scale_shift || index != o.ar_index) {
            o.key_scale_shift = shift;
            o.ar_index = index;
            update_envelope_rates(o);
            refresh_envelope(o);
        }
        break;
    }
    case Reg::AMSEN_D1R: {
        o.am_enable = (value & 0x80) ? ~0u : 0u;
        update_modulation(slot & 7);
        const uint32_t d1r = value & 31;
        o.d1r_index = d1r ? 2 * d1r + 32 : 0;
        update_envelope_rates(o);
        refresh_envelope(o);
        break;
    }
    case Reg::DT2_D2R: {
        const uint32_t dt2 = kDt2Offset[value >> 6];
        if (dt2 != o.dt2) {
            o.dt2 = dt2;
            update_phase_step(o);
            update_modulation(slot & 7);
        }
        const uint32_t d2r = value & 31;
        o.d2r_index = d2r ? 2 * d2r + 32 : 0;
        update_envelope_rates(o);
        refresh_envelope(o);
        break;
    }
    case Reg::D1L_RR:
        o.sustain_level = tables_.sustain_level[value >> 4];
        o.rr_index = 4 * uint32_t(value & 15) + 34;
        update_envelope_rates(o);
        refresh_envelope(o);
        break;
    default: break;
    }
}

void Opm::update_phase_step(OpmOperator& o) {
    const uint32_t index = std::min<uint32_t>(o.key_index + o.dt2, OpmTables::kFrequencyEntries - 1);
    o.phase_step = ((tables_.frequency[index] + uint32_t(o.detune)) * o.multiplier) >> 1;
}

void Opm::update_envelope_rates(OpmOperator& o) {
    // The key scale: the top bits of the octave and note, KC >> (5 - KS).
    const uint32_t key_scale = o.key_code >> o.key_scale_shift;
    o.attack_rate = effective_rate(o.ar_index, key_scale);
    o.decay_rate = effective_rate(o.d1r_index, key_scale);
    o.sustain_rate = effective_rate(o.d2r_index, key_scale);
    o.release_rate = effective_rate(o.rr_index, key_scale);
}

// ---- timers ----

void Opm::run_timers(uint32_t t) {
    if (timer_a_running_) {
        timer_a_remaining_ -= t;
        if (timer_a_remaining_ <= 0) {
            timer_a_remaining_ += tables_.timer_a_period[clka_];
            if (timer_control_ & kIrqEnableA) {
                const uint8_t before = status_;
                status_ |= kStatusTimerA;
                if (!before) irq_line();
            }
            if (timer_control_ & kCsm) csm_state_ = 2;
        }
    }
    if (timer_b_running_) {
        timer_b_remaining_ -= t;
        if (timer_b_remaining_ <= 0) {
            timer_b_remaining_ += tables_.timer_b_period[clkb_];
            if (timer_control_ & kIrqEnableB) {
                const uint8_t before = status_;
                status_ |= kStatusTimerB;
                if (!before) irq_line();
            }
        }
    }
}

// ---- volume ----

void Opm::set_volume(int32_t volume) {
    if (volume > 16) volume = 16;
    divisor_ = volume <= 0 ? 65536.0 : std::pow(1.189207115, 16 - volume);
}

// ---- synthesis ----

namespace {

// Where M1, C1 and M2 send their outputs, by connection: 0 C1 input, 1 M2 input,
// 2 C2 input, 3 the channel output; M1 in connection 5 feeds all three inputs.
constexpr int kToC1 = 0, kToM2 = 1, kToC2 = 2, kToOut = 3, kToAll = -1;
constexpr int kM1Target[8] = {kToC1, kToM2, kToC2, kToC1, kToC1, kToAll, kToC1, kToOut};
constexpr int kC1Target[8] = {kToM2, kToM2, kToM2, kToC2, kToOut, kToOut, kToOut, kToOut};
constexpr int kM2Target[8] = {kToC2, kToC2, kToC2, kToC2, kToC2, kToOut, kToOut, kToOut};

}  // namespace

// A state's rate, and what ends it at once: an attack at an instant rate or at
// full level already, a decay at or past its sustain level.
void Opm::enter_state(OpmOperator& o, uint32_t state) {
    switch (state) {
    case OpmOperator::kAttack:
        if (o.attack_rate < kInstantAttackRate && (o.env_level >> 16) > 0) {
            o.env_state = OpmOperator::kAttack;
            o.env_rate = o.attack_rate;
            return;
        }
        o.env_level = 0;
        [[fallthrough]];
    case OpmOperator::kDecay:
        o.env_limit = int32_t(o.sustain_level >> 16);
        if ((o.env_level >> 16) < o.env_limit) {
            o.env_state = OpmOperator::kDecay;
            o.env_rate = o.decay_rate;
            return;
        }
        [[fallthrough]];
    case OpmOperator::kSustain:
        o.env_state = OpmOperator::kSustain;
        o.env_rate = o.sustain_rate;
        return;
    case OpmOperator::kRelease:
        o.env_state = OpmOperator::kRelease;
        o.env_rate = o.release_rate;
        return;
    default:
        o.env_state = OpmOperator::kOff;
        o.env_rate = 0;
        return;
    }
}

// One step of `increment` units. An attack moves the level towards 0 by
// (level + 1) x increment / 16 (rounded up), so its curve is exponential; the
// other states add the increment, and a sustain or release that reaches the
// largest level ends there, silent.
void Opm::envelope_step(OpmOperator& o, int32_t increment) {
    int32_t level = o.env_level >> 16;
    if (o.env_state == OpmOperator::kAttack) {
        level += (~level * increment) >> 4;
        if (level > 0) {
            o.env_level = level << 16;
        } else {
            o.env_level = 0;
            enter_state(o, OpmOperator::kDecay);
        }
        return;
    }
    level += increment;
    if (o.env_state == OpmOperator::kDecay) {
        o.env_level = level << 16;
        if (level >= o.env_limit) enter_state(o, OpmOperator::kSustain);
    } else if (level < kLevelMax) {
        o.env_level = level << 16;
    } else {
        o.env_level = kLevelSilent;
        enter_state(o, OpmOperator::kOff);
    }
}

// The envelope clock's tick `tick` for one operator. A rate below 48 looks only at
// ticks whose low `shift` bits are clear, that is with at least 11 - R / 4
// trailing zeros: the rates below `slowest` have nothing to do on this tick.
inline bool Opm::tick_envelope(OpmOperator& o, uint32_t tick, uint32_t slowest) {
    if (o.env_rate < slowest) return false;
    const EnvelopeRow& row = kEnvelopeRows[o.env_rate];
    const int32_t increment = row.increments[(tick >> row.shift) & 7];
    if (!increment) return false;
    envelope_step(o, increment);
    return true;
}

inline uint32_t Opm::slowest_rate_on(uint32_t tick) {
    const int zeros = std::countr_zero(tick);
    return zeros >= 11 ? 0 : 44 - 4 * uint32_t(zeros);
}

inline uint32_t Opm::envelope_ticks_due() {
    const uint64_t f = uint64_t(envelope_fraction_) + tables_.envelope_clock_step;
    envelope_fraction_ = uint32_t(f);
    return uint32_t(f >> 32);
}

void Opm::advance_envelopes() {
    for (uint32_t ticks = envelope_ticks_due(); ticks; --ticks) {
        const uint32_t tick = ++envelope_counter_;
        const uint32_t slowest = slowest_rate_on(tick);
        for (OpmOperator& o : ops_) tick_envelope(o, tick, slowest);
    }
}

// The modulation values as a channel's sensitivity scales them: AMS 1-3 doubles
// the depth twice; PMS 1-5 halves the range five times down from 6, and 6 and 7
// double it.
int32_t Opm::am_for_ams(int32_t am, uint32_t ams) { return ams ? am << (ams - 1) : 0; }

int32_t Opm::pm_for_pms(int32_t pm, uint32_t pms) {
    if (pms == 0) return 0;
    if (pms < 6) return pm >> (6 - pms);
    return pm * (pms == 6 ? 2 : 4);
}

void Opm::set_lfo_values(int32_t am, int32_t pm) {
    am_value_ = am;
    pm_value_ = pm;
    for (uint32_t ams = 0; ams < am_by_ams_.size(); ++ams) am_by_ams_[ams] = am_for_ams(am, ams);
    for (uint32_t pms = 0; pms < pm_by_pms_.size(); ++pms) pm_by_pms_[pms] = pm_for_pms(pm, pms);
}

// The channel's operators under the LFO as it stands: TL plus the amplitude
// modulation, and the pitch modulation's extra phase per sample.
void Opm::update_modulation(int ch) {
    update_amplitude_modulation(ch);
    update_pitch_modulation(ch);
}

void Opm::update_amplitude_modulation(int ch) { set_amplitude_modulation(ch, am_by_ams_[channels_[size_t(ch)].ams]); }

void Opm::update_pitch_modulation(int ch) { set_pitch_modulation(ch, pm_by_pms_[channels_[size_t(ch)].pms]); }

void Opm::set_amplitude_modulation(int ch, int32_t am) {
    for (int slot : {slot_m1(ch), slot_m2(ch), slot_c1(ch), slot_c2(ch)}) {
        OpmOperator& o = ops_[size_t(slot)];
        o.att_base = int32_t(o.tl) + (am & int32_t(o.am_enable));
    }
}

void Opm::set_pitch_modulation(int ch, int32_t offset) {
    OpmChannel& c = channels_[size_t(ch)];
    c.pm_offset = offset;
    for (int slot : {slot_m1(ch), slot_m2(ch), slot_c1(ch), slot_c2(ch)}) {
        OpmOperator& o = ops_[size_t(slot)];
        if (!offset) {
            o.pm_delta = 0;
            continue;
        }
        const int64_t index =
            std::clamp<int64_t>(int64_t(o.key_index) + offset + o.dt2, 0, OpmTables::kFrequencyEntries - 1);
        const uint32_t step = ((tables_.frequency[size_t(index)] + uint32_t(o.detune)) * o.multiplier) >> 1;
        o.pm_delta = step - o.phase_step;
    }
}

// The LFO moves on by one sample: the modulation values for the next one. Returns
// which of them changed (kAmChanged, kPmChanged); the channels are not told.
uint32_t Opm::step_lfo() {
    const bool held = (test_ & kTestLfoReset) != 0;
    uint32_t k = 0;
    if (held)
        lfo_phase_ = 0;
    else
        k = lfo_phase_ >> kLfoStepShift;
    // On each new step the noise waveform samples the noise generator.
    if (k != lfo_position_) [[unlikely]] {
        lfo_position_ = k;
        lfo_noise_ = uint8_t(noise_shift_ >> kNoiseNewestByteShift);
    }
    const uint32_t entry = lfo_wave_offset_ == kNoiseWaveOffset ? lfo_noise_ : k;
    const uint16_t* const wave = tables_.lfo_wave.data() + lfo_wave_offset_ + 2 * entry;
    const uint32_t am_index = wave[0] + am_depth_;
    const uint32_t pm_index = wave[1] + pm_depth_;
    // The values move only when the LFO reaches a new step or a depth changes.
    const uint32_t indices = am_index << 16 | pm_index;
    uint32_t changes = 0;
    if (indices != lfo_indices_) [[unlikely]] {
        lfo_indices_ = indices;
        const int32_t am = am_index < OpmTables::kAmplitudeEntries ? tables_.amplitude[am_index] : 0;
        const int32_t pm = pm_index < OpmTables::kAmplitudeEntries ? tables_.amplitude[pm_index] : 0;
        changes = (am != am_value_ ? kAmChanged : 0) | (pm != pm_value_ ? kPmChanged : 0);
        if (changes) set_lfo_values(am, pm);
    }
    if (!held) lfo_phase_ += lfo_step_;
    return changes;
}

// The noise generator moves on by one sample.
void Opm::step_noise() {
    noise_accumulator_ += noise_step_;
    for (uint32_t shifts = noise_accumulator_ >> 16; shifts; --shifts) {
        const uint32_t bit = ~(noise_shift_ ^ (noise_shift_ >> 3)) & 1;
        noise_shift_ = (noise_shift_ >> 1) | (bit << 16);
    }
    noise_accumulator_ &= 0xFFFF;
    noise_sign_ = (noise_shift_ & 0x10000) ? 0 : -1;
}

// A channel under an LFO change, as the chip applies it to every channel: the
// amplitude modulation where AMS is set, the pitch where its offset moved.
void Opm::apply_lfo_change(int ch, uint32_t changes, int32_t am, int32_t pm) {
    const OpmChannel& c = channels_[size_t(ch)];
    if ((changes & kAmChanged) && c.ams) set_amplitude_modulation(ch, am_for_ams(am, c.ams));
    if (changes & kPmChanged) {
        const int32_t offset = pm_for_pms(pm, c.pms);
        if (offset != c.pm_offset) set_pitch_modulation(ch, offset);
    }
}

// The chip-wide part of the chunk's m samples, noted for the channels: the noise's
// sign during each sample, and what comes after it: an LFO change (when a sounding
// channel listens to the LFO), and (when the operators advance) the envelope
// clock's ticks that can step an operator whose rate is at most `fastest`. The
// sums start at 0.
template <bool Advance>
void Opm::plan_chunk(uint32_t m, uint32_t fastest, bool lfo_heard) {
    Chunk& k = chunk_;
    k.lfo_changes = 0;
    SyncPoint* point = k.points.data();
    for (uint32_t i = 0; i < m; ++i) {
        for (auto& sum : k.sums) sum[i] = 0;
        k.noise_sign[i] = noise_sign_;
        SyncPoint p{i, step_lfo(), am_value_, pm_value_, 0, 0, kNoRate};
        k.lfo_changes |= p.changes;
        if (!lfo_heard) p.changes = 0;
        step_noise();
        if constexpr (Advance) {
            if (const uint32_t ticks = envelope_ticks_due()) {
                p.first_tick = envelope_counter_ + 1;
                p.ticks = ticks;
                for (uint32_t t = 0; t < ticks; ++t) p.slowest = std::min(p.slowest, slowest_rate_on(p.first_tick + t));
                envelope_counter_ += ticks;
            }
        }
        if (p.changes || p.slowest <= fastest) *point++ = p;
    }
    *point = SyncPoint{m, 0, 0, 0, 0, 0, kNoRate};
}

// One channel through the chunk: M1, C1, M2, C2 in that order each sample, through
// the connection, into the sum of the sides it sounds on; after a sample, the LFO
// change and the envelope ticks noted for it. The operators' phases, steps, pitch
// deltas and attenuations stay in locals between those points.
template <int Connection, bool Noise, bool Advance>
void Opm::render_channel(int ch, uint32_t m) {
    const OpmChannel& c = channels_[size_t(ch)];
    OpmOperator& o1 = ops_[size_t(slot_m1(ch))];
    OpmOperator& o2 = ops_[size_t(slot_c1(ch))];
    OpmOperator& o3 = ops_[size_t(slot_m2(ch))];
    OpmOperator& o4 = ops_[size_t(slot_c2(ch))];
    const int16_t* const amplitude = tables_.amplitude.data();
    const uint16_t* const log_sine = tables_.log_sine.data();
    // An operator's state while the chunk runs, each a local of its own so that
    // the compiler can keep them in registers: the phase the next sample is taken
    // at (the pitch modulation's delta included), what the phase moves by in a
    // sample, and the amplitude table from the operator's attenuation on (silent
    // from the threshold on, where the padded table reads 0).
    struct Lane {
        uint32_t position, delta, increment;
        const int16_t* amplitude;
        Lane(const OpmOperator& o, const int16_t* table)
            : position(o.phase + o.pm_delta),
              delta(o.pm_delta),
              increment(Advance ? o.phase_step + o.pm_delta : o.pm_delta),
              amplitude(table + attenuation(o)) {}
        static uint32_t attenuation(const OpmOperator& o) {
            return uint32_t(std::min((o.env_level >> 16) + o.att_base, kSilence)) * 8;
        }
        // A new pitch delta from the next sample on.
        void set_delta(const OpmOperator& o) {
            position += o.pm_delta - delta;
            increment += o.pm_delta - delta;
            delta = o.pm_delta;
        }
        // The phase as the operator keeps it: where the last sample was taken plus
        // the phase step.
        uint32_t phase() const { return position - delta; }
    };
    Lane l1(o1, amplitude), l2(o2, amplitude), l3(o3, amplitude), l4(o4, amplitude);
    const auto max_rate = [&] {
        return std::max(std::max(o1.env_rate, o2.env_rate), std::max(o3.env_rate, o4.env_rate));
    };
    uint32_t fastest = max_rate();
    // Channel 7's noise: C2's level.
    const auto noise_level = [&] {
        const int32_t a = (o4.env_level >> 16) + o4.att_base;
        return a < 1023 ? (1023 - a) * 2 : 0;
    };
    int32_t noise = Noise ? noise_level() : 0;
    // One operator's output at its position, with the modulation (in sine-table
    // steps) added; then the position moves on.
    const auto value = [log_sine](Lane& l, int32_t modulation) {
        const uint32_t q = l.position;
        l.position = q + l.increment;
        return int32_t(l.amplitude[log_sine[((q >> 16) + uint32_t(modulation)) & 1023]]);
    };

    int32_t out1 = o1.output, previous = o1.previous_output;
    // The feedback sum scaled up by the feedback shift and down by 16 bits is one
    // arithmetic shift down: the sum of two outputs has 15 bits, shifted up by at
    // most 13 it never overflows.
    const uint32_t feedback = 16 - o1.feedback_shift;
    // Whether the LFO's changes move anything here.
    const bool lfo_heard = c.ams || c.pms;
    Chunk& k = chunk_;
    int32_t* const sum =
        k.sums[c.left_mask ? (c.right_mask ? kBothSides : kLeftOnly) : (c.right_mask ? kRightOnly : kNoSide)].data();
    const SyncPoint* point = k.points.data();
    uint32_t next = point->after;
    for (uint32_t i = 0; i < m; ++i) {
        int32_t to_c1 = 0, to_m2 = 0, to_c2 = 0, to_out = 0;
        const auto deliver = [&](int target, int32_t v) {
            switch (target) {
            case kToC1: to_c1 += v; break;
            case kToM2: to_m2 += v; break;
            case kToC2: to_c2 += v; break;
            default: to_out += v; break;
            }
        };
        // M1 feeds back the sum of its last two outputs (added to the phase
        // unshifted when FB is 0); the others get its output of the sample before.
        const int32_t s = out1 + previous;
        previous = out1;
        if constexpr (kM1Target[Connection] == kToAll) {
            to_c1 = to_m2 = to_c2 = out1;
        } else {
            deliver(kM1Target[Connection], out1);
        }
        out1 = value(l1, s >> feedback);
        deliver(kC1Target[Connection], value(l2, to_c1 >> 1));
        deliver(kM2Target[Connection], value(l3, to_m2 >> 1));
        if constexpr (Noise) {
            // Channel 7's C2 plays the noise: its level, with the sign of the noise.
            l4.position += l4.increment;
            const int32_t sign = k.noise_sign[i];
            to_out += (noise ^ sign) - sign;
        } else {
            to_out += value(l4, to_c2 >> 1);
        }
        sum[i] += to_out;
        if (i == next) [[unlikely]] {
            const SyncPoint& p = *point++;
            next = point->after;
            bool attenuation = false;
            if (p.changes && lfo_heard) {
                apply_lfo_change(ch, p.changes, p.am, p.pm);
                l1.set_delta(o1);
                l2.set_delta(o2);
                l3.set_delta(o3);
                l4.set_delta(o4);
                attenuation = (p.changes & kAmChanged) && c.ams;
            }
            // The ticks step no operator when all their rates are below the slowest.
            if (fastest >= p.slowest) {
                bool stepped = false;
                for (uint32_t tick = p.first_tick; tick != p.first_tick + p.ticks; ++tick) {
                    const uint32_t slowest = slowest_rate_on(tick);
                    stepped |= tick_envelope(o1, tick, slowest);
                    stepped |= tick_envelope(o2, tick, slowest);
                    stepped |= tick_envelope(o3, tick, slowest);
                    stepped |= tick_envelope(o4, tick, slowest);
                }
                if (stepped) {
                    fastest = max_rate();
                    attenuation = true;
                }
            }
            if (attenuation) {
                l1.amplitude = amplitude + Lane::attenuation(o1);
                l2.amplitude = amplitude + Lane::attenuation(o2);
                l3.amplitude = amplitude + Lane::attenuation(o3);
                l4.amplitude = amplitude + Lane::attenuation(o4);
                if constexpr (Noise) noise = noise_level();
            }
        }
    }
    o1.phase = l1.phase();
    o2.phase = l2.phase();
    o3.phase = l3.phase();
    o4.phase = l4.phase();
    o1.output = out1;
    o1.previous_output = previous;
}

template <bool Advance>
void Opm::render(StereoFrame* out, uint32_t n) {
    // The channels that sound: one whose operators are all off, with no feedback
    // left, stays silent until a register write or a CSM key-on, neither of which
    // comes inside this call. Its phases stand still: an operator leaves the off
    // state only through a key-on, which starts it again from phase 0.
    uint8_t sounding[kChannels];
    int count = 0;
    for (int ch = 0; ch < kChannels; ++ch) {
        const OpmOperator& m1 = ops_[size_t(slot_m1(ch))];
        const uint32_t states = m1.env_state | ops_[size_t(slot_c1(ch))].env_state |
                                ops_[size_t(slot_m2(ch))].env_state | ops_[size_t(slot_c2(ch))].env_state;
        if (states == OpmOperator::kOff && m1.output == 0 && m1.previous_output == 0) continue;
        sounding[count++] = uint8_t(ch);
    }
    // What the chunks' notes need to hold: the envelope ticks that can step one of
    // the sounding operators, as fast as their rates can become without a key-on
    // or key-off (which no call has inside), and the LFO when one listens.
    uint32_t fastest = 0;
    bool lfo_heard = false;
    for (int j = 0; j < count; ++j) {
        const OpmChannel& c = channels_[sounding[j]];
        lfo_heard |= c.ams || c.pms;
        for (int slot = sounding[j]; slot < kOperators; slot += kChannels) {
            const OpmOperator& o = ops_[size_t(slot)];
            fastest = std::max(fastest,
                               std::max(std::max(o.env_rate, o.decay_rate), std::max(o.sustain_rate, o.release_rate)));
        }
    }

    const double divisor = divisor_;
    while (n) {
        const uint32_t m = std::min(n, kChunkFrames);
        plan_chunk<Advance>(m, fastest, lfo_heard);
        for (int j = 0; j < count; ++j) {
            const int ch = sounding[j];
            const bool noise = ch == kNoiseChannel && (noise_ & kNoiseEnable);
            switch (channels_[size_t(ch)].connection | (noise ? 8 : 0)) {
            case 0: render_channel<0, false, Advance>(ch, m); break;
            case 1: render_channel<1, false, Advance>(ch, m); break;
            case 2: render_channel<2, false, Advance>(ch, m); break;
            case 3: render_channel<3, false, Advance>(ch, m); break;
            case 4: render_channel<4, false, Advance>(ch, m); break;
            case 5: render_channel<5, false, Advance>(ch, m); break;
            case 6: render_channel<6, false, Advance>(ch, m); break;
            case 7: render_channel<7, false, Advance>(ch, m); break;
            case 8: render_channel<0, true, Advance>(ch, m); break;
            case 9: render_channel<1, true, Advance>(ch, m); break;
            case 10: render_channel<2, true, Advance>(ch, m); break;
            case 11: render_channel<3, true, Advance>(ch, m); break;
            case 12: render_channel<4, true, Advance>(ch, m); break;
            case 13: render_channel<5, true, Advance>(ch, m); break;
            case 14: render_channel<6, true, Advance>(ch, m); break;
            default: render_channel<7, true, Advance>(ch, m); break;
            }
        }
        // The silent channels follow the LFO too: where it ended up is all that
        // counts for them.
        if (const uint32_t changes = chunk_.lfo_changes) {
            for (int ch = 0, j = 0; ch < kChannels; ++ch) {
                if (j < count && sounding[j] == ch) {
                    ++j;
                    continue;
                }
                apply_lfo_change(ch, changes, am_value_, pm_value_);
            }
        }
        for (uint32_t i = 0; i < m; ++i) {
            const int32_t both = chunk_.sums[kBothSides][i];
            const int32_t left = std::clamp(both + chunk_.sums[kLeftOnly][i], -32768, 32767);
            const int32_t right = std::clamp(both + chunk_.sums[kRightOnly][i], -32768, 32767);
            if (divisor == 1.0) {
                out[i].left = int16_t(left);
                out[i].right = int16_t(right);
            } else {
                out[i].left = int16_t(double(left) / divisor);
                out[i].right = int16_t(double(right) / divisor);
            }
        }
        out += m;
        n -= m;
    }
}

void Opm::csm_step() {
    if (csm_state_ == 2) {
        // Timer A's overflow keys on every operator that is not held by a key-on...
        for (OpmOperator& o : ops_) {
            if (o.key_flag) continue;
            o.phase = 0;
            enter_state(o, OpmOperator::kAttack);
        }
        csm_state_ = 1;
    } else if (csm_state_ == 1) {
        // ... and releases them one sample later.
        for (OpmOperator& o : ops_) {
            if (o.key_flag || o.env_state <= OpmOperator::kRelease) continue;
            enter_state(o, OpmOperator::kRelease);
        }
        csm_state_ = 0;
    }
}

void Opm::generate(StereoFrame* out, uint32_t n) {
    // A CSM key-on or release lands between a sample's output and the operators'
    // advance, so those samples are made one by one.
    while (n && csm_state_) {
        render<false>(out, 1);
        csm_step();
        for (OpmOperator& o : ops_) o.phase += o.phase_step;
        advance_envelopes();
        ++out;
        --n;
    }
    if (n) render<true>(out, n);
}

}  // namespace mivoda
