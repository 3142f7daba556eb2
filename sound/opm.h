// YM2151 OPM FM synthesizer (E90000): eight channels of four operators, the LFO,
// the noise generator on channel 7, timers A and B with their interrupt through the
// MFP, and the CT1/CT2 control outputs (ADPCM clock select, floppy force-ready).
//
// The synthesizer runs at the host output rate and works in a logarithmic
// attenuation domain: an operator looks up a log-sine value, adds its envelope
// attenuation and converts the sum to a signed linear amplitude through one table.
// Every table is computed from the chip clock and the output rate at reset; per
// sample only integer look-ups, shifts and additions remain.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/line.h"
#include "core/serializer.h"
#include "sound/stereo_frame.h"

namespace mivoda {

// Every table the synthesizer reads, built at reset from the clock and the output
// rate. Attenuations are in 1/256 octave (L); the amplitude table is indexed by
// 2L + sign.
struct OpmTables {
    static constexpr int kAmplitudeEntries = 6656;  // 13 octaves x 2 signs x 256
    // Zeros follow the real entries, so that the loudest log-sine value plus the
    // silence threshold never reads past the end and needs no range check.
    static constexpr int kAmplitudePadding = 4352;
    static constexpr int kLogSineEntries = 1024;
    static constexpr int kLfoSteps = 512;
    static constexpr int kLfoWaveEntries = 2 * kLfoSteps;  // (AM, PM) pairs
    static constexpr int kNoiseWaveform = 3;               // W 3: entries by the noise byte, not by step
    static constexpr int kOctaveSteps = 768;               // key index steps an octave: 1/64 semitone
    static constexpr int kFrequencyBlocks = 11;
    static constexpr int kFrequencyEntries = kFrequencyBlocks * kOctaveSteps;

    std::array<int16_t, kAmplitudeEntries + kAmplitudePadding> amplitude{};
    std::array<uint16_t, kLogSineEntries> log_sine{};
    std::array<uint16_t, 4 * kLfoWaveEntries> lfo_wave{};  // waveform W at W x 1024
    std::array<uint16_t, 128> depth{};
    std::array<uint32_t, 16> sustain_level{};             // 16.16 envelope units
    std::array<uint32_t, kFrequencyEntries> frequency{};  // phase per sample, x 2^26 per period
    std::array<int32_t, 8 * 32> detune{};                 // row DT1, column KC >> 2
    std::array<uint32_t, 256> lfo_step{};                 // indexed by LFRQ
    std::array<uint32_t, 1024> timer_a_period{};          // 100 ns units, by CLKA
    std::array<uint32_t, 256> timer_b_period{};           // 100 ns units, by CLKB
    std::array<uint32_t, 32> noise_step{};                // 16-bit fractions of a shift, by NFRQ
    uint64_t envelope_clock_step = 0;                     // envelope clock ticks per sample, x 2^32

    void build(uint32_t clock, uint32_t output_rate);
};

// One operator (slot = register address & 0x1F; channel ch has M1 = ch, M2 = ch + 8,
// C1 = ch + 16, C2 = ch + 24).
struct OpmOperator {
    enum EnvelopeState : uint32_t { kOff = 0, kRelease = 1, kSustain = 2, kDecay = 3, kAttack = 4 };

    // What the sample loop touches, together.
    uint32_t phase = 0;       // bits 16-25 index the sine table
    uint32_t phase_step = 0;  // ((frequency[key index + DT2] + detune) x multiplier) >> 1
    uint32_t pm_delta = 0;    // the pitch modulation's extra phase per sample (step' - phase step)
    // Attenuation in 1/64 octave, 16.16: the integer part is the chip's 10-bit
    // envelope level (the envelope moves it by whole units), 0 loudest,
    // 0x3FFFFFF silent (new records).
    int32_t env_level = 0x3FFFFFF;
    int32_t att_base = 0;                     // TL plus the amplitude modulation as it stands
    uint32_t tl = 0;                          // total level x 8 (1/64 octave units)
    uint32_t am_enable = 0;                   // all ones when AMS-EN is set
    int32_t output = 0, previous_output = 0;  // M1: its last two outputs
    uint32_t feedback_shift = 0;              // M1: FB + 6, or 0 when FB is 0
    uint32_t env_state = kOff;
    // What the envelope clock reads: the effective rate (0-63) of the current
    // state, and in a decay the level (whole units) at which it turns to sustain.
    uint32_t env_rate = 0;
    int32_t env_limit = 0;

