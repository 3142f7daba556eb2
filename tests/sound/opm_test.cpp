// YM2151 OPM: the tables against their definitions and the chip's documented
// values, pitch by spectrum, envelope times, timers and their interrupt, noise, the
// eight connections, the control outputs and the volume, and garbage programming.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <complex>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <memory>
#include <numeric>
#include <utility>
#include <vector>

#include "core/serializer.h"
#include "machine/machine.h"
#include "support/human68k.h"
#include "support/machine_fixture.h"
#include "support/spectrum.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

using R = Opm::Reg;
constexpr uint32_t kRate = 44100;
constexpr double kClock = Opm::kClock;

// The chip's pitch reference: at 3.579545 MHz, KC 0x4A (A in octave 4) is 440 Hz.
constexpr double kA4AtDataSheetClock = 440.0;
constexpr double kDataSheetClock = 3579545.0;

// Semitones of the twelve valid KC note codes above C#.
int note_semitone(int note) {
    static const int kSemitone[16] = {0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1};
    return kSemitone[note & 15];
}

// The musical frequency of KC/KF (and DT2 in cents, MUL) at the OPM clock.
double expected_frequency(int kc, int kf, double dt2_cents, int mul) {
    const double semitones =
        12.0 * ((kc >> 4) - 4) + note_semitone(kc & 15) - note_semitone(10) + kf / 64.0 + dt2_cents / 100.0;
    const double a4 = kA4AtDataSheetClock * kClock / kDataSheetClock;
    return a4 * std::exp2(semitones / 12.0) * (mul ? mul : 0.5);
}

using test::peak_frequency;
using test::spectrum;

// The magnitude of the line at `hz`: the energy of the window's main lobe, which
// does not depend on where the line falls between two bins.
double line(const std::vector<std::complex<double>>& a, double hz) {
    const size_t k = size_t(std::lround(hz * double(a.size()) / kRate));
    double e = 0;
    for (size_t j = k - 3; j <= k + 3; ++j) e += std::norm(a[j]);
    return std::sqrt(e);
}

class OpmTest : public test::MachineTest {
protected:
    void SetUp() override { start(kRate); }
    // A new machine whose OPM runs at `rate`, with the volume at 16 (no divisor)
    // and the OPM's interrupt channel enabled in the MFP, as the IPL leaves it.
    void start(uint32_t rate) {
        rebuild();
        m->mfp.reset();
        m->bus.write8(io_map::kMfp.first + 1 + 2 * Mfp::Reg::IERB, 1 << Mfp::kChannelOpm);
        m->opm.initialise(Opm::kClock, rate);
        m->opm.set_volume(16);
    }
    Opm& opm() { return m->opm; }
    // The MFP's pending bits of channels 7-0 (the OPM is channel 3).
    uint8_t& iprb() { return m->mfp.mfp_regs[Mfp::Reg::IPRB]; }
    // Through the two ports, as the guest does.
    void reg(uint8_t r, uint8_t v) {
        m->bus.write8(io_map::kOpm.first + Opm::kAddressPort, r);
        m->bus.write8(io_map::kOpm.first + Opm::kDataPort, v);
    }
    std::vector<StereoFrame> run(uint32_t n) {
        std::vector<StereoFrame> out(n);
        opm().generate(out.data(), n);
        return out;
    }
    static std::vector<double> left_of(const std::vector<StereoFrame>& f) {
        std::vector<double> v;
        for (const StereoFrame& s : f) v.push_back(s.left);
        return v;
    }

    // Channel `ch` with connection `con`, both outputs, no feedback; every operator
    // MUL 1, TL 0, AR 31, no decay, RR 15, unless changed afterwards.
    void voice(int ch, int con, int kc = 0x4A) {
        reg(uint8_t(R::RL_FB_CONNECT + ch), uint8_t(0xC0 | con));
        reg(uint8_t(R::KC + ch), uint8_t(kc));
        for (int k = 0; k < 4; ++k) {
            const uint8_t slot = uint8_t(ch + 8 * k);
            reg(uint8_t(R::DT1_MUL + slot), 0x01);
            reg(uint8_t(R::TL + slot), 0x00);
            reg(uint8_t(R::KS_AR + slot), 0x1F);
            reg(uint8_t(R::AMSEN_D1R + slot), 0x00);
            reg(uint8_t(R::DT2_D2R + slot), 0x00);
            reg(uint8_t(R::D1L_RR + slot), 0x0F);
        }
    }
    // Key-on bits: M1 0x08, C1 0x10, M2 0x20, C2 0x40.
    void key(int ch, uint8_t bits) { reg(R::KON, uint8_t(bits | ch)); }
};

constexpr uint8_t kM1 = 0x08, kC1 = 0x10, kM2 = 0x20, kC2 = 0x40;

// ---- tables ----

TEST_F(OpmTest, AmplitudeTableIsAnOctaveOfExponentialStepsHalvedPerOctave) {
    const auto& amp = opm().tables().amplitude;
    EXPECT_EQ(amp[0], 8168);
    EXPECT_EQ(*std::max_element(amp.begin(), amp.end()), 8168);
    for (int x = 0; x < 256; ++x) {
        // 2^13 at 1/256 octave steps, in units of 4.
        const double ideal = 8192.0 * std::exp2(-(x + 1) / 256.0);
        EXPECT_NEAR(amp[size_t(2 * x)], ideal, 4.0) << x;
        EXPECT_EQ(amp[size_t(2 * x)] % 4, 0) << x;
        for (int k = 0; k < 13; ++k) {
            EXPECT_EQ(amp[size_t(512 * k + 2 * x)], amp[size_t(2 * x)] >> k) << x << " octave " << k;
            EXPECT_EQ(amp[size_t(512 * k + 2 * x + 1)], -(amp[size_t(2 * x)] >> k)) << x << " octave " << k;
        }
    }
    // Attenuations past 13 octaves are silent.
    for (size_t i = OpmTables::kAmplitudeEntries; i < amp.size(); ++i) ASSERT_EQ(amp[i], 0) << i;
}

TEST_F(OpmTest, LogSineDecodesToASineWave) {
    const auto& t = opm().tables();
    EXPECT_EQ(t.log_sine[0], 4274);
    EXPECT_EQ(t.log_sine[255], 0);
    for (int i = 0; i < 1024; ++i) {
        const double s = std::sin((2 * i + 1) * M_PI / 1024.0);
        EXPECT_EQ(t.log_sine[size_t(i)] & 1, s < 0 ? 1 : 0) << i;  // the sign bit
        EXPECT_NEAR(t.amplitude[t.log_sine[size_t(i)]], 8192.0 * s, 8192.0 * std::fabs(s) * 0.008 + 4.0) << i;
    }
}

TEST_F(OpmTest, LfoWaveformsDepthsAndSustainLevels) {
    const auto& t = opm().tables();
    // An entry e decodes as 2^(-e / 512): the level's fraction of full scale.
    auto decode = [](int e) { return (e & 1 ? -1.0 : 1.0) * std::exp2(-(e >> 1) / 256.0); };
    struct Level {
        int w, k;
        int h, g;  // amplitude level 0-255 and pitch level -128..127
    };
    const Level levels[] = {
        {0, 0, 255, 0},      {0, 100, 205, 50},  {0, 256, 127, -128}, {0, 511, 0, -1},    // saw
        {1, 0, 255, 127},    {1, 255, 255, 127}, {1, 256, 0, -128},   {1, 511, 0, -128},  // square
        {2, 0, 255, 0},      {2, 100, 155, 100}, {2, 128, 127, 127},  {2, 300, 44, -45},  // triangle
        {2, 384, 128, -127}, {2, 511, 255, 0},
    };
    for (const Level& l : levels) {
        SCOPED_TRACE(testing::Message() << "waveform " << l.w << " step " << l.k);
        const int am = t.lfo_wave[size_t(l.w * 1024 + 2 * l.k)], pm = t.lfo_wave[size_t(l.w * 1024 + 2 * l.k + 1)];
        if (l.h)
            EXPECT_NEAR(decode(am), l.h / 255.0, 0.003);
        else
            EXPECT_GE(am, OpmTables::kAmplitudeEntries);  // silent at any depth
        if (l.g > 0)
            EXPECT_NEAR(decode(pm), l.g / 127.0, 0.003);
        else if (l.g < 0)
            EXPECT_NEAR(decode(pm), l.g / 128.0, 0.003);
        else
            EXPECT_GE(pm + 512, OpmTables::kAmplitudeEntries);
    }
    // Depths: d / 128 of the full swing (one octave of attenuation is 512).
    for (int d = 1; d < 128; ++d) EXPECT_NEAR(decode(t.depth[size_t(d)]), d / 4096.0, d / 4096.0 * 0.003) << d;
    EXPECT_GE(t.depth[0], OpmTables::kAmplitudeEntries);
    // D1L in 3 dB steps (32 units of 1/64 octave), the last one 93 dB.
    for (int v = 0; v < 15; ++v) EXPECT_EQ(t.sustain_level[size_t(v)], uint32_t(v) * 32u << 16) << v;
    EXPECT_EQ(t.sustain_level[15], 31u * 32u << 16);
}

// Cents from `expected` to `actual`.
double cents(double actual, double expected) { return 1200.0 * std::log2(actual / expected); }

