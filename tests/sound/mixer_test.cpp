// The sound output: frames by emulated time into the host's ring, a register write
// heard from the frame of its instant, and the start-up paths with and without a
// host that can play.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <optional>
#include <string>

#include "machine/machine.h"
#include "sound_fixture.h"
#include "support/spectrum.h"
#include "support/test_support.h"
#include "wav_analysis.h"

namespace mivoda {
namespace {

class MixerTest : public test::SoundFixture {
protected:
    // The stream open and playing at `rate`, from emulated time 0.
    void open(uint32_t rate) {
        build(rate);
        m->clock.set_now(0);
        ASSERT_TRUE(m->mixer.open(rate, 50));
        m->mixer.play();
    }
    // Emulated time `t` between two scanlines, and the mixer caught up with it.
    void at(uint64_t t) {
        m->clock.set_now(t);
        m->mixer.catch_up();
    }
    // The frames played from emulated time `from` to `to`, taken from the host's
    // ring every hundredth of a second, as a card would.
    std::vector<StereoFrame> play(uint64_t from, uint64_t to) {
        std::vector<StereoFrame> frames;
        for (uint64_t t = from; t < to;) {
            t = std::min(to, t + kSecond / 100);
            at(t);
            const std::vector<StereoFrame> some = rec.played();
            frames.insert(frames.end(), some.begin(), some.end());
        }
        return frames;
    }
    // The Mercury unit at 22,050 Hz holding `pairs` copies of one pair.
    void mercury_holds(uint32_t pairs, int16_t left, int16_t right) {
        write(0xECC091, 0x0C);  // 22,050 Hz, both channels
        for (uint32_t i = 0; i < pairs; ++i) {
            write16(0xECC080, uint16_t(left));
            write16(0xECC080, uint16_t(right));
        }
    }
    // The ADPCM playing, both outputs on, its ring down to one saturated entry.
    void adpcm_holds_full_scale() {
        port_c(0x08);
        write(Adpcm::kRegCommand, Adpcm::kCmdStart);
        for (int i = 0; i < 40; ++i) write(Adpcm::kRegData, 0x77);
        m->adpcm.skip(m->adpcm.buffered() - 1);
    }
    void opm(uint8_t reg, uint8_t value) {
        write(io_map::kOpm.first + Opm::kAddressPort, reg);
        write(io_map::kOpm.first + Opm::kDataPort, value);
    }
    // Channel 0 as one sine carrier at full level, attack and release instant.
    void opm_sine() {
        m->opm.initialise(Opm::kClock, m->mixer.rate());
        m->opm.set_volume(16);
        opm(Opm::Reg::RL_FB_CONNECT, 0xC7);  // both sides, algorithm 7
        opm(Opm::Reg::KC, 0x4A);             // A4
        for (uint8_t slot : {0, 8, 16, 24}) {
            opm(uint8_t(Opm::Reg::DT1_MUL + slot), 0x01);
            opm(uint8_t(Opm::Reg::TL + slot), slot == 24 ? 0x00 : 0x7F);  // C2 alone
            opm(uint8_t(Opm::Reg::KS_AR + slot), 0x1F);
            opm(uint8_t(Opm::Reg::D1L_RR + slot), 0x0F);
        }
    }
    static constexpr uint8_t kKeyOnC2 = 0x40;  // register 08: channel 0, slot C2
};

TEST_F(MixerTest, TheLatencyFollowsRateAndBufferLength) {
    struct Case {
        uint32_t rate, length, latency;
    };
    const Case cases[] = {{22050, 50, 2756}, {44100, 50, 5512}, {48000, 200, 24000}, {11025, 10, 275}, {0, 50, 0}};
    for (const Case& c : cases) EXPECT_EQ(Mixer::latency_frames_for(c.rate, c.length), c.latency) << c.rate;
    ASSERT_TRUE(m->mixer.open(22050, 50));
    EXPECT_EQ(rec.audio_latency, 2756) << "the host keeps its ring at this level";
    EXPECT_GE(rec.ring.capacity(), AudioRing::capacity_for(22050, 2756));
}

// The stream owes floor(t x rate / 10,000,000) frames at emulated time t, counted
// since start-up: fractions of a frame carry from one call to the next, however
// the time is cut, and a second call at the same time makes nothing.
TEST_F(MixerTest, TheFramesMadeAreThoseOfTheEmulatedTimeExactly) {
    struct Case {
        uint32_t rate;
        std::vector<uint64_t> times;  // 100 ns units, one catch-up at each
    };
    const Case cases[] = {
        {22050, {kSecond * 100 / 22050, kSecond * 101 / 22050, kSecond * 101 / 22050, kSecond / 4}},
        {44100, {1, 2, 226, 227, 453, 454, 100000, 100001}},             // 226.76 units a frame
        {48000, {640, 1280, 1920, 2560, 3200, 3840, 4480, 5120, 5760}},  // lines of 64 us: 3.072 frames each
        {11025, {kSecond / 3, 2 * kSecond / 3, kSecond}},
    };
    for (const Case& c : cases) {
        open(c.rate);
        size_t played = 0;
        for (uint64_t t : c.times) {
            at(t);
            played += rec.played().size();
            const uint64_t owed = uint64_t((unsigned __int128)t * c.rate / kSecond);
            ASSERT_EQ(played, owed) << c.rate << " Hz at " << t;
            ASSERT_EQ(m->mixer.frames_made(), owed) << c.rate << " Hz at " << t;
        }
        EXPECT_EQ(rec.ring.overruns(), 0u);
    }
    // Far into a run (a hundred days) the count is still exact.
    const uint64_t late = 100ull * 86400 * kSecond + 12345;
    EXPECT_EQ(Mixer::frames_at(late, 192000), uint64_t((unsigned __int128)late * 192000 / kSecond));
}

// A register write inside a scanline is heard from the frame of its instant: the
// frames before it are made, silent, before the key goes on.
TEST_F(MixerTest, AKeyOnIsHeardFromTheFrameOfItsInstant) {
    constexpr int32_t kBudget = 100000;  // a long line: 10 ms of 10 MHz cycles
    for (int32_t ran : {0, 1000, 37519, 50000, 99000}) {
        open(44100);
        opm_sine();
        constexpr uint64_t kStart = kSecond / 10;
        at(kStart);  // a tenth of a second of silence made
        const uint64_t line_start = m->mixer.frames_made();
        rec.played();
        m->cpu.ctx.cycles = kBudget;
        m->clock.begin_line(Clock::kUnitMhz);
        m->cpu.ctx.cycles = kBudget - ran;  // the CPU is `ran` cycles into the line
        opm(Opm::Reg::KON, kKeyOnC2);
        m->cpu.ctx.cycles = -3;  // the rest of the line runs
        m->clock.end_line();
        m->mixer.catch_up();
        const std::vector<StereoFrame> line = rec.played();
        const uint64_t onset = Mixer::frames_at(kStart + uint64_t(ran), 44100) - line_start;
        ASSERT_EQ(line.size(), Mixer::frames_at(kStart + kBudget + 3, 44100) - line_start);
        for (size_t i = 0; i < onset; ++i) ASSERT_EQ(line[i].left, 0) << "before the key, frame " << i << ", " << ran;
        size_t first = onset;
        while (first < line.size() && line[first].left == 0) ++first;
        EXPECT_LE(first, onset + 2) << "the note starts at its instant, " << ran;
    }
}

// While the ADPCM plays, its share of each scanline's frames is made at the line's
// end and the OPM's waits for a block; a key-on between two line ends is still
// heard from the frame of its instant, and every frame before it is the same as
// in a run without it.
TEST_F(MixerTest, WhileTheAdpcmPlaysAKeyOnIsStillHeardFromTheFrameOfItsInstant) {
    constexpr uint64_t kStart = kSecond / 10;
    constexpr int kLines = 200, kKeyLine = 150;
    constexpr uint64_t kKeyAt = kStart + kKeyLine * kLine - 300;  // inside line 150
    std::vector<std::vector<StereoFrame>> runs;
    for (const bool key_on : {false, true}) {
        open(22050);
        opm_sine();
        adpcm_holds_full_scale();
        at(kStart);  // the coupling has let most of the held level go
        rec.played();
        for (int line = 1; line <= kLines; ++line) {
            const uint64_t end = kStart + uint64_t(line) * kLine;
            if (key_on && line == kKeyLine) {
                m->clock.set_now(kKeyAt);
                opm(Opm::Reg::KON, kKeyOnC2);
            }
            m->clock.set_now(end);
            ASSERT_FALSE(m->adpcm.idle()) << "the ADPCM plays throughout";
            m->mixer.end_of_line();
        }
        at(kStart + kLines * kLine);
        runs.push_back(rec.played());
    }
    ASSERT_EQ(runs[0].size(), Mixer::frames_at(kStart + kLines * kLine, 22050) - Mixer::frames_at(kStart, 22050));
    ASSERT_EQ(runs[1].size(), runs[0].size());
    const size_t onset = Mixer::frames_at(kKeyAt, 22050) - Mixer::frames_at(kStart, 22050);
    EXPECT_NE(runs[0][onset / 2].left, 0) << "the ADPCM's share is in the frames";
    size_t first = 0;
    while (first < runs[0].size() && runs[0][first].left == runs[1][first].left) ++first;
    EXPECT_GE(first, onset) << "nothing of the note before its instant";
    EXPECT_LE(first, onset + 2) << "the note starts at its instant";
}

TEST_F(MixerTest, NoRateMeansNoStreamAndNoWarning) {
    m->settings.SampleRate = 0;
    m->open_sound();
    EXPECT_FALSE(m->mixer.has_buffer());
    EXPECT_FALSE(m->sound_ok);
    EXPECT_TRUE(rec.messages.empty());
    // Nothing is made and the host is never asked for a stream...
    mercury_holds(10, 1000, 1000);
    const uint32_t held = m->mercury.buffered();
    at(kSecond);
    EXPECT_EQ(rec.audio_opens, 0);
    EXPECT_EQ(m->mercury.buffered(), held);
    EXPECT_FALSE(m->mixer.playing());
    // ... while the sound chips still pace their DMA, as the guest sees.
    start_dma(kMercuryChannel, kSamples, 1000, 0xECC080, true);
    run(kSecond / 100);
    EXPECT_EQ(mtc(kMercuryChannel), 1000 - 2 * 220);
}

TEST_F(MixerTest, TheOpmStoresThenTheAdpcmAndTheMercuryUnitAddWithClipping) {
    open(22050);
    adpcm_holds_full_scale();  // 2047 x 16 = 32752 on both sides
    mercury_holds(3000, 30000, -30000);
    // Two batches and more: a first generator that added instead of storing would
    // carry one batch's sum into the next, one that ran after the Mercury unit
    // would wipe its share out.
    at(kSecond / 10);
    const std::vector<StereoFrame> frames = rec.played();
    ASSERT_EQ(frames.size(), 2205u);
    // The ADPCM's share comes through its coupling, whole at first and dying away
    // (the right side never clips, so it shows the share); the sum clips once.
    EXPECT_EQ(frames.front().right + 30000, 32752) << "an uncharged coupling passes the first frame whole";
    int32_t last_share = 32752;
    for (size_t i = 0; i < frames.size(); ++i) {
        const int32_t share = frames[i].right + 30000;
        ASSERT_LE(share, last_share) << "frame " << i;
        ASSERT_GT(share, 0) << "frame " << i;
        ASSERT_EQ(frames[i].left, std::min(32767, share + 30000)) << "frame " << i;
        last_share = share;
    }
    EXPECT_EQ(frames.front().left, 32767) << "clipped";
    EXPECT_LT(frames.back().left, 32767) << "no longer clipped";
}

// The board's AC coupling of the ADPCM: a first-order high-pass whose corner is a
// few hertz, at every output rate. A held level falls to 1/e in one time constant
// and a sine loses 3 dB at the corner; an octave above the bass it is gone from
// (20 Hz and up) hardly anything is lost.
TEST(AcCoupling, IsAFirstOrderHighPassWithItsCornerAtAFewHertz) {
    const double tau = 1.0 / (2 * std::numbers::pi * AcCoupling::kCornerHz);
    EXPECT_GE(AcCoupling::kCornerHz, 2.0);
    EXPECT_LE(AcCoupling::kCornerHz, 5.0);
    for (const uint32_t rate : {11025u, 22050u, 44100u, 48000u, 96000u, 192000u}) {
        SCOPED_TRACE(::testing::Message() << rate << " Hz");
        AcCoupling c;
        c.set_rate(rate);
        c.discharge();
        const auto frames = size_t(std::lround(tau * rate));
        int32_t out = 0;
        for (size_t i = 0; i <= frames; ++i) out = c.pass(0, 30000);
        EXPECT_NEAR(out, 30000 / std::numbers::e, 30000 * 0.005);
        EXPECT_EQ(c.pass(1, 0), 0) << "each side has its own charge";
        struct Tone {
            double hz, gain;
        };
        for (const Tone& t : {Tone{AcCoupling::kCornerHz, std::sqrt(0.5)}, Tone{20.0, 0.98}, Tone{100.0, 0.999}}) {
            // Past the first second the charge follows the tone: measure the next.
            c.discharge();
            double in_power = 0, out_power = 0;
            for (uint32_t i = 0; i < 2 * rate; ++i) {
                const double x = 20000 * std::sin(2 * std::numbers::pi * t.hz * i / rate);
                const int32_t y = c.pass(0, int32_t(std::lround(x)));
                if (i < rate) continue;
                in_power += x * x;
                out_power += double(y) * y;
            }
            const double gain = std::sqrt(out_power / in_power);
            if (t.hz == AcCoupling::kCornerHz) {
                EXPECT_NEAR(gain, t.gain, 0.01) << t.hz << " Hz";
            } else {
                EXPECT_GE(gain, t.gain) << t.hz << " Hz";
            }
        }
    }
}

// The chip holds the last level of a sample, but the board passes no level held
// for long: after playback stops the output dies away to within 100 of zero in
// half a second and settles at zero, falling all the way without overshooting.
TEST_F(MixerTest, TheAdpcmsLastLevelDiesAwayAfterPlaybackStops) {
    struct Case {
        uint32_t rate;
        int volume;
        uint8_t byte;  // the sample: 40 of it, then stop
        int32_t held;
    };
    const Case cases[] = {
        {44100, 16, 0x77, 2047 * 16},
        {22050, 12, 0x77, 2047 * 8},
        {48000, 16, 0xFF, -2048 * 16},
        {11025, 12, 0xFF, -2048 * 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rate << " Hz, held " << c.held);
        open(c.rate);
        m->adpcm.set_volume(c.volume);
        port_c(0x08);
        write(Adpcm::kRegCommand, Adpcm::kCmdStart);
        for (int i = 0; i < 40; ++i) write(Adpcm::kRegData, c.byte);
        write(Adpcm::kRegCommand, Adpcm::kCmdStop);
        const size_t played_out = m->adpcm.buffered();  // the frame the chip starts holding at
        const std::vector<StereoFrame> frames = play(0, kSecond);
        ASSERT_EQ(frames.size(), c.rate);
        EXPECT_EQ(m->adpcm.output().left, c.held) << "the chip still holds it";
        EXPECT_GT(std::abs(frames[played_out].left), std::abs(c.held) / 2) << "what the stop leaves is heard";
        const size_t half_second = played_out + c.rate / 2;
        for (size_t i = played_out; i < frames.size(); ++i) {
            ASSERT_EQ(frames[i].right, frames[i].left) << i;
            ASSERT_GE(frames[i].left * (c.held > 0 ? 1 : -1), 0) << "overshoot at " << i;
            ASSERT_LE(std::abs(frames[i].left), std::abs(frames[i - 1].left)) << i;
            if (i >= half_second) {
                ASSERT_LT(std::abs(frames[i].left), 100) << i;
            }
        }
        EXPECT_EQ(frames.back().left, 0);
        EXPECT_TRUE(m->mixer.adpcm_coupling().settled(m->adpcm.output()));
    }
}

// While a sample plays, a level its predictor wandered to (a quiet tone riding
// on an offset) does not stay in the output either.
TEST_F(MixerTest, TheAdpcmsSlowLevelDoesNotReachTheOutputWhilePlaying) {
    open(44100);
    port_c(0x08);  // 15,625 Hz: 0.9 s of sample fills the ring
    write(Adpcm::kRegCommand, Adpcm::kCmdStart);
    write(Adpcm::kRegData, 0x77);
    write(Adpcm::kRegData, 0x77);                                 // up by about 1,100 steps
    for (int i = 0; i < 7000; ++i) write(Adpcm::kRegData, 0x91);  // a faint tone there
    const std::vector<StereoFrame> frames = play(0, kSecond * 85 / 100);
    ASSERT_TRUE(m->adpcm.playing());
    ASSERT_GT(m->adpcm.buffered(), 0u) << "still playing the sample";
    EXPECT_GT(m->adpcm.output().left, 5000) << "the chip's output sits at the offset";
    // The last 0.3 s, in windows of 10 ms: the mean is the slow level.
    for (size_t start = frames.size() - 13230; start + 441 <= frames.size(); start += 441) {
        double sum = 0;
        for (size_t i = start; i < start + 441; ++i) sum += frames[i].left;
        ASSERT_LT(std::abs(sum / 441), 100) << "at frame " << start;
    }
}

TEST_F(MixerTest, TheGeneratorsRingsDrainByTheFramesOwed) {
    open(22050);
    mercury_holds(8000, 1, 1);
    const uint32_t before = m->mercury.buffered();
    at(kSecond * 100 / 22050);  // 99.999 frames' worth
    EXPECT_EQ(m->mercury.buffered(), before - 99);
    at(kSecond * 101 / 22050);  // 0.999 more: the fraction carried makes the 100th
    EXPECT_EQ(m->mercury.buffered(), before - 100);
}

// The host's ring takes what fits and refuses the rest, counted: the frames
// waiting are never overwritten, and the generators run on the emulated time all
// the same.
TEST_F(MixerTest, AFullRingRefusesFramesWithoutOverwritingAny) {
    open(22050);
    mercury_holds(100, 7, 7);
    at(kSecond / 22050 * 100 + 100);  // 100 frames of 7
    mercury_holds(20000, -9, -9);
    const uint32_t capacity = rec.ring.capacity();
    at(kSecond * 3);  // far more than the ring holds
    EXPECT_EQ(rec.ring.fill(), capacity);
    EXPECT_GT(rec.ring.overruns(), 0u);
    EXPECT_EQ(rec.ring.frames_refused(), Mixer::frames_at(kSecond * 3, 22050) - capacity);
    const std::vector<StereoFrame> frames = rec.played();
    for (size_t i = 0; i < 100; ++i) ASSERT_EQ(frames[i].left, 7) << i;
    EXPECT_EQ(frames[100].left, -9);
    EXPECT_EQ(m->mixer.frames_made(), Mixer::frames_at(kSecond * 3, 22050));
}

TEST_F(MixerTest, WithNoOneListeningNothingIsMadeButTheRingsDrainTheSame) {
    std::vector<uint32_t> drained;
    for (bool heard : {true, false}) {
        open(22050);
        m->mixer.set_heard(heard);
        adpcm_holds_full_scale();
        for (int i = 0; i < 400; ++i) write(Adpcm::kRegData, 0x17);
        mercury_holds(3000, 5, 5);
        for (uint64_t line = 1; line <= 1000; ++line) at(line * kLine);
        drained.push_back(m->adpcm.buffered());
        drained.push_back(m->mercury.buffered());
        EXPECT_EQ(rec.ring.fill() != 0, heard) << heard;
    }
    EXPECT_EQ(drained[0], drained[2]);
    EXPECT_EQ(drained[1], drained[3]);
}

// Frames no one hears wait while the ADPCM and the Mercury unit are idle; the board's
// DMA starting to fill its ring catches them up to the start of that scanline first,
// so the ring drains (and the DMA goes on) exactly as when every line's frames are
// made at its end, which is what a listener gets.
TEST_F(MixerTest, UnheardIdleLinesWaitAndTheBoardDrainsAsHeard) {
    std::vector<std::vector<uint32_t>> traces;
    for (const bool heard : {true, false}) {
        // Two ring entries for each of the board's samples: a refill brings more
        // than the frames one scanline owes.
        open(44100);
        m->full_reset();
        m->mixer.set_heard(heard);
        write(0xECC091, 0x0C);  // 22,050 Hz, both channels
        std::vector<uint32_t> trace;
        for (int frame = 0; frame < 30; ++frame) {
            if (frame == 10) start_dma(kMercuryChannel, kSamples, 3000, 0xECC080, true);
            m->run_frame();
            trace.push_back(m->mercury.buffered());
            trace.push_back(mtc(kMercuryChannel));
        }
        EXPECT_EQ(m->mixer.frames_made(), Mixer::frames_at(m->clock.now(), 44100)) << heard;
        traces.push_back(trace);
    }
    EXPECT_GT(traces[0][21], 0u) << "the board plays";
    EXPECT_EQ(traces[0], traces[1]);
}

TEST_F(MixerTest, StopsAroundMenusAndDialogsNest) {
    ASSERT_TRUE(m->mixer.open(22050, 50));
    EXPECT_FALSE(rec.audio_playing) << "playback waits for the start-up's play";
    m->mixer.play();
    EXPECT_TRUE(rec.audio_playing);
    m->mixer.pause();  // a menu
    EXPECT_FALSE(rec.audio_playing);
    m->mixer.pause();  // a dialog from it
    m->mixer.resume();
    EXPECT_FALSE(rec.audio_playing) << "the menu is still open";
    m->mixer.resume();
    EXPECT_TRUE(rec.audio_playing);
    m->mixer.resume();  // one too many changes nothing
    m->mixer.pause();
    EXPECT_FALSE(rec.audio_playing);
    m->mixer.resume();
    EXPECT_TRUE(rec.audio_playing);
}

// Time run while playback is stopped is made (the chips go on) but not played.
TEST_F(MixerTest, TheTimeRunWhileStoppedIsNotPlayedLater) {
    open(22050);
    at(kSecond / 10);
    m->mixer.pause();
    at(kSecond / 5);
    m->mixer.resume();
    at(kSecond / 5 + kSecond / 10);
    EXPECT_EQ(rec.ring.fill(), 2u * 2205u);
    EXPECT_EQ(rec.ring.overruns(), 0u);
}

TEST_F(MixerTest, HostWithoutSoundWarnsOnlyWithDSAlert) {
    struct Case {
        int32_t rate, length;
        bool host_plays, alert, warned;
    };
    const Case cases[] = {
        {22050, 50, false, true, true},    // the host cannot play
        {22050, 50, false, false, false},  // ... and the user asked for no warning
        {22050, 50, true, true, false},    // it can
        {-5, 50, true, true, true},        // a garbage rate from the file
        {22050, 0, true, true, true},      // a garbage buffer length
        {50000000, 50, true, true, true},  // a rate no host plays
    };
    for (const Case& c : cases) {
        test::RecordingHost r;
        r.audio_ok = c.host_plays;
        Host h = r.host();
        Machine machine(h, "/nonexistent");
        machine.settings.SampleRate = c.rate;
        machine.settings.BufferSize = c.length;
        machine.settings.DSAlert = c.alert;
        machine.open_sound();
        EXPECT_EQ(!r.messages.empty(), c.warned) << c.rate << " " << c.length;
        if (c.warned) {
            EXPECT_EQ(r.messages[0], kMsgSoundFailed.english);
        }
        EXPECT_EQ(machine.sound_ok, c.host_plays && !c.warned);
    }
}

// The Mercury unit playing a square wave through DMA (ipl_mercury_tone): the WAV is
// what a sound card would have played, as long as the emulated time, holding
// exactly the program's samples at the default volume.
TEST(HeadlessAudio, TheFileHoldsWhatTheMachinePlayedForTheEmulatedTime) {
    test::TempDir dir;
    test::write_file(dir / "iplrom.dat", test::read_file(test::test_program("ipl_mercury_tone")));
    test::write_file(dir / "cgrom.dat", {});
    std::string out, err;
    int status = test::run_command(std::string(MIVODA_HEADLESS) + " --dir " + dir.path().string() +
                                       " --frames 120 --stats --audio-out " + (dir / "a.wav").string(),
                                   &out, &err);
    ASSERT_EQ(status, 0) << err;
    const std::optional<test::Wav> wav = test::read_wav(dir / "a.wav");
    ASSERT_TRUE(wav.has_value());
    EXPECT_EQ(wav->sample_rate, 22050u);  // the default SampleRate
    EXPECT_EQ(wav->data_size, wav->file_size - 44);
    EXPECT_EQ(wav->riff_size, wav->file_size - 8);
    // At 10 MHz a line's device time is its cycles, so the frames played are the
    // cycles run x rate / 10,000,000.
    const size_t at = out.find("cycles=");
    ASSERT_NE(at, std::string::npos);
    const double seconds = double(std::stoull(out.substr(at + 7))) * 100e-9;
    EXPECT_NEAR(double(wav->left.size()), seconds * 22050, 1.0);

    // The program's 22,000 pairs at 22,050 Hz, 8000 / -4000 and back every 50
    // samples; MCR_Volume 12 halves them.
    const test::Span span = test::moving_span(wav->left);
    ASSERT_GT(span.size(), 0u) << "silence";
    EXPECT_NEAR(double(span.size()), 22000.0, 100.0);
    for (size_t i = span.begin; i < span.end; ++i) {
        ASSERT_TRUE(wav->left[i] == 4000 || wav->left[i] == -4000) << i << ": " << wav->left[i];
        ASSERT_EQ(wav->right[i], -wav->left[i] / 2) << i;
    }
    EXPECT_NEAR(test::peak_frequency(wav->left, span.begin, span.end, 22050, 50, 2000), 220.5, 1.0);
    EXPECT_NEAR(test::ac_rms(wav->left, span), 4000.0, 40.0);
}

// A run of the headless runner recording at `rate`: its WAV and the CPU cycles its
// --stats line reports.
struct Recording {
    std::optional<test::Wav> wav;
    uint64_t cycles = 0;
    std::string stats;
};
Recording record(const char* program, uint32_t rate, int frames, int clock = 0) {
    test::TempDir dir;
    test::write_file(dir / "iplrom.dat", test::read_file(test::test_program(program)));
    test::write_file(dir / "cgrom.dat", {});
    test::write_text(dir / "tobrane.ini", "[Tobrane]\nSampleRate=" + std::to_string(rate) + "\n");
    std::string out, err;
    const int status = test::run_command(std::string(MIVODA_HEADLESS) + " --dir " + dir.path().string() + " --frames " +
                                             std::to_string(frames) + " --clock " + std::to_string(clock) +
                                             " --stats --audio-out " + (dir / "a.wav").string(),
                                         &out, &err);
    EXPECT_EQ(status, 0) << err;
    Recording r;
    r.wav = test::read_wav(dir / "a.wav");
    r.stats = out;
    const size_t at = out.find("cycles=");
    if (at != std::string::npos) r.cycles = std::stoull(out.substr(at + 7));
    return r;
}

// The file holds the frames of the emulated time run, to the frame, at every CPU
// clock and rate: emulated time is the cycles run at 10 MHz's 100 ns each.
TEST(HeadlessAudio, TheFileHoldsTheFramesOfTheEmulatedTimeToTheFrame) {
    struct Case {
        int clock;
        uint32_t mhz, rate;
        int frames;
    };
    const Case cases[] = {{0, 10, 22050, 61}, {1, 16, 44100, 45}, {2, 24, 48000, 30}, {0, 10, 11025, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE("clock " + std::to_string(c.clock) + ", " + std::to_string(c.rate) + " Hz");
        const Recording r = record("ipl_mercury_tone", c.rate, c.frames, c.clock);
        ASSERT_TRUE(r.wav.has_value());
        ASSERT_GT(r.cycles, 0u);
        const uint64_t time = r.cycles * Clock::kUnitMhz / c.mhz;
        EXPECT_EQ(r.wav->left.size(), Mixer::frames_at(time, c.rate));
        EXPECT_NE(r.stats.find(" audio_underruns=0 audio_overruns=0"), std::string::npos) << r.stats;
    }
}

// Notes keyed at the OPM's timer B interrupts (ipl_opm_notes) start in the file
// exactly as far apart as the interrupts are: every second timer B period, within
// a fraction of a millisecond (the timer counts in scanlines).
TEST(HeadlessAudio, NotesKeyedOnTimerBStartOnePeriodApart) {
    constexpr uint32_t kRate = 44100;
    constexpr double kTimerB = 2560.0 * (256 - 0xC5) * 100e-9;  // CLKB 0xC5: 15.104 ms
    const Recording r = record("ipl_opm_notes", kRate, 200);
    ASSERT_TRUE(r.wav.has_value());
    // A note starts where the sound rises out of a stretch of silence (each sine
    // starts at its phase 0, so the first sample out of it is as far into each one).
    const std::vector<int16_t>& s = r.wav->left;
    std::vector<size_t> onsets;
    size_t quiet = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const bool silent = std::abs(int(s[i])) < 16;
        if (!silent && quiet >= 100) onsets.push_back(i);
        quiet = silent ? quiet + 1 : 0;
    }
    // 200 frames of 18.03 ms hold about 119 notes.
    ASSERT_GE(onsets.size(), 110u);
    double worst = 0;
    for (size_t i = 1; i < onsets.size(); ++i) {
        const double gap = double(onsets[i] - onsets[i - 1]) / kRate;
        worst = std::max(worst, std::abs(gap - 2 * kTimerB));
        EXPECT_NEAR(gap * 1000, 2 * kTimerB * 1000, 0.2) << "between notes " << i - 1 << " and " << i;
    }
    RecordProperty("worst_gap_error_ms", std::to_string(worst * 1000));
}

TEST(HeadlessAudio, ARecordingThatCannotBeMadeStopsTheStart) {
    struct Case {
        const char* what;
        const char* ini;  // tobrane.ini, empty: none
        std::string wav;  // relative to the program directory
        const char* message;
    };
    const Case cases[] = {
        {"a folder that does not exist", "", "missing/a.wav", "cannot write"},
        {"a folder as the file", "", ".", "cannot write"},
        {"no sound configured", "[Tobrane]\nSampleRate=0\n", "a.wav", "no sound output"},
        {"a rate no host plays", "[Tobrane]\nSampleRate=50000000\n", "a.wav", "no sound output"},
        {"sound that cannot start", "[Tobrane]\nBufferSize=0\n", "a.wav", "could not start"},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        test::write_file(dir / "iplrom.dat", test::read_file(test::test_program("ipl_mercury_tone")));
        test::write_file(dir / "cgrom.dat", {});
        if (*c.ini) test::write_text(dir / "tobrane.ini", c.ini);
        std::string out, err;
        const int status = test::run_command(std::string(MIVODA_HEADLESS) + " --dir " + dir.path().string() +
                                                 " --frames 30 --dump-ram 0:16:" + (dir / "ram.bin").string() +
                                                 " --audio-out " + (dir / c.wav).string(),
                                             &out, &err);
        EXPECT_EQ(status, 1) << c.what;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
        EXPECT_FALSE(std::filesystem::exists(dir / "ram.bin")) << c.what << ": no frames ran";
    }
}

}  // namespace
}  // namespace mivoda