    int32_t detune = 0;
    uint32_t multiplier = 0;  // 2 x MUL, or 1 when MUL is 0
    uint32_t dt1_row = 0;     // DT1 x 32
    uint32_t dt2 = 0;         // key index offset
    uint32_t key_code = 0;
    // ((KC - (KC >> 2) + 12) << 6) | KF, so that of KC 0 / KF 0 when the record is
    // new, as the registers are then.
    uint32_t key_index = 12 << 6;
    // The effective rates (0-63) of attack, decay, sustain and release: the
    // register's rate with the key scale added.
    uint32_t attack_rate = 0, decay_rate = 0, sustain_rate = 0, release_rate = 0;
    uint32_t sustain_level = 0;
    uint32_t key_flag = 0;
    uint32_t key_scale_shift = 5;  // 5 - KS
    // The registers' rates as 32 + 2 x AR, D1R, D2R (0 when the register is 0) and
    // 34 + 4 x RR, before the key scale.
    uint32_t ar_index = 0, d1r_index = 0, d2r_index = 0, rr_index = 0;

    // Save state: what the registers set and where the operator is; the phase
    // step, effective rates, detune, modulated attenuation and pitch delta depend
    // on the output rate's tables or the registers and are worked out again
    // (Opm::after_load).
    template <class S>
    void serialize(S& s) {
        s.io(phase);
        s.io_range(env_level, 0, 0x3FFFFFF);
        s.io(tl, 127u * 8);
        s.io(am_enable);
        s.io_range(output, -32768, 32767);
        s.io_range(previous_output, -32768, 32767);
        s.io(feedback_shift, 13u);
        s.io(env_state, uint32_t(kAttack));
        s.io(multiplier, 30u);
        s.io(dt1_row, 7u * 32);
        s.io(dt2, 608u);
        s.io(key_code, 127u);
        s.io(key_index, 0x1FFFu);
        s.io(sustain_level, 31u * 32 * 65536);
        s.io(key_flag, 1u);
        s.io(key_scale_shift, 5u);
        s.io(ar_index, 127u);
        s.io(d1r_index, 127u);
        s.io(d2r_index, 127u);
        s.io(rr_index, 127u);
    }
};

struct OpmChannel {
    uint8_t connection = 0;  // algorithm 0-7
    uint8_t pms = 0, ams = 0;
    uint32_t left_mask = 0, right_mask = 0;
    uint32_t key_code = 0;      // KC, 7 bits
    uint32_t key_fraction = 0;  // KF, 6 bits
    int32_t pm_offset = 0;      // the key index offset the operators' pm_delta are for

    template <class S>
    void serialize(S& s) {
        s.io(connection, uint8_t(7));
        s.io(pms, uint8_t(7));
        s.io(ams, uint8_t(3));
        s.io(left_mask);
        s.io(right_mask);
        s.io(key_code, 127u);
        s.io(key_fraction, 63u);
    }
};

class Opm {
public:
    static constexpr uint32_t kClock = 4000000;
    static constexpr int kChannels = 8;
    static constexpr int kOperators = 32;
    static constexpr int kNoiseChannel = 7;
    // A channel's operators among the 32 slots, in the order the chip numbers them.
    static int slot_m1(int ch) { return ch; }
    static int slot_m2(int ch) { return ch + 8; }
    static int slot_c1(int ch) { return ch + 16; }
    static int slot_c2(int ch) { return ch + 24; }
    // DT2 0-3 as key index offsets (1/64 semitone): 0, +600, +781 and +950 cents.
    static constexpr std::array<uint32_t, 4> kDt2Offset{0, 384, 500, 608};

    // Bus addresses (low two bits; the page mirrors them).
    static constexpr uint32_t kAddressPort = 0x01;  // E90001: register number
    static constexpr uint32_t kDataPort = 0x03;     // E90003: data write, status read