TEST_F(OpmTest, EveryKeyCodeAndFractionIsWithinACentOfTheScale) {
    // With MUL 1 and no detune an operator's phase step is the frequency table's
    // entry: x 2^26 per period a sample.
    for (uint32_t rate : {11025u, 44100u, 48000u, 192000u}) {
        SCOPED_TRACE(rate);
        start(rate);
        voice(0, 7);
        double worst = 0;
        for (int octave = 0; octave < 8; ++octave) {
            for (int note : {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14}) {
                const int kc = octave << 4 | note;
                reg(R::KC, uint8_t(kc));
                for (int kf = 0; kf < 64; ++kf) {
                    reg(R::KF, uint8_t(kf << 2));
                    const double hz = opm().op(24).phase_step * double(rate) / 67108864.0;
                    const double off = cents(hz, expected_frequency(kc, kf, 0, 1));
                    worst = std::max(worst, std::fabs(off));
                    ASSERT_LE(std::fabs(off), 1.0) << "KC " << std::hex << kc << std::dec << " KF " << kf;
                }
            }
        }
        // Rounded to the phase step's unit, which is far finer than a cent.
        EXPECT_LT(worst, 0.25);
    }
    // The note codes the scale leaves out (3, 7, 11, 15) sound as the note above.
    voice(0, 7);
    for (int kc : {0x13, 0x37, 0x5B, 0x2F}) {
        reg(R::KC, uint8_t(kc));
        const uint32_t step = opm().op(24).phase_step;
        reg(R::KC, uint8_t(kc + 1));
        EXPECT_EQ(step, opm().op(24).phase_step) << std::hex << kc;
    }
}

TEST_F(OpmTest, FrequencyBlocksAreOctavesWithTheScalesEndsHeldBeyond) {
    const auto& t = opm().tables();
    const auto f = [&](int block, int i) { return double(t.frequency[size_t(block * 768 + i)]); };
    for (int i = 0; i < 768; ++i) {
        for (int b = 1; b < 8; ++b) EXPECT_NEAR(f(b + 1, i), 2.0 * f(b, i), 1.5) << b << ":" << i;
        if (i) {
            EXPECT_GT(f(1, i), f(1, i - 1)) << i;
        }
        // Pitch modulation below octave 0 and DT2 or pitch modulation above octave 7
        // stay at the scale's ends.
        EXPECT_EQ(f(0, i), f(1, 0));
        EXPECT_EQ(f(9, i), f(8, 767));
        EXPECT_EQ(f(10, i), f(8, 767));
    }
}

TEST_F(OpmTest, DetuneRatesLfoTimersAndNoiseTables) {
    const auto& t = opm().tables();
    // DT1 in hertz: base x clock / 2^26; DT1 4-7 detune downwards.
    EXPECT_NEAR(t.detune[3 * 32 + 31] * double(kRate) / 67108864.0, 22 * kClock / 67108864.0, 0.001);
    EXPECT_NEAR(t.detune[1 * 32 + 4] * double(kRate) / 67108864.0, 1 * kClock / 67108864.0, 0.001);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(t.detune[size_t(i)], 0);
    for (int i = 0; i < 128; ++i) EXPECT_EQ(t.detune[size_t(128 + i)], -t.detune[size_t(i)]) << i;

    // The envelope clock: a tick every three of the chip's samples (clock / 64).
    EXPECT_NEAR(double(t.envelope_clock_step), kClock / 192.0 / kRate * 4294967296.0, 1.0);

    // LFRQ: 16 values an octave; LFRQ 255 is 52.9 Hz at the data sheet's clock.
    const auto lfo_hz = [&](int v) { return t.lfo_step[size_t(v)] * double(kRate) / 4294967296.0; };
    EXPECT_NEAR(lfo_hz(255), 52.9 * kClock / kDataSheetClock, 0.1);
    for (int v = 0; v + 16 < 256; ++v)
        EXPECT_NEAR(double(t.lfo_step[size_t(v + 16)]), 2.0 * t.lfo_step[size_t(v)], 2.0) << v;
    for (int v = 1; v < 256; ++v) EXPECT_GT(t.lfo_step[size_t(v)], t.lfo_step[size_t(v - 1)]) << v;

    // Timers: A every 64 x (1024 - CLKA) clocks, B every 1024 x (256 - CLKB), in 100 ns.
    for (int n = 0; n < 1024; ++n)
        EXPECT_EQ(t.timer_a_period[size_t(n)], uint32_t(std::lround(64.0 * (1024 - n) / kClock * 1e7))) << n;
    for (int n = 0; n < 256; ++n)
        EXPECT_EQ(t.timer_b_period[size_t(n)], uint32_t(std::lround(1024.0 * (256 - n) / kClock * 1e7))) << n;
    EXPECT_EQ(t.timer_a_period[1023], 160u);  // 16 us

    // Noise: clock / (32 x (32 - NFRQ)) shifts a second; NFRQ 31 is the same as 30.
    for (int n = 0; n < 31; ++n)
        EXPECT_NEAR(t.noise_step[size_t(n)] * double(kRate) / 65536.0, kClock / (32.0 * (32 - n)),
                    kClock / (32.0 * (32 - n)) * 0.02)
            << n;
    EXPECT_EQ(t.noise_step[31], t.noise_step[30]);
}

TEST_F(OpmTest, RateDependentTablesFollowTheOutputRate) {
    struct Case {
        uint32_t rate;
    };
    for (const Case c : {Case{11025}, Case{22050}, Case{48000}}) {
        SCOPED_TRACE(c.rate);
        const OpmTables at44 = opm().tables();
        opm().initialise(Opm::kClock, c.rate);
        const auto& t = opm().tables();
        const double k = double(kRate) / c.rate;  // per-sample steps scale with 1 / rate
        EXPECT_NEAR(double(t.frequency[3 * 768 + 100]), at44.frequency[3 * 768 + 100] * k, 64.0 * k + 64.0);
        EXPECT_NEAR(double(t.envelope_clock_step), at44.envelope_clock_step * k, k + 1.0);
        EXPECT_NEAR(double(t.lfo_step[200]), at44.lfo_step[200] * k, k + 1.0);
        EXPECT_NEAR(double(t.noise_step[10]), at44.noise_step[10] * k, k + 1.0);
        EXPECT_EQ(t.timer_a_period, at44.timer_a_period);
        opm().initialise(Opm::kClock, kRate);
    }
}

// ---- pitch ----

TEST_F(OpmTest, KeyedOnSineLandsOnTheNotesFrequency) {
    struct Case {
        int kc, kf, mul, dt2;
    };
    const double kDt2Cents[4] = {0, 600, 781, 950};
    const Case cases[] = {
        {0x4A, 0, 1, 0},   // A
        {0x4A, 32, 1, 0},  // a quarter tone up
        {0x4A, 0, 2, 0},   // twice the frequency
        {0x4A, 0, 0, 0},   // MUL 0: half
        {0x2E, 0, 1, 0},   // C, low
        {0x65, 17, 3, 0},  // F, high, three times
        {0x30, 0, 1, 1},   // DT2 +600 cents
        {0x30, 0, 1, 3},   // DT2 +950 cents
        {0x00, 0, 1, 0},   // the lowest note
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "KC " << std::hex << c.kc << std::dec << " KF " << c.kf << " MUL " << c.mul
                                        << " DT2 " << c.dt2);
        SetUp();
        voice(0, 7, c.kc);
        reg(R::KF, uint8_t(c.kf << 2));
        reg(R::DT1_MUL + 24, uint8_t(c.mul));
        reg(R::DT2_D2R + 24, uint8_t(c.dt2 << 6));
        key(0, kC2);
        const auto out = run(32768);
        const double expected = expected_frequency(c.kc, c.kf, kDt2Cents[c.dt2], c.mul);
        EXPECT_NEAR(peak_frequency(left_of(out), kRate), expected, expected * 0.002);
        // Full scale: one operator at TL 0 reaches the table's largest value.
        int peak = 0;
        for (const StereoFrame& f : out) peak = std::max(peak, std::abs(int(f.left)));
        EXPECT_NEAR(peak, 8168, 80);
    }
}

TEST_F(OpmTest, DetuneMovesThePitchByItsHertz) {
    voice(0, 7, 0x7E);  // the top key code, where DT1 is largest
    key(0, kC2);
    const double base = peak_frequency(left_of(run(65536)), kRate);
    struct Case {
        int dt1;
        double hz;  // base value x clock / 2^26
    };
    for (const Case& c : {Case{3, 22 * kClock / 67108864.0}, Case{7, -22 * kClock / 67108864.0}}) {
        SetUp();
        voice(0, 7, 0x7E);
        reg(R::DT1_MUL + 24, uint8_t(c.dt1 << 4 | 1));
        key(0, kC2);
        EXPECT_NEAR(peak_frequency(left_of(run(65536)), kRate) - base, c.hz, 0.3) << c.dt1;
    }
}

// ---- envelopes ----

// The chip's envelope pace. Its envelope clock ticks every three samples of the
// chip (clock / 192). Below rate 48 an effective rate R looks at every
// 2^(11 - R / 4)-th tick and steps one unit on some of eight looks in turn: 4 + R % 4
// of them, except that rates 2-5 take 4 and rates 6-7 take 6 (0 and 1 never step).
// From 48 on it steps on every tick, 8 + 2 x (R % 4) units in eight, doubled for
// every four rates above 48, and 8 units a tick from 60 on.
constexpr double kSamplesPerTick = 192.0 * kRate / kClock;

struct EnvelopePace {
    int ticks_per_cycle;  // eight looks
    int units_per_cycle;
};
EnvelopePace envelope_pace(int r) {
    if (r < 2) return {1 << 14, 0};
    if (r < 48) {
        const int steps = r < 6 ? 4 : r < 8 ? 6 : 4 + (r & 3);
        return {8 << (11 - r / 4), steps};
    }
    if (r < 60) return {8, (8 + 2 * (r & 3)) << (r / 4 - 12)};
    return {8, 64};
}
double ticks_per_unit(int r) {
    const EnvelopePace p = envelope_pace(r);
    return double(p.ticks_per_cycle) / p.units_per_cycle;
}

// Samples until the operator leaves `state` (or `limit` samples).
int samples_in_state(Opm& opm, int slot, uint32_t state, int limit) {
    StereoFrame f;
    int n = 0;
    while (opm.op(slot).env_state == state && n < limit) {
        opm.generate(&f, 1);
        ++n;
    }
    return n;
}

// The effective rate of a register rate (AR, D1R, D2R: 2 x value; RR: 4 x value
// + 2) at KS / KC.
int effective_rate(int base, int ks, int kc) { return std::min(base + (kc >> (5 - ks)), 63); }

TEST_F(OpmTest, EveryRateStepsAtTheChipsPace) {
    // Each case moves one operator's level by `cycles` whole patterns' worth of
    // units, from one of its steps on: that takes exactly `cycles` x the pattern's
    // ticks, whatever slot it started on. The low rates are the ones whose steps
    // differ from a smooth doubling.
    enum Kind { kD1r, kD2r, kRr };
    struct Case {
        Kind kind;
        int value, ks, kc;
        int cycles;
    };
    const Case cases[] = {
        {kD1r, 1, 0, 0x00, 2},  {kD1r, 1, 0, 0x20, 2},  {kD1r, 2, 0, 0x00, 2},  {kD1r, 2, 0, 0x20, 2},
        {kD1r, 3, 0, 0x00, 2},  {kD1r, 3, 0, 0x20, 2},  {kD1r, 4, 0, 0x00, 2},  {kD1r, 4, 0, 0x20, 2},
        {kD1r, 5, 0, 0x00, 2},  {kD1r, 5, 0, 0x20, 3},  {kD2r, 1, 0, 0x00, 2},  {kD2r, 1, 0, 0x20, 2},
        {kD2r, 2, 0, 0x4A, 2},  {kD2r, 3, 0, 0x20, 3},  {kRr, 0, 0, 0x00, 2},   {kRr, 0, 0, 0x20, 2},
        {kRr, 1, 0, 0x20, 3},   {kRr, 2, 1, 0x30, 4},   {kD1r, 15, 0, 0x20, 4}, {kD1r, 23, 0, 0x20, 4},
        {kD1r, 24, 0, 0x00, 4}, {kD1r, 25, 0, 0x20, 4}, {kD1r, 27, 2, 0x7E, 4}, {kD2r, 29, 0, 0x20, 4},
        {kRr, 14, 0, 0x20, 3},  {kD1r, 30, 0, 0x60, 4},
    };
    for (const Case& c : cases) {
        const int base = c.kind == kRr ? 4 * c.value + 2 : 2 * c.value;
        const int r = effective_rate(base, c.ks, c.kc);
        static const char* const kName[] = {"D1R", "D2R", "RR"};
        SCOPED_TRACE(testing::Message() << "rate " << r << " (" << kName[c.kind] << " " << c.value << ", KS " << c.ks
                                        << ", KC " << std::hex << c.kc << ")");
        SetUp();
        voice(0, 7, c.kc);
        reg(R::KS_AR + 24, uint8_t(c.ks << 6 | 31));
        // A decay towards the lowest sustain level; a sustain (D2R) from full level;
        // a release from full level, after a sustain that holds.
        reg(R::AMSEN_D1R + 24, uint8_t(c.kind == kD1r ? c.value : 0));
        reg(R::DT2_D2R + 24, uint8_t(c.kind == kD2r ? c.value : 0));
        reg(R::D1L_RR + 24, uint8_t((c.kind == kD1r ? 0xF0 : 0x00) | (c.kind == kRr ? c.value : 15)));
        key(0, kC2);
        const uint32_t moving = c.kind == kD1r ? OpmOperator::kDecay : OpmOperator::kSustain;
        ASSERT_EQ(opm().op(24).env_state, moving);  // AR 31: full level at the key-on
        if (c.kind == kRr) {
            key(0, 0);
            ASSERT_EQ(opm().op(24).env_state, uint32_t(OpmOperator::kRelease));
        }
        const EnvelopePace pace = envelope_pace(r);
        const int units = c.cycles * pace.units_per_cycle;
        ASSERT_LT(units, 990);
        // The first step, then the sample at which the level has moved `units` on.
        StereoFrame f;
        int n = 0;
        while ((opm().op(24).env_level >> 16) == 0) {
            opm().generate(&f, 1);
            ASSERT_LT(++n, 1 << 22);
        }
        const int first = n, from = opm().op(24).env_level >> 16;
        while ((opm().op(24).env_level >> 16) < from + units) {
            opm().generate(&f, 1);
            ASSERT_LT(++n, 1 << 24);
        }
        EXPECT_EQ(opm().op(24).env_level >> 16, from + units);
        EXPECT_NEAR(n - first, c.cycles * pace.ticks_per_cycle * kSamplesPerTick, 1.0);
    }
}

TEST_F(OpmTest, DecayAndReleaseTimesFollowThePace) {
    struct Case {
        int d1r, d1l, rr, ks, kc;
    };
    const Case cases[] = {
        {10, 4, 8, 0, 0x4A}, {20, 8, 15, 0, 0x4A}, {12, 15, 3, 0, 0x10}, {10, 4, 8, 3, 0x7E}, {31, 1, 1, 2, 0x55},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "D1R " << c.d1r << " D1L " << c.d1l << " RR " << c.rr << " KS " << c.ks);
        SetUp();
        voice(0, 7, c.kc);
        reg(R::KS_AR + 24, uint8_t(c.ks << 6 | 31));
        reg(R::AMSEN_D1R + 24, uint8_t(c.d1r));
        reg(R::D1L_RR + 24, uint8_t(c.d1l << 4 | c.rr));
        key(0, kC2);
        EXPECT_EQ(opm().op(24).env_level, 0);
        const int decay_rate = effective_rate(2 * c.d1r, c.ks, c.kc);
        const int sustain = (c.d1l == 15 ? 31 : c.d1l) * 32;  // D1L in 3 dB steps, the last 93 dB
        // From the key-on to the sustain level, to within one pattern of the start.
        const int decay = samples_in_state(opm(), 24, OpmOperator::kDecay, 10000000);
        const double cycle = envelope_pace(decay_rate).ticks_per_cycle * kSamplesPerTick;
        EXPECT_NEAR(decay, sustain * ticks_per_unit(decay_rate) * kSamplesPerTick, cycle + 1.0);
        // Sustain starts at the step that reaches the sustain level, not past it by a step.
        EXPECT_GE(opm().op(24).env_level >> 16, sustain);
        EXPECT_LT(opm().op(24).env_level >> 16, sustain + 8);
        const int reached = opm().op(24).env_level >> 16;
        key(0, 0);
        EXPECT_EQ(opm().op(24).env_state, uint32_t(OpmOperator::kRelease));
        const int release_rate = effective_rate(4 * c.rr + 2, c.ks, c.kc);
        const int release = samples_in_state(opm(), 24, OpmOperator::kRelease, 100000000);
        EXPECT_NEAR(release, (Opm::kLevelMax - reached) * ticks_per_unit(release_rate) * kSamplesPerTick,
                    envelope_pace(release_rate).ticks_per_cycle * kSamplesPerTick + 1.0);
        EXPECT_EQ(opm().op(24).env_state, uint32_t(OpmOperator::kOff));
        EXPECT_EQ(opm().op(24).env_level, Opm::kLevelSilent);
    }
}

TEST_F(OpmTest, AttackIsExponentialAtThePace) {
    // Each step takes the level from L to L - (L + 1) / 16, rounded up, until it
    // reaches 0.
    int steps = 0;
    for (int level = 1023; level > 0; level -= (level + 16) / 16) ++steps;
    struct Case {
        int ar, ks, kc;
    };
    for (const Case& c : {Case{1, 0, 0x00}, Case{2, 0, 0x20}, Case{3, 0, 0x20}, Case{6, 0, 0x4A}, Case{10, 0, 0x4A},
                          Case{14, 1, 0x3A}, Case{20, 3, 0x20}}) {
        const int r = effective_rate(2 * c.ar, c.ks, c.kc);
        SCOPED_TRACE(testing::Message() << "AR " << c.ar << " KS " << c.ks << ": rate " << r);
        SetUp();
        voice(0, 7, c.kc);
        reg(R::KS_AR + 24, uint8_t(c.ks << 6 | c.ar));
        key(0, kC2);
        const double expected = steps * ticks_per_unit(r) * kSamplesPerTick;
        const int attack = samples_in_state(opm(), 24, OpmOperator::kAttack, 100000000);
        EXPECT_NEAR(attack, expected, envelope_pace(r).ticks_per_cycle * kSamplesPerTick + 1.0);
        EXPECT_EQ(opm().op(24).env_level, 0);
        // The curve is exponential: most of the attenuation goes in the first part.
        SetUp();
        voice(0, 7, c.kc);
        reg(R::KS_AR + 24, uint8_t(c.ks << 6 | c.ar));
        key(0, kC2);
        run(uint32_t(attack / 4));
        EXPECT_LT(opm().op(24).env_level >> 16, 1023 / 2);
    }
    // The fast rates move by several units' worth a step: rate 60 halves the level
    // every tick.
    SetUp();
    voice(0, 7, 0x00);
    reg(R::KS_AR + 24, 30);
    key(0, kC2);
    int ticks = 0;
    for (int level = 1023; level > 0; level -= (level + 2) / 2) ++ticks;
    const int fast = samples_in_state(opm(), 24, OpmOperator::kAttack, 1000);
    EXPECT_NEAR(fast, ticks * kSamplesPerTick, 2.0);
}