    // Register numbers as in the data sheet.
    struct Reg {
        enum : uint8_t {
            TEST = 0x01,
            KON = 0x08,
            NE_NFRQ = 0x0F,
            CLKA1 = 0x10,
            CLKA2 = 0x11,
            CLKB = 0x12,
            CSM_IRQ = 0x14,  // CSM, F-RESET, IRQEN, LOAD
            LFRQ = 0x18,
            PMD_AMD = 0x19,
            CT_W = 0x1B,
            RL_FB_CONNECT = 0x20,
            KC = 0x28,
            KF = 0x30,
            PMS_AMS = 0x38,
            DT1_MUL = 0x40,
            TL = 0x60,
            KS_AR = 0x80,
            AMSEN_D1R = 0xA0,
            DT2_D2R = 0xC0,
            D1L_RR = 0xE0,
        };
    };
    // Bits of register 14.
    static constexpr uint8_t kLoadA = 0x01, kLoadB = 0x02, kIrqEnableA = 0x04, kIrqEnableB = 0x08, kResetFlagA = 0x10,
                             kResetFlagB = 0x20, kCsm = 0x80;
    // Status bits.
    static constexpr uint8_t kStatusTimerA = 0x01, kStatusTimerB = 0x02;
    // Bits of register 1B.
    static constexpr uint8_t kCt1 = 0x80, kCt2 = 0x40;
    // Register 01: holds the LFO at its first step.
    static constexpr uint8_t kTestLfoReset = 0x02;
    static constexpr uint8_t kNoiseEnable = 0x80;

    // Envelope levels (16.16 in 1/64 octave units): silent, and the largest whole
    // level, at which a sustain or release ends.
    static constexpr int32_t kLevelSilent = 0x3FFFFFF;
    static constexpr int32_t kLevelMax = 1023;
    // Attack rates from this one on reach full level at once.
    static constexpr uint32_t kInstantAttackRate = 62;
    static constexpr int32_t kSilence = 832;  // attenuation (1/64 octave) that is inaudible

    Opm();

    // The chip's output pins, wired by the machine.
    OutputLine<> irq_line;      // IRQ: a timer flag set while none was set
    OutputLine<bool> ct1_line;  // CT1 (register 1B bit 7), whenever it changes
    OutputLine<bool> ct2_line;  // CT2 (register 1B bit 6), on every write of register 1B
    // Before a data byte reaches a register: the mixer makes the frames of the time
    // up to the write with the sound as it was.
    OutputLine<> sync_line;

    // The machine reset: builds every table for `clock` and `output_rate` (frames per
    // second, 100 when there is no sound), stops both timers, then resets the chip.
    void initialise(uint32_t clock, uint32_t output_rate);
    // The chip's own reset: operators silent, LFO, noise, timers and status cleared,
    // then register 1B and registers 20-FF written with 0.
    void reset();
    // The machine reset: the chip at its clock, producing at the output rate.
    void reset(uint32_t output_rate) { initialise(kClock, output_rate); }

    // Page handlers for E90000-E91FFF.
    uint8_t read(uint32_t address);
    void write(uint32_t address, uint8_t value);
    // A data byte for register `reg`, as a write to the data port does.
    void write_register(uint8_t reg, uint8_t value);

    // The timer status: bit 0 timer A, bit 1 timer B (the busy bit always reads 0).
    uint8_t status() const { return status_; }

    // The CT1 and CT2 outputs as they stand (on the board CT1 selects the ADPCM's
    // 8 MHz or 4 MHz clock, CT2 forces the floppy drives ready).
    bool ct1() const { return ct1_; }
    bool ct2() const { return (reg_1b_ & kCt2) != 0; }

    // Advances the two timers by t (100 ns units), once per scanline.
    void timer_tick(uint32_t t) {
        if (timer_a_running_ || timer_b_running_) run_timers(t);
    }
    // The scanline's time: the timers (the mixer makes the sound).
    void tick(uint32_t t) { timer_tick(t); }

    // Produces n output frames at `out`, storing them (the first generator).
    void generate(StereoFrame* out, uint32_t n);

    // OPM_Volume (0-16; larger values count as 16, 0 silences).
    void set_volume(int32_t volume);
    double volume_divisor() const { return divisor_; }