TEST_F(OpmTest, RateEdgeCasesAndRepeatedKeyOn) {
    // AR 31 finishes in one sample with any key scale, from silence.
    for (int ks = 0; ks < 4; ++ks) {
        for (int kc : {0x00, 0x4A, 0x7E}) {
            SetUp();
            voice(0, 7, kc);
            reg(R::KS_AR + 24, uint8_t(ks << 6 | 31));
            key(0, kC2);
            run(1);
            EXPECT_NE(opm().op(24).env_state, uint32_t(OpmOperator::kAttack)) << ks << " " << kc;
            EXPECT_EQ(opm().op(24).env_level, 0) << ks << " " << kc;
        }
    }
    // Rates of 0 never move the level, whatever the key scale.
    SetUp();
    voice(0, 7, 0x7E);
    reg(R::KS_AR + 24, 0xC0);  // AR 0, KS 3
    key(0, kC2);
    run(5000);
    EXPECT_EQ(opm().op(24).env_state, uint32_t(OpmOperator::kAttack));
    EXPECT_EQ(opm().op(24).env_level, Opm::kLevelSilent);
    SetUp();
    voice(0, 7, 0x7E);
    reg(R::KS_AR + 24, 0xDF);
    reg(R::D1L_RR + 24, 0x50);  // D1L 5, D1R 0
    key(0, kC2);
    run(1);
    const int32_t attacked = opm().op(24).env_level;
    run(5000);
    EXPECT_EQ(opm().op(24).env_state, uint32_t(OpmOperator::kDecay));
    EXPECT_EQ(opm().op(24).env_level, attacked);

    // A second key-on without a key-off restarts neither phase nor envelope.
    SetUp();
    voice(0, 7);
    reg(R::AMSEN_D1R + 24, 0x0C);
    reg(R::D1L_RR + 24, 0xF0);
    key(0, kC2);
    run(300);
    const OpmOperator before = opm().op(24);
    key(0, kC2);
    EXPECT_EQ(opm().op(24).phase, before.phase);
    EXPECT_EQ(opm().op(24).env_level, before.env_level);
    EXPECT_EQ(opm().op(24).env_state, before.env_state);
    // ... a key-on after a key-off restarts the phase but keeps the level, from
    // which an attack short of the instant rates starts.
    key(0, 0);
    run(10);
    const int32_t released = opm().op(24).env_level;
    ASSERT_GT(released, 0);
    reg(R::KS_AR + 24, 10);
    key(0, kC2);
    EXPECT_EQ(opm().op(24).phase, 0u);
    EXPECT_EQ(opm().op(24).env_level, released);
    EXPECT_EQ(opm().op(24).env_state, uint32_t(OpmOperator::kAttack));
}

// ---- timers ----

TEST_F(OpmTest, TimersExpireAtTheirPeriodsAndRaiseTheOpmInterrupt) {
    struct Case {
        const char* what;
        uint8_t clk_reg, clk_value, control;
        uint32_t period;
        uint8_t status;
    };
    const Case cases[] = {
        {"A, CLKA 1023", R::CLKA1, 0xFF, Opm::kLoadA | Opm::kIrqEnableA, 160, Opm::kStatusTimerA},
        {"A, CLKA 0", R::CLKA1, 0x00, Opm::kLoadA | Opm::kIrqEnableA, 163840, Opm::kStatusTimerA},
        {"B, CLKB 255", R::CLKB, 0xFF, Opm::kLoadB | Opm::kIrqEnableB, 2560, Opm::kStatusTimerB},
        {"B, CLKB 200", R::CLKB, 200, Opm::kLoadB | Opm::kIrqEnableB, 56 * 2560, Opm::kStatusTimerB},
    };
    const uint8_t kOpmBit = 1 << Mfp::kChannelOpm;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        reg(c.clk_reg, c.clk_value);
        if (c.clk_reg == R::CLKA1) reg(R::CLKA2, c.clk_value & 3);
        reg(R::CSM_IRQ, c.control);
        opm().timer_tick(c.period - 1);
        EXPECT_EQ(opm().status(), 0);
        EXPECT_EQ(iprb() & kOpmBit, 0);
        opm().timer_tick(1);
        EXPECT_EQ(opm().status(), c.status);
        EXPECT_EQ(m->bus.read8(io_map::kOpm.first + Opm::kDataPort), c.status);  // the status port
        EXPECT_EQ(m->bus.read8(io_map::kOpm.first + Opm::kAddressPort), 0);
        EXPECT_EQ(iprb() & kOpmBit, kOpmBit);
        // It reloads: the next expiry is a period later, but the bit is still set,
        // so there is no second request.
        iprb() = 0;
        opm().timer_tick(c.period - 1);
        opm().timer_tick(1);
        EXPECT_EQ(iprb() & kOpmBit, 0);
        // Clearing the flag through register 14 lets the next expiry request again.
        reg(R::CSM_IRQ, uint8_t(c.control | Opm::kResetFlagA | Opm::kResetFlagB));
        EXPECT_EQ(opm().status(), 0);
        opm().timer_tick(c.period);
        EXPECT_EQ(opm().status(), c.status);
        EXPECT_EQ(iprb() & kOpmBit, kOpmBit);
    }
}

TEST_F(OpmTest, TimerEdgeCases) {
    const uint8_t kOpmBit = 1 << Mfp::kChannelOpm;
    // A 40 us tick against a 16 us period expires it once and leaves it overdue.
    reg(R::CLKA1, 0xFF);
    reg(R::CLKA2, 0x03);
    reg(R::CSM_IRQ, Opm::kLoadA | Opm::kIrqEnableA);
    opm().timer_tick(400);
    EXPECT_EQ(opm().status(), Opm::kStatusTimerA);
    reg(R::CSM_IRQ, Opm::kLoadA | Opm::kIrqEnableA | Opm::kResetFlagA);
    opm().timer_tick(1);
    EXPECT_EQ(opm().status(), Opm::kStatusTimerA);

    // While A's bit is set, B's expiry sets its bit without a request.
    SetUp();
    reg(R::CLKA1, 0xFF);
    reg(R::CLKA2, 0x03);
    reg(R::CLKB, 0xFF);
    reg(R::CSM_IRQ, Opm::kLoadA | Opm::kIrqEnableA);
    opm().timer_tick(160);
    iprb() = 0;
    reg(R::CSM_IRQ, Opm::kLoadA | Opm::kLoadB | Opm::kIrqEnableA | Opm::kIrqEnableB);
    opm().timer_tick(2560);
    EXPECT_EQ(opm().status(), Opm::kStatusTimerA | Opm::kStatusTimerB);
    EXPECT_EQ(iprb() & kOpmBit, 0);

    // Without its IRQ enable a timer sets no bit; loading a running timer does not
    // restart it; clearing the load bit stops it.
    SetUp();
    reg(R::CLKB, 0xFF);
    reg(R::CSM_IRQ, Opm::kLoadB);
    opm().timer_tick(5000);
    EXPECT_EQ(opm().status(), 0);
    EXPECT_EQ(iprb() & kOpmBit, 0);
    SetUp();
    reg(R::CLKB, 0xFF);
    reg(R::CSM_IRQ, Opm::kLoadB | Opm::kIrqEnableB);
    opm().timer_tick(2000);
    reg(R::CSM_IRQ, Opm::kLoadB | Opm::kIrqEnableB);
    opm().timer_tick(560);
    EXPECT_EQ(opm().status(), Opm::kStatusTimerB);
    reg(R::CSM_IRQ, Opm::kResetFlagB);
    opm().timer_tick(100000);
    EXPECT_EQ(opm().status(), 0);
}

TEST_F(OpmTest, CsmKeysEveryFreeOperatorOnAndOffAtTimerA) {
    voice(0, 7);
    voice(1, 7);
    key(0, kM1 | kC1 | kM2 | kC2);  // played and let go: its phases have moved on
    run(10);
    key(0, 0);
    key(1, kM1);  // held by its own key-on
    run(10);
    reg(R::CLKA1, 0xFF);
    reg(R::CLKA2, 0x03);
    reg(R::CSM_IRQ, Opm::kCsm | Opm::kLoadA);  // CSM works without the interrupt
    opm().timer_tick(160);
    EXPECT_EQ(opm().csm_state(), 2);
    run(1);
    EXPECT_EQ(opm().csm_state(), 1);
    // AR 31: the attack is done at once (and with D1L 0 the decay too).
    EXPECT_EQ(opm().op(0).env_level, 0);
    EXPECT_EQ(opm().op(0).env_state, uint32_t(OpmOperator::kSustain));
    EXPECT_EQ(opm().op(0).key_flag, 0u);
    EXPECT_EQ(opm().op(0).phase, opm().op(0).phase_step);  // from phase 0, one step on
    run(1);
    EXPECT_EQ(opm().csm_state(), 0);
    for (int slot : {0, 8, 16, 24, 9, 17, 25})
        EXPECT_EQ(opm().op(slot).env_state, uint32_t(OpmOperator::kRelease)) << slot;
    EXPECT_EQ(opm().op(1).env_state, uint32_t(OpmOperator::kSustain));  // channel 1's M1 stays
    EXPECT_EQ(opm().op(1).key_flag, 1u);
}

// ---- noise, LFO ----

TEST_F(OpmTest, NoiseOnChannel7IsTheC2LevelWithARandomSign) {
    struct Case {
        int tl, nfrq;
        int level;
    };
    for (const Case& c :
         {Case{0, 31, 2046}, Case{0, 5, 2046}, Case{8, 20, 2 * (1023 - 64)}, Case{127, 31, 2 * (1023 - 1016)}}) {
        SCOPED_TRACE(testing::Message() << "TL " << c.tl << " NFRQ " << c.nfrq);
        SetUp();
        voice(7, 7);
        reg(R::TL + 31, uint8_t(c.tl));
        reg(R::NE_NFRQ, uint8_t(Opm::kNoiseEnable | c.nfrq));
        key(7, kC2);
        run(1);  // the attack
        const auto out = run(44100);
        int positive = 0, changes = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            ASSERT_EQ(std::abs(out[i].left), c.level) << i;
            positive += out[i].left > 0;
            if (i && out[i].left != out[i - 1].left) ++changes;
        }
        EXPECT_NEAR(positive, 22050, 1500);
        // The sign changes on about half of the samples that saw a shift.
        const double shifts = std::min(kClock / (32.0 * (32 - std::min(c.nfrq, 30))), double(kRate));
        EXPECT_NEAR(changes, shifts / 2, shifts * 0.05);
    }
}

TEST_F(OpmTest, LfoModulatesAmplitudeAndPitch) {
    // AM: square LFO, full depth, AMS 3 on C2: one half loud, the other ~95 dB down.
    voice(0, 7);
    reg(R::CT_W, 1);
    reg(R::LFRQ, 0xC0);
    reg(R::PMD_AMD, 0x7F);
    reg(R::PMS_AMS, 0x03);
    reg(R::AMSEN_D1R + 24, 0x80);
    key(0, kC2);
    const auto am = run(44100);
    int loud = 0, quiet = 0;
    for (size_t i = 0; i < am.size(); i += 64) {
        int peak = 0;
        for (size_t j = i; j < i + 64 && j < am.size(); ++j) peak = std::max(peak, std::abs(int(am[j].left)));
        loud += peak > 7000;
        quiet += peak < 100;
    }
    EXPECT_GT(loud, 200);
    EXPECT_GT(quiet, 200);
    // Without AMS-EN the operator ignores it.
    reg(R::AMSEN_D1R + 24, 0x00);
    int min_peak = 8168;
    const auto plain = run(44100);
    for (size_t i = 0; i + 256 <= plain.size(); i += 256) {
        int peak = 0;
        for (size_t j = i; j < i + 256; ++j) peak = std::max(peak, std::abs(int(plain[j].left)));
        min_peak = std::min(min_peak, peak);
    }
    EXPECT_GT(min_peak, 8000);

    // PM: square LFO, full depth, PMS 7: the pitch alternates about +-7 semitones
    // (PMD 127 x PMS 7 is 504/64 semitone).
    SetUp();
    voice(0, 7);
    reg(R::CT_W, 1);
    reg(R::LFRQ, 0x80);  // slow enough for long halves
    reg(R::PMD_AMD, 0xFF);
    reg(R::PMS_AMS, 0x70);
    key(0, kC2);
    const auto pm = left_of(run(4 * 44100));
    // Frequencies measured over short windows land on the two extremes.
    const double a = expected_frequency(0x4A, 0, 0, 1);
    const double up = a * std::exp2(504.0 / 64 / 12), down = a * std::exp2(-504.0 / 64 / 12);
    int at_up = 0, at_down = 0;
    for (size_t i = 0; i + 4096 <= pm.size(); i += 4096) {
        const double f = peak_frequency(std::vector<double>(pm.begin() + long(i), pm.begin() + long(i) + 4096), kRate);
        at_up += std::fabs(f - up) < up * 0.01;
        at_down += std::fabs(f - down) < down * 0.01;
    }
    EXPECT_GE(at_up, 10);
    EXPECT_GE(at_down, 10);
    // The test register's bit 1 holds the LFO at its first step: the square is up.
    reg(R::TEST, Opm::kTestLfoReset);
    run(10);
    EXPECT_NEAR(peak_frequency(left_of(run(8192)), kRate), up, up * 0.01);
}

TEST_F(OpmTest, NoiseLfoIsARandomSequenceThatDoesNotRepeatWithThePeriod) {
    // The noise waveform's amplitude modulation at full depth on C2, as the
    // operator's attenuation shows it, sample by sample over eight LFO periods.
    struct Case {
        uint8_t lfrq, nfrq;
    };
    for (const Case c : {Case{0xC0, 0}, Case{0xE8, 0}, Case{0xA0, 31}}) {
        SCOPED_TRACE(testing::Message() << "LFRQ " << int(c.lfrq) << " NFRQ " << int(c.nfrq));
        SetUp();
        voice(0, 7);
        reg(R::CT_W, OpmTables::kNoiseWaveform);
        reg(R::LFRQ, c.lfrq);
        reg(R::NE_NFRQ, c.nfrq);
        reg(R::PMD_AMD, 0x7F);
        reg(R::PMS_AMS, 0x03);
        reg(R::AMSEN_D1R + 24, 0x80);
        key(0, kC2);
        const size_t period = size_t(std::lround(4294967296.0 / opm().tables().lfo_step[c.lfrq]));
        std::vector<double> am;
        StereoFrame f;
        for (size_t i = 0; i < 8 * period; ++i) {
            opm().generate(&f, 1);
            am.push_back(opm().op(24).att_base);
        }
        // It moves over most of its range...
        const auto [low, high] = std::minmax_element(am.begin(), am.end());
        EXPECT_GT(*high - *low, 500.0);
        // ... and one period later it has nothing in common with itself.
        const size_t n = am.size() - period;
        double mean_a = 0, mean_b = 0;
        for (size_t i = 0; i < n; ++i) {
            mean_a += am[i] / double(n);
            mean_b += am[i + period] / double(n);
        }
        double ab = 0, aa = 0, bb = 0;
        for (size_t i = 0; i < n; ++i) {
            ab += (am[i] - mean_a) * (am[i + period] - mean_b);
            aa += (am[i] - mean_a) * (am[i] - mean_a);
            bb += (am[i + period] - mean_b) * (am[i + period] - mean_b);
        }
        ASSERT_GT(aa, 0.0);
        EXPECT_LT(std::fabs(ab / std::sqrt(aa * bb)), 0.2);
    }
}

TEST_F(OpmTest, NoiseIsASeventeenBitMaximalSequence) {
    // At 62,500 frames a second NFRQ 31 shifts the register once a frame.
    start(62500);
    reg(R::NE_NFRQ, 31);
    ASSERT_EQ(opm().tables().noise_step[31], 65536u);
    const uint32_t first = opm().noise_register();
    std::vector<StereoFrame> f(1);
    uint32_t shifts = 0, ones = 0;
    do {
        opm().generate(f.data(), 1);
        ++shifts;
        ones += (opm().noise_register() >> 16) & 1;
        ASSERT_LT(opm().noise_register(), 1u << 17);
    } while (opm().noise_register() != first && shifts < 200000);
    EXPECT_EQ(shifts, 131071u);
    EXPECT_EQ(ones, 65535u);  // an m-sequence over the XNOR taps lacks the all-ones word
}

// ---- connections ----

TEST_F(OpmTest, EachConnectionRoutesItsOperators) {
    // The data sheet's diagrams: modulator -> modulated, and the carriers.
    enum { M1, C1, M2, C2 };
    struct Connection {
        std::vector<std::pair<int, int>> edges;
        std::vector<int> carriers;
    };
    const Connection connections[8] = {
        {{{M1, C1}, {C1, M2}, {M2, C2}}, {C2}},
        {{{M1, M2}, {C1, M2}, {M2, C2}}, {C2}},
        {{{M1, C2}, {C1, M2}, {M2, C2}}, {C2}},
        {{{M1, C1}, {C1, C2}, {M2, C2}}, {C2}},
        {{{M1, C1}, {M2, C2}}, {C1, C2}},
        {{{M1, C1}, {M1, M2}, {M1, C2}}, {C1, M2, C2}},
        {{{M1, C1}}, {C1, M2, C2}},
        {{}, {M1, C1, M2, C2}},
    };
    const uint8_t kKeyBit[4] = {kM1, kC1, kM2, kC2};
    const int kSlot[4] = {0, 16, 8, 24};
    auto play = [&](int con, uint8_t keys) {
        SetUp();
        voice(0, con);
        // Different multipliers, so that one operator modulating another shows.
        for (int k = 0; k < 4; ++k) reg(uint8_t(R::DT1_MUL + kSlot[k]), uint8_t(k + 1));
        key(0, keys);
        return left_of(run(2048));
    };
    for (int con = 0; con < 8; ++con) {
        const Connection& c = connections[con];
        auto carrier = [&](int op) { return std::count(c.carriers.begin(), c.carriers.end(), op) > 0; };
        auto edge = [&](int a, int b) { return std::count(c.edges.begin(), c.edges.end(), std::make_pair(a, b)) > 0; };
        std::vector<double> alone[4];
        for (int op = 0; op < 4; ++op) {
            alone[op] = play(con, kKeyBit[op]);
            const double energy = std::inner_product(alone[op].begin(), alone[op].end(), alone[op].begin(), 0.0);
            EXPECT_EQ(energy > 0, carrier(op)) << "connection " << con << " operator " << op;
        }
        for (int a = 0; a < 4; ++a) {
            for (int b = a + 1; b < 4; ++b) {
                const auto both = play(con, uint8_t(kKeyBit[a] | kKeyBit[b]));
                bool sum = true;
                for (size_t i = 0; i < both.size(); ++i) sum = sum && both[i] == alone[a][i] + alone[b][i];
                const bool interacts = (edge(a, b) && carrier(b)) || (edge(b, a) && carrier(a));
                EXPECT_EQ(!sum, interacts) << "connection " << con << " operators " << a << " and " << b;
            }
        }
    }
}