    const OpmTables& tables() const { return tables_; }
    const OpmOperator& op(int slot) const { return ops_[slot & 31]; }
    const OpmChannel& channel(int ch) const { return channels_[size_t(ch & 7)]; }
    uint8_t csm_state() const { return csm_state_; }
    uint32_t noise_register() const { return noise_shift_; }
    uint32_t output_rate() const { return rate_; }

    // Save state: the operators, the channels, the LFO, noise, CSM and timers, and the
    // register values the rest comes from. The tables follow this run's clock and
    // output rate and are never stored; after_load derives from them again what
    // depends on them, so a state loads at any output rate.
    static constexpr int64_t kStateTimerLimit = int64_t(1) << 40;
    template <class S>
    void serialize(S& s) {
        s.io(ops_);
        s.io(channels_);
        s.io(address_);
        s.io(test_);
        s.io(lfo_phase_);
        s.io(lfrq_, kLfrqNone);
        s.io(am_depth_);
        s.io(pm_depth_);
        s.io_range(am_value_, -32768, 32767);
        s.io_range(pm_value_, -32768, 32767);
        s.io(lfo_indices_);
        s.io(noise_);
        s.io(noise_shift_);
        s.io(noise_accumulator_, 0xFFFFu);
        s.io(csm_state_, uint8_t(2));
        s.io(timer_control_);
        s.io(status_);
        s.io(timer_a_running_);
        s.io(timer_b_running_);
        s.io_range(timer_a_remaining_, -kStateTimerLimit, kStateTimerLimit);
        s.io_range(timer_b_remaining_, -kStateTimerLimit, kStateTimerLimit);
        s.io(clka_, 1023u);
        s.io(clkb_, 255u);
        s.io(reg_1b_);
        s.io(ct1_);
        // The seed and generator of a noise waveform that repeated every LFO period.
        s.removed(uint32_t{}, Until{5});
        s.removed(uint32_t{}, Until{5});
        s.io(envelope_counter_, Since{5}, 0u);
        s.io(envelope_fraction_, Since{5}, 0u);
        s.io(lfo_noise_, Since{5}, uint8_t(0));
    }
    void after_load();

private:
    void run_timers(uint32_t t);

    void key_on_off(uint8_t value);
    void key_on(OpmOperator& o);
    void key_off(OpmOperator& o);
    void timer_control(uint8_t value);
    void write_channel(int ch, uint8_t reg, uint8_t value);
    void write_operator(int slot, uint8_t reg, uint8_t value);

    void update_phase_step(OpmOperator& o);
    static void update_envelope_rates(OpmOperator& o);
    static void enter_state(OpmOperator& o, uint32_t state);
    static void refresh_envelope(OpmOperator& o) { enter_state(o, o.env_state); }
    void update_modulation(int ch);
    void update_amplitude_modulation(int ch);
    void update_pitch_modulation(int ch);
    void set_amplitude_modulation(int ch, int32_t am);
    void set_pitch_modulation(int ch, int32_t offset);
    static int32_t am_for_ams(int32_t am, uint32_t ams);
    static int32_t pm_for_pms(int32_t pm, uint32_t pms);
    void set_lfo_values(int32_t am, int32_t pm);