TEST_F(OpmTest, ModulationDepthFollowsTheModulatorsLevel) {
    // The modulator's output, halved, moves the carrier's sine-table position (1024
    // to a period): a modulator of amplitude A gives an index of A / 2 x 2 pi / 1024
    // and first sidebands of J1 / J0 of the carrier. Each operator's input in turn,
    // the other two operators silent.
    struct Case {
        int connection;
        int modulator_slot, carrier_slot;
        uint8_t keys;
    };
    const Case cases[] = {
        {0, 8, 24, kM2 | kC2},  // M2 -> C2
        {5, 0, 8, kM1 | kM2},   // M1 -> M2
        {6, 0, 16, kM1 | kC1},  // M1 -> C1
    };
    for (const Case& c : cases) {
        for (int tl : {40, 48, 56}) {
            SCOPED_TRACE(testing::Message() << "connection " << c.connection << " TL " << tl);
            SetUp();
            voice(0, c.connection, 0x3A);
            reg(uint8_t(R::TL + c.modulator_slot), uint8_t(tl));
            reg(uint8_t(R::DT1_MUL + c.modulator_slot), 0x03);  // at three times the carrier
            key(0, c.keys);
            const auto a = spectrum(left_of(run(65536)));
            const double fc = expected_frequency(0x3A, 0, 0, 1);
            const double amplitude = 8168.0 * std::exp2(-tl * 8 / 64.0);
            const double beta = amplitude / 2 * 2 * M_PI / 1024;
            const double ratio = std::cyl_bessel_j(1.0, beta) / std::cyl_bessel_j(0.0, beta);
            EXPECT_NEAR(line(a, fc + 3 * fc) / line(a, fc), ratio, ratio * 0.05);
            EXPECT_NEAR(line(a, 3 * fc - fc) / line(a, fc), ratio, ratio * 0.05);
        }
    }
}

TEST_F(OpmTest, FeedbackDepthDoublesWithEachFbStep) {
    // M1 alone modulates itself by the sum of its last two outputs x 2^(FB - 10)
    // table positions: for y = sin(wt + b y) the second harmonic is J2(2b) / b of
    // a first of 2 J1(b) / b.
    for (int fb = 1; fb <= 3; ++fb) {
        SCOPED_TRACE(fb);
        SetUp();
        voice(0, 7, 0x1A);  // low, so that the one-sample delay hardly matters
        reg(R::RL_FB_CONNECT, uint8_t(0xC0 | fb << 3 | 7));
        key(0, kM1);
        const auto out = left_of(run(65536));
        const auto a = spectrum(out);
        const double f = expected_frequency(0x1A, 0, 0, 1);
        const double b = 2 * 8168.0 * std::exp2(fb - 10) * 2 * M_PI / 1024;
        const double ratio = std::cyl_bessel_j(2.0, 2 * b) / (2 * std::cyl_bessel_j(1.0, b));
        EXPECT_NEAR(line(a, 2 * f) / line(a, f), ratio, ratio * 0.05);
    }
}

TEST_F(OpmTest, FeedbackAddsHarmonicsToM1) {
    std::vector<double> outs[8];
    for (int fb = 0; fb < 8; ++fb) {
        SetUp();
        voice(0, 7);
        reg(R::RL_FB_CONNECT, uint8_t(0xC0 | fb << 3 | 7));
        key(0, kM1);
        outs[fb] = left_of(run(4096));
    }
    // More feedback, more harmonics: the energy above the fundamental's band grows.
    auto harmonics = [](const std::vector<double>& s) {
        const auto a = spectrum(s);
        double above = 0, total = 0;
        for (size_t k = 1; k < a.size() / 2; ++k) {
            const double e = std::norm(a[k]);
            total += e;
            if (double(k) * kRate / double(a.size()) > 1.5 * expected_frequency(0x4A, 0, 0, 1)) above += e;
        }
        return above / total;
    };
    EXPECT_LT(harmonics(outs[0]), 0.01);
    for (int fb = 5; fb < 8; ++fb) EXPECT_GT(harmonics(outs[fb]), harmonics(outs[fb - 1])) << fb;
    EXPECT_GT(harmonics(outs[7]), 0.2);
}

// ---- outputs, volume, reset ----

TEST_F(OpmTest, ResetLeavesEverythingSilent) {
    for (const StereoFrame& f : run(20000)) {
        ASSERT_EQ(f.left, 0);
        ASSERT_EQ(f.right, 0);
    }
    for (int slot = 0; slot < 32; ++slot) EXPECT_EQ(opm().op(slot).env_level, Opm::kLevelSilent);
}

TEST_F(OpmTest, ChannelEnablesPickTheSides) {
    struct Case {
        uint8_t rl;
        bool left, right;
    };
    for (const Case& c :
         {Case{0x40, true, false}, Case{0x80, false, true}, Case{0xC0, true, true}, Case{0x00, false, false}}) {
        SetUp();
        voice(3, 7);
        reg(R::RL_FB_CONNECT + 3, uint8_t(c.rl | 7));
        key(3, kC2);
        int l = 0, r = 0;
        for (const StereoFrame& f : run(1000)) {
            l = std::max(l, std::abs(int(f.left)));
            r = std::max(r, std::abs(int(f.right)));
        }
        EXPECT_EQ(l > 8000, c.left) << int(c.rl);
        EXPECT_EQ(l == 0, !c.left) << int(c.rl);
        EXPECT_EQ(r > 8000, c.right) << int(c.rl);
        EXPECT_EQ(r == 0, !c.right) << int(c.rl);
    }
}

TEST_F(OpmTest, VolumeDividesTheClippedSum) {
    // Eight loud channels clip; the volume divides what is left.
    auto play = [&](int volume) {
        SetUp();
        opm().set_volume(volume);
        for (int ch = 0; ch < 8; ++ch) {
            voice(ch, 7);
            key(ch, kM1 | kC1 | kM2 | kC2);
        }
        return run(3000);
    };
    const auto full = play(16);
    int clipped = 0;
    for (const StereoFrame& f : full) clipped += f.left == 32767 || f.left == -32768;
    EXPECT_GT(clipped, 100);
    struct Case {
        int volume;
        double divisor;
    };
    for (const Case& c : {Case{12, 2.0}, Case{8, 4.0}, Case{1, 13.45}, Case{40, 1.0}, Case{0, 65536.0}}) {
        const auto out = play(c.volume);
        EXPECT_NEAR(opm().volume_divisor(), c.divisor, 0.01) << c.volume;
        for (size_t i = 0; i < out.size(); ++i) {
            ASSERT_EQ(out[i].left, int16_t(full[i].left / opm().volume_divisor())) << c.volume << " at " << i;
            ASSERT_EQ(out[i].right, int16_t(full[i].right / opm().volume_divisor())) << c.volume << " at " << i;
        }
        if (c.volume == 0) {
            for (const StereoFrame& f : out) ASSERT_EQ(f.left, 0);
        }
    }
}

TEST_F(OpmTest, ControlOutputsReachTheAdpcmClockAndTheFloppyDrives) {
    EXPECT_FALSE(opm().ct1());
    reg(R::CT_W, Opm::kCt1);
    EXPECT_TRUE(opm().ct1());
    EXPECT_FALSE(opm().ct2());
    reg(R::CT_W, 0);
    EXPECT_FALSE(opm().ct1());

    // CT2 forces the drives ready: an empty drive answers RECALIBRATE as ready.
    constexpr uint32_t kFdcData = io_map::kFdc.first + 3, kFdcSelect = io_map::kFdc.first + 7;
    constexpr uint8_t kRecalibrate = 0x07, kSenseInt = 0x08;
    struct Case {
        uint8_t ct;
        uint8_t st0;
    };
    for (const Case& c : {Case{0x00, 0x48}, Case{Opm::kCt2, 0x20}}) {
        m->ioc.reset();
        m->fdc.reset();
        reg(R::CT_W, c.ct);
        EXPECT_EQ(opm().ct2(), c.ct != 0);
        m->bus.write8(kFdcSelect, 0x80);
        m->bus.write8(kFdcData, kRecalibrate);
        m->bus.write8(kFdcData, 0x00);
        m->bus.write8(kFdcData, kSenseInt);
        EXPECT_EQ(m->bus.read8(kFdcData), c.st0) << int(c.ct);
        m->bus.read8(kFdcData);
    }
}

// The chip alone, its output pins on a probe: what the machine wires to the MFP,
// the ADPCM and the floppy drives is all the chip drives.
struct OpmPins {
    int irqs = 0;
    std::vector<bool> ct1, ct2;
    void irq() { ++irqs; }
    void on_ct1(bool level) { ct1.push_back(level); }
    void on_ct2(bool level) { ct2.push_back(level); }
};

struct OpmAlone {
    Opm opm;
    OpmPins pins;
    OpmAlone() {
        opm.irq_line.connect<&OpmPins::irq>(pins);
        opm.ct1_line.connect<&OpmPins::on_ct1>(pins);
        opm.ct2_line.connect<&OpmPins::on_ct2>(pins);
        opm.initialise(Opm::kClock, kRate);
        pins = OpmPins{};
    }
    void reg(uint8_t r, uint8_t v) {
        opm.write(Opm::kAddressPort, r);
        opm.write(Opm::kDataPort, v);
    }
};

TEST(OpmAlone, Ct1CarriesEachChangeAndCt2EveryWriteOfRegister1B) {
    struct Case {
        uint8_t value;
        std::vector<bool> ct1, ct2;
    };
    const Case cases[] = {
        {Opm::kCt1, {true}, {false}},
        {Opm::kCt1 | Opm::kCt2, {}, {true}},
        {Opm::kCt2 | 0x03, {false}, {true}},  // the LFO waveform bits drive no pin
        {0x03, {}, {false}},
        {0x00, {}, {false}},
    };
    OpmAlone chip;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "1B = 0x" << std::hex << int(c.value));
        chip.pins = OpmPins{};
        chip.reg(R::CT_W, c.value);
        EXPECT_EQ(chip.pins.ct1, c.ct1);
        EXPECT_EQ(chip.pins.ct2, c.ct2);
        EXPECT_EQ(chip.opm.ct1(), (c.value & Opm::kCt1) != 0);
        EXPECT_EQ(chip.opm.ct2(), (c.value & Opm::kCt2) != 0);
    }
    // Other registers leave both pins alone; the chip's reset writes 1B with 0.
    chip.reg(R::CT_W, Opm::kCt1 | Opm::kCt2);
    chip.pins = OpmPins{};
    chip.reg(R::LFRQ, 0xFF);
    chip.reg(R::TEST, 0xFF);
    EXPECT_TRUE(chip.pins.ct1.empty());
    EXPECT_TRUE(chip.pins.ct2.empty());
    chip.opm.reset();
    EXPECT_EQ(chip.pins.ct1, std::vector<bool>{false});
    EXPECT_EQ(chip.pins.ct2, std::vector<bool>{false});
}

TEST(OpmAlone, IrqPulsesWhenAnEnabledTimerFlagRisesWhileNoneIsSet) {
    constexpr uint32_t kPeriodA = 160;  // CLKA 1023: 64 clocks at 4 MHz
    OpmAlone chip;
    chip.reg(R::CLKA1, 0xFF);
    chip.reg(R::CLKA2, 0x03);
    chip.reg(R::CSM_IRQ, Opm::kLoadA);  // running, its flag not enabled
    chip.opm.timer_tick(kPeriodA);
    EXPECT_EQ(chip.pins.irqs, 0);
    chip.reg(R::CSM_IRQ, Opm::kLoadA | Opm::kIrqEnableA);
    chip.opm.timer_tick(kPeriodA - 1);
    EXPECT_EQ(chip.pins.irqs, 0);
    chip.opm.timer_tick(1);
    EXPECT_EQ(chip.pins.irqs, 1);
    // The flag stays set: later periods and timer B's flag add no pulse.
    chip.reg(R::CLKB, 0xFF);
    chip.reg(R::CSM_IRQ, Opm::kLoadA | Opm::kIrqEnableA | Opm::kLoadB | Opm::kIrqEnableB);
    chip.opm.timer_tick(2560);
    EXPECT_EQ(chip.opm.status(), Opm::kStatusTimerA | Opm::kStatusTimerB);
    EXPECT_EQ(chip.pins.irqs, 1);
    // Resetting only one flag leaves the other set: still no pulse.
    chip.reg(R::CSM_IRQ, Opm::kLoadA | Opm::kIrqEnableA | Opm::kLoadB | Opm::kIrqEnableB | Opm::kResetFlagA);
    chip.opm.timer_tick(kPeriodA);
    EXPECT_EQ(chip.pins.irqs, 1);
    // Both reset: the next one to expire pulses again.
    chip.reg(R::CSM_IRQ,
             Opm::kLoadA | Opm::kIrqEnableA | Opm::kLoadB | Opm::kIrqEnableB | Opm::kResetFlagA | Opm::kResetFlagB);
    EXPECT_EQ(chip.opm.status(), 0);
    chip.opm.timer_tick(kPeriodA);
    EXPECT_EQ(chip.pins.irqs, 2);
}

TEST_F(OpmTest, OutputDoesNotDependOnHowTheFramesAreAskedFor) {
    // A busy voice: every connection, feedback, LFO on both, noise, CSM by timer A,
    // and key changes between the requests.
    auto setup = [&] {
        SetUp();
        reg(R::LFRQ, 0xD0);
        reg(R::PMD_AMD, 0x50);
        reg(R::PMD_AMD, 0xC0);
        reg(R::CT_W, 0x02);
        reg(R::NE_NFRQ, 0x9A);
        for (int ch = 0; ch < 8; ++ch) {
            voice(ch, ch, 0x20 + 9 * ch);
            reg(uint8_t(R::RL_FB_CONNECT + ch), uint8_t(0xC0 | (ch & 7) << 3 | ch));
            reg(uint8_t(R::PMS_AMS + ch), uint8_t(ch << 4 | (ch & 3)));
            for (int k = 0; k < 4; ++k) {
                const uint8_t slot = uint8_t(ch + 8 * k);
                reg(uint8_t(R::TL + slot), uint8_t(10 + 7 * k));
                reg(uint8_t(R::KS_AR + slot), uint8_t(k << 6 | (12 + 5 * k)));
                reg(uint8_t(R::AMSEN_D1R + slot), uint8_t(0x80 | (3 + k)));
                reg(uint8_t(R::D1L_RR + slot), uint8_t(0x46 + k));
            }
        }
        reg(R::CLKA1, 0xF0);
        reg(R::CSM_IRQ, Opm::kCsm | Opm::kLoadA);
    };
    // Sixty scanline-like steps of 300 frames each, asked for in pieces of `piece`
    // (given what is left of the step).
    auto play = [&](uint32_t (*piece)(uint32_t)) {
        setup();
        std::vector<StereoFrame> all;
        for (int step = 0; step < 60; ++step) {
            if (step % 10 == 0) {
                for (int ch = 0; ch < 8; ++ch) key(ch, step % 20 ? 0 : uint8_t(0x78));
            }
            opm().timer_tick(640);
            for (uint32_t left = 300; left;) {
                const uint32_t n = std::min(left, piece(left));
                const auto out = run(n);
                all.insert(all.end(), out.begin(), out.end());
                left -= n;
            }
        }
        return all;
    };
    const auto whole = play([](uint32_t left) { return left; });
    struct Case {
        const char* what;
        uint32_t (*piece)(uint32_t);
    };
    const Case cases[] = {
        {"one by one", [](uint32_t) { return 1u; }},
        {"scanline shares", [](uint32_t left) { return left % 3 ? 3u : 2u; }},
        {"uneven", [](uint32_t left) { return 1 + (left * 37) % 129; }},
    };
    for (const Case& c : cases) {
        const auto all = play(c.piece);
        ASSERT_EQ(all.size(), whole.size()) << c.what;
        for (size_t i = 0; i < all.size(); ++i) {
            ASSERT_EQ(all[i].left, whole[i].left) << c.what << " frame " << i;
            ASSERT_EQ(all[i].right, whole[i].right) << c.what << " frame " << i;
        }
    }
}

// ---- save states ----

std::vector<uint8_t> save(Opm& chip, uint32_t version) {
    std::vector<uint8_t> bytes;
    StateWriter w(bytes, version);
    chip.serialize(w);
    return bytes;
}

bool load(Opm& chip, const std::vector<uint8_t>& bytes, uint32_t version) {
    for (StateReader::Pass pass : {StateReader::Pass::Check, StateReader::Pass::Apply}) {
        StateReader r(bytes.data(), bytes.size(), pass, version);
        chip.serialize(r);
        if (!r.complete()) return false;
    }
    chip.after_load();
    return true;
}

TEST_F(OpmTest, AStateTakenMidNoteGoesOnAsTheChipWould) {
    // A slow decay between two of its steps, under the noise LFO: a chip loaded
    // from the state makes the same frames, envelope steps and noise values alike.
    voice(0, 7, 0x3A);
    reg(R::CT_W, OpmTables::kNoiseWaveform);
    reg(R::LFRQ, 0xC0);
    reg(R::PMD_AMD, 0x40);
    reg(R::PMS_AMS, 0x02);
    reg(R::AMSEN_D1R + 24, 0x80 | 3);
    reg(R::D1L_RR + 24, 0xFF);
    key(0, kC2);
    run(12345);
    ASSERT_GT(opm().op(24).env_level >> 16, 0);
    Opm copy;
    copy.initialise(Opm::kClock, kRate);
    ASSERT_TRUE(load(copy, save(opm(), kNewestLayout), kNewestLayout));
    std::vector<StereoFrame> theirs(100000);
    copy.generate(theirs.data(), uint32_t(theirs.size()));
    const auto ours = run(uint32_t(theirs.size()));
    for (size_t i = 0; i < ours.size(); ++i) ASSERT_EQ(theirs[i].left, ours[i].left) << i;
    EXPECT_EQ(copy.op(24).env_level, opm().op(24).env_level);

    // A state of the format before the envelope clock and the sampled noise loads,
    // its envelope level in whole units, and the note goes on fading from there.
    const std::vector<uint8_t> old = save(opm(), 4);
    EXPECT_LT(old.size(), save(opm(), kNewestLayout).size());
    Opm earlier;
    earlier.initialise(Opm::kClock, kRate);
    ASSERT_TRUE(load(earlier, old, 4));
    EXPECT_EQ(earlier.op(24).env_level, opm().op(24).env_level);
    EXPECT_EQ(earlier.op(24).env_state, uint32_t(OpmOperator::kDecay));
    std::vector<StereoFrame> later(200000);
    earlier.generate(later.data(), uint32_t(later.size()));
    EXPECT_GT(earlier.op(24).env_level, opm().op(24).env_level);
    EXPECT_EQ(earlier.op(24).env_level & 0xFFFF, 0);
}