    // Rendering, in chunks of up to kChunkFrames frames. First the chip-wide part
    // of each frame is worked out and noted (plan_chunk): the LFO's changes, the
    // noise and the envelope clock's ticks. Then each sounding channel runs through
    // the whole chunk alone (render_channel), its operators' state in locals,
    // taking the noted changes after the frames they follow, into the chunk's
    // sums by side. The channels are independent within a frame, so this gives the
    // frames that channel after channel in every frame gives.
    static constexpr uint32_t kChunkFrames = 128;
    static constexpr uint32_t kAmChanged = 1, kPmChanged = 2;
    static constexpr uint32_t kNoRate = 64;  // above every effective rate
    enum Sides { kBothSides, kLeftOnly, kRightOnly, kNoSide };
    // What comes after a frame of the chunk that all channels take up.
    struct SyncPoint {
        uint32_t after;              // the frame it follows (the chunk's length: none left)
        uint32_t changes;            // the LFO's: kAmChanged, kPmChanged, or 0
        int32_t am, pm;              // its values from then on
        uint32_t first_tick, ticks;  // the envelope clock's ticks, or none
        uint32_t slowest;            // the lowest rate that steps on one of them
    };
    struct Chunk {
        // The channel sums by where the channels sound: on both sides, on the left
        // only, on the right only; the silent ones go to the last.
        std::array<std::array<int32_t, kChunkFrames>, 4> sums;
        std::array<int32_t, kChunkFrames> noise_sign;  // during each frame
        std::array<SyncPoint, kChunkFrames + 1> points;
        uint32_t lfo_changes = 0;  // kAmChanged, kPmChanged: what the chunk changed
    };
    template <bool Advance>
    void render(StereoFrame* out, uint32_t n);
    template <bool Advance>
    void plan_chunk(uint32_t m, uint32_t fastest, bool lfo_heard);
    template <int Connection, bool Noise, bool Advance>
    void render_channel(int ch, uint32_t m);
    void apply_lfo_change(int ch, uint32_t changes, int32_t am, int32_t pm);
    uint32_t step_lfo();
    void step_noise();
    void csm_step();
    // The envelope clock's time (a tick every third sample at the chip's own rate)
    // moves on by one output sample: the ticks that fall due in it.
    uint32_t envelope_ticks_due();
    // One output sample's envelope clock over every operator (the CSM's samples).
    void advance_envelopes();
    // True when the operator stepped.
    static bool tick_envelope(OpmOperator& o, uint32_t tick, uint32_t slowest);
    // The lowest effective rate that steps on envelope clock tick `tick`.
    static uint32_t slowest_rate_on(uint32_t tick);
    static void envelope_step(OpmOperator& o, int32_t increment);

    OpmTables tables_;
    uint32_t clock_ = kClock;
    uint32_t rate_ = 100;
    double divisor_ = 1.0;

    std::array<OpmOperator, kOperators> ops_{};
    std::array<OpmChannel, kChannels> channels_{};

    uint8_t address_ = 0;
    uint8_t test_ = 0;
    // The LFO's phase (its step in the top nine bits) and its phase per sample.
    static constexpr uint32_t kLfoStepShift = 23;
    uint32_t lfo_phase_ = 0, lfo_step_ = 0;
    // LFRQ as written, of which lfo_step_ is the table entry; kLfrqNone after a reset,
    // which stops the LFO until LFRQ is written.
    static constexpr uint16_t kLfrqNone = 0x100;
    uint16_t lfrq_ = kLfrqNone;
    uint32_t lfo_wave_offset_ = 0;
    // The noise waveform's value: the noise register's newest eight bits as the LFO
    // last moved to a new step (lfo_position_).
    static constexpr uint32_t kNoiseWaveOffset = OpmTables::kNoiseWaveform * OpmTables::kLfoWaveEntries;
    static constexpr uint32_t kNoiseNewestByteShift = 9;  // bits 16-9, the last eight shifted in
    uint8_t lfo_noise_ = 0;
    uint32_t lfo_position_ = 0;
    uint32_t am_depth_ = 0, pm_depth_ = 0;
    int32_t am_value_ = 0, pm_value_ = 0;
    uint8_t noise_ = 0;
    uint32_t noise_shift_ = 0, noise_accumulator_ = 0, noise_step_ = 0;
    uint8_t csm_state_ = 0;
    uint8_t timer_control_ = 0;
    uint8_t status_ = 0;
    bool timer_a_running_ = false, timer_b_running_ = false;
    int64_t timer_a_remaining_ = 0, timer_b_remaining_ = 0;  // may run below 0 between ticks
    uint32_t clka_ = 0, clkb_ = 0;
    uint8_t reg_1b_ = 0;
    bool ct1_ = false;
    // The envelope clock: its count of ticks, whose low bits pick which rates step
    // on a tick, and the fraction of a tick (x 2^32) run since the last one.
    uint32_t envelope_counter_ = 0;
    uint32_t envelope_fraction_ = 0;

    // The current modulation values as each sensitivity scales them (AMS 0-3, PMS
    // 0-7), the table indices they came from, and the noise sign (-1 negates).
    std::array<int32_t, 4> am_by_ams_{};
    std::array<int32_t, 8> pm_by_pms_{};
    uint32_t lfo_indices_ = 0xFFFFFFFF;
    int32_t noise_sign_ = -1;

    Chunk chunk_{};  // the frames being rendered (no allocation while they are)
};

}  // namespace mivoda