// ---- garbage ----

TEST_F(OpmTest, AnyRegisterValuesInAnyOrderStayInRange) {
    for (uint32_t rate : {1u, 100u, 11025u, 44100u, 192000u}) {
        SCOPED_TRACE(rate);
        start(rate);
        uint32_t seed = 12345 + rate;
        auto next = [&] {
            seed = seed * 1103515245u + 12345u;
            return seed >> 16;
        };
        for (int round = 0; round < 300; ++round) {
            for (int w = 0; w < 40; ++w) {
                // Mostly real registers, now and then the test register, the CSM
                // timer and key-ons of everything.
                const uint8_t r = uint8_t(next() & 0xFF), v = uint8_t(next() & 0xFF);
                reg(r, v);
                if (w % 8 == 0) reg(R::KON, uint8_t(next() | 0x78));
            }
            reg(R::CSM_IRQ, uint8_t(next() | Opm::kCsm | Opm::kLoadA));
            opm().timer_tick(next() % 3000);
            run(rate < 1000 ? next() % 3 + 1 : next() % 300 + 1);
        }
        // However it was left, a key-off of everything with the fastest release
        // comes back to silence.
        reg(R::CSM_IRQ, 0);
        reg(R::TEST, 0);
        reg(R::NE_NFRQ, 0);
        for (int ch = 0; ch < 8; ++ch) key(ch, 0);
        for (int slot = 0; slot < 32; ++slot) reg(uint8_t(R::D1L_RR + slot), 0x0F);
        run(std::max<uint32_t>(rate / 10, 4));
        for (int slot = 0; slot < 32; ++slot) EXPECT_EQ(opm().op(slot).env_state, uint32_t(OpmOperator::kOff)) << slot;
        for (const StereoFrame& f : run(100)) {
            ASSERT_EQ(f.left, 0);
            ASSERT_EQ(f.right, 0);
        }
        EXPECT_EQ(opm().status() & ~3, 0);
    }
}

// ---- real software ----

// The frames of a 16-bit stereo WAV file, and its rate; nullopt when it is not one.
struct Wav {
    uint32_t rate = 0;
    std::vector<StereoFrame> frames;
};
std::optional<Wav> read_wav(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    auto u16 = [&](size_t at) { return uint32_t(b[at] | b[at + 1] << 8); };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
        std::string(b.begin() + 8, b.begin() + 12) != "WAVE")
        return std::nullopt;
    Wav wav;
    bool format_ok = false;
    for (size_t at = 12; at + 8 <= b.size();) {
        const std::string id(b.begin() + long(at), b.begin() + long(at) + 4);
        const size_t size = u32(at + 4);
        if (at + 8 + size > b.size()) return std::nullopt;
        if (id == "fmt ") {
            format_ok = size >= 16 && u16(at + 8) == 1 && u16(at + 10) == 2 && u16(at + 22) == 16;
            wav.rate = u32(at + 12);
        } else if (id == "data" && format_ok) {
            for (size_t i = 0; i + 4 <= size; i += 4)
                wav.frames.push_back(StereoFrame{int16_t(u16(at + 8 + i)), int16_t(u16(at + 10 + i))});
            return wav;
        }
        at += 8 + size + (size & 1);
    }
    return std::nullopt;
}

class OpmHuman68k : public test::Human68kTest {
protected:
    // Boots Human68k from a floppy whose AUTOEXEC.BAT runs `program` (output to
    // OUT.TXT) and runs `frames` frames recording the sound: `wav` is the
    // recording, once the program has said it is done.
    void play(const std::string& program, int frames) {
        test::TempDir dir;
        test::install_ipl_rom(dir.path());
        const auto image = dir / "boot.xdf";
        const auto wav_path = dir / "out.wav";
        std::string command = program, error;
        for (char& c : command) c = char(std::toupper(static_cast<unsigned char>(c)));
        ASSERT_TRUE(test::make_boot_floppy(image, {{test::x_program(program)}, command + " > OUT.TXT", ""}, &error))
            << error;
        ASSERT_EQ(test::run_headless("--dir " + test::shell_quote(dir.path().string()) + " --fdd0 " +
                                         test::shell_quote(image.string()) + " --frames " + std::to_string(frames) +
                                         " --audio-out " + test::shell_quote(wav_path.string()),
                                     nullptr, &error),
                  0)
            << error;
        const auto out = test::read_floppy_file(image, "OUT.TXT");
        ASSERT_TRUE(out.has_value()) << "AUTOEXEC.BAT did not run";
        ASSERT_NE(out->find(program + " done"), std::string::npos) << *out;
        wav = read_wav(wav_path);
        ASSERT_TRUE(wav.has_value());
    }
    std::optional<Wav> wav;
};

// Human68k runs a program that plays a note through IOCS _OPMSET for two seconds;
// what the sound card would have played has that note at its level and pitch.
TEST_F(OpmHuman68k, NoteSetThroughTheIocsSoundsAtItsPitchAndLevel) {
    ASSERT_NO_FATAL_FAILURE(play("x_opm", 500));
    const Settings defaults;
    ASSERT_EQ(wav->rate, uint32_t(defaults.SampleRate));
    // The sounding stretch: from the first to the last frame above a small level.
    const auto& f = wav->frames;
    size_t first = f.size(), last = 0;
    for (size_t i = 0; i < f.size(); ++i) {
        if (std::abs(f[i].left) > 500) {
            first = std::min(first, i);
            last = i;
        }
    }
    ASSERT_LT(first, last) << "no note in the output";
    const double seconds = double(last - first) / wav->rate;
    EXPECT_NEAR(seconds, 2.0, 0.1);
    // Around its middle: a full-level sine at the volume setting's divisor, the
    // same on both sides, at the note's pitch.
    const size_t middle = (first + last) / 2;
    std::vector<double> left, right;
    int peak_left = 0, peak_right = 0;
    for (size_t i = middle - 8192; i < middle + 8192; ++i) {
        left.push_back(f[i].left);
        right.push_back(f[i].right);
        peak_left = std::max(peak_left, std::abs(int(f[i].left)));
        peak_right = std::max(peak_right, std::abs(int(f[i].right)));
    }
    const double level = 8168.0 / std::pow(1.189207115, 16 - defaults.OPM_Volume);
    EXPECT_NEAR(peak_left, level, level * 0.02);
    EXPECT_NEAR(peak_right, level, level * 0.02);
    const double pitch = expected_frequency(0x4A, 0, 0, 1);
    EXPECT_NEAR(peak_frequency(left, wav->rate), pitch, pitch * 0.003);
    EXPECT_NEAR(peak_frequency(right, wav->rate), pitch, pitch * 0.003);
    // Released at RR 15: silent within a few milliseconds, and to the end.
    for (size_t i = last + size_t(wav->rate / 100); i < f.size(); ++i) ASSERT_EQ(f[i].left, 0) << i;
}

// Human68k runs a program that plays three long notes one after another, each
// fading at one of the low rates (D2R 1, D2R 2, D1R 3 at KC 0x3A, so rates 3, 5
// and 7); in what the sound card would have played each fades at the chip's pace.
TEST_F(OpmHuman68k, LongNotesFadeAtTheChipsLowRates) {
    ASSERT_NO_FATAL_FAILURE(play("x_opm_decay", 1000));
    const auto& f = wav->frames;
    const double rate = wav->rate;

    // The notes: stretches of sound apart by more than a quarter of a second.
    std::vector<std::pair<size_t, size_t>> notes;
    for (size_t i = 0; i < f.size(); ++i) {
        if (std::abs(f[i].left) < 200) continue;
        if (notes.empty() || i - notes.back().second > size_t(rate / 4))
            notes.emplace_back(i, i);
        else
            notes.back().second = i;
    }
    ASSERT_EQ(notes.size(), 3u);
    const int rates[3] = {3, 5, 7};
    for (size_t k = 0; k < notes.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "rate " << rates[k]);
        const auto [first, last] = notes[k];
        EXPECT_NEAR((last - first) / rate, 3.0, 0.1);
        // The level in dB of every window's peak, by a least-squares line through
        // the note (less its ends).
        constexpr size_t kWindow = 1024;
        double n = 0, st = 0, sl = 0, stt = 0, stl = 0;
        for (size_t at = first + size_t(rate / 5); at + kWindow < last - size_t(rate / 5); at += kWindow) {
            int peak = 0;
            for (size_t i = at; i < at + kWindow; ++i) peak = std::max(peak, std::abs(int(f[i].left)));
            const double t = (at - first) / rate, level = 20.0 * std::log10(peak);
            n += 1;
            st += t;
            sl += level;
            stt += t * t;
            stl += t * level;
        }
        const double slope = (n * stl - st * sl) / (n * stt - st * st);
        // One unit is 1/64 octave.
        const double expected = -kClock / 192.0 / ticks_per_unit(rates[k]) * 20.0 * std::log10(2.0) / 64.0;
        EXPECT_NEAR(slope, expected, std::fabs(expected) * 0.05);
    }
}

}  // namespace
}  // namespace mivoda
