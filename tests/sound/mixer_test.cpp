// The sound output: host buffer halves, frames in proportion to emulated time, and
// the start-up paths with and without a host that can play.
#include <gtest/gtest.h>

#include <memory>

#include "machine/machine.h"
#include "sound_fixture.h"
#include "support/spectrum.h"
#include "support/test_support.h"
#include "wav_analysis.h"

namespace mivoda {
namespace {

class MixerTest : public test::SoundFixture {
protected:
    // Marks every sample of the host buffer so a copy into a half shows.
    void mark_host_buffer() { std::fill(rec.audio.begin(), rec.audio.end(), int16_t(0x7777)); }
    bool half_written(int half) const {
        const size_t n = size_t(m->mixer.half_frames()) * 2;
        for (size_t i = 0; i < n; ++i)
            if (rec.audio[size_t(half) * n + i] == 0x7777) return false;
        return true;
    }
    // Every frame of a host buffer half.
    std::vector<StereoFrame> half(int h) const {
        const size_t n = m->mixer.half_frames();
        std::vector<StereoFrame> out(n);
        for (size_t i = 0; i < n; ++i)
            out[i] = StereoFrame{rec.audio[(size_t(h) * n + i) * 2], rec.audio[(size_t(h) * n + i) * 2 + 1]};
        return out;
    }
    // The Mercury unit at the output rate holding `pairs` copies of one pair.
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
};

TEST_F(MixerTest, HalfSizeFromRateAndBufferLength) {
    struct Case {
        uint32_t rate, length, half;
    };
    const Case cases[] = {{22050, 50, 2756}, {44100, 50, 5512}, {48000, 200, 24000}, {11025, 10, 275}, {0, 50, 0}};
    for (const Case& c : cases) EXPECT_EQ(Mixer::half_frames_for(c.rate, c.length), c.half) << c.rate;
    ASSERT_TRUE(m->mixer.open(22050, 50));
    EXPECT_EQ(rec.audio.size(), size_t(2 * 2756) * 2);  // 22,048 bytes of host buffer
}

TEST_F(MixerTest, EachHalfIsFilledOncePerPassOfThePlayPosition) {
    ASSERT_TRUE(m->mixer.open(22050, 50));
    const uint32_t half = m->mixer.half_frames();
    mark_host_buffer();
    rec.play_position = 0;  // playing the first half: the second is filled
    m->mixer.service_buffer();
    EXPECT_FALSE(half_written(0));
    EXPECT_TRUE(half_written(1));
    mark_host_buffer();
    m->mixer.service_buffer();  // still in the first half: nothing again
    rec.play_position = half / 2;
    m->mixer.service_buffer();
    EXPECT_FALSE(half_written(0));
    EXPECT_FALSE(half_written(1));
    rec.play_position = half;  // into the second half: the first is filled
    m->mixer.service_buffer();
    EXPECT_TRUE(half_written(0));
    EXPECT_FALSE(half_written(1));
}

TEST_F(MixerTest, NoRateMeansNoBufferAndNoWarning) {
    m->settings.SampleRate = 0;
    m->open_sound();
    EXPECT_FALSE(m->mixer.has_buffer());
    EXPECT_FALSE(m->sound_ok);
    EXPECT_TRUE(rec.messages.empty());
    // Nothing is produced and the host is never asked for a buffer...
    mercury_holds(10, 1000, 1000);
    const uint32_t held = m->mercury.buffered();
    m->mixer.generate(100000);
    m->mixer.service_buffer();
    EXPECT_TRUE(rec.audio.empty());
    EXPECT_EQ(m->mercury.buffered(), held);
    EXPECT_FALSE(m->mixer.playing());
    // ... while the sound chips still pace their DMA, as the guest sees.
    start_dma(kMercuryChannel, kSamples, 1000, 0xECC080, true);
    run(kSecond / 100);
    EXPECT_EQ(mtc(kMercuryChannel), 1000 - 2 * 220);
}

TEST_F(MixerTest, TheOpmStoresThenTheAdpcmAndTheMercuryUnitAddWithClipping) {
    build(22050);
    ASSERT_TRUE(m->mixer.open(22050, 50));
    adpcm_holds_full_scale();           // 2047 x 16 = 32752 on both sides
    mercury_holds(100, 30000, -30000);
    for (int pass = 0; pass < 2; ++pass) {
        // Each half holds exactly this: a first generator that added instead of
        // storing would carry the last half's sum over, one that ran after the
        // Mercury unit would wipe its share out.
        rec.play_position = pass == 0 ? 0 : m->mixer.half_frames();
        m->mixer.service_buffer();
        for (const StereoFrame& f : half(pass == 0 ? 1 : 0)) {
            ASSERT_EQ(f.left, 32767) << "clipped, pass " << pass;
            ASSERT_EQ(f.right, 32752 - 30000) << "pass " << pass;
        }
    }
}

TEST_F(MixerTest, FramesFollowEmulatedTimeAndStopAtTheEndOfTheHalf) {
    build(22050);
    ASSERT_TRUE(m->mixer.open(22050, 50));
    mercury_holds(8000, 1, 1);
    rec.play_position = 0;
    m->mixer.service_buffer();  // the first half is filled at once
    const uint32_t before = m->mercury.buffered();
    ASSERT_EQ(before, 8000u - m->mixer.half_frames());
    m->mixer.generate(kSecond * 100 / 22050);  // 99.999 frames' worth
    EXPECT_EQ(m->mercury.buffered(), before - 99);
    m->mixer.generate(kSecond / 22050);  // 0.999 more: the fraction carried makes the 100th
    EXPECT_EQ(m->mercury.buffered(), before - 100);
    // A step due more frames than the half has left produces only those.
    m->mixer.generate(kSecond);
    EXPECT_EQ(m->mercury.buffered(), before - m->mixer.half_frames());
}

TEST_F(MixerTest, WithNoOneListeningNothingIsMadeButTheRingsDrainTheSame) {
    std::vector<uint32_t> drained;
    for (bool heard : {true, false}) {
        build(22050);
        ASSERT_TRUE(m->mixer.open(22050, 50));
        m->mixer.set_heard(heard);
        adpcm_holds_full_scale();
        for (int i = 0; i < 400; ++i) write(Adpcm::kRegData, 0x17);
        mercury_holds(3000, 5, 5);
        mark_host_buffer();
        rec.play_position = 0;
        m->mixer.service_buffer();
        for (int line = 0; line < 1000; ++line) m->mixer.generate(kLine);
        drained.push_back(m->adpcm.buffered());
        drained.push_back(m->mercury.buffered());
        EXPECT_EQ(half_written(1), heard) << heard;
        EXPECT_FALSE(half_written(0)) << heard;
    }
    EXPECT_EQ(drained[0], drained[2]);
    EXPECT_EQ(drained[1], drained[3]);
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

TEST_F(MixerTest, HostWithoutSoundWarnsOnlyWithDSAlert) {
    struct Case {
        int32_t rate, length;
        bool host_plays, alert, warned;
    };
    const Case cases[] = {
        {22050, 50, false, true, true},   // the host cannot play
        {22050, 50, false, false, false}, // ... and the user asked for no warning
        {22050, 50, true, true, false},   // it can
        {-5, 50, true, true, true},       // a garbage rate from the file
        {22050, 0, true, true, true},     // a garbage buffer length
        {50000000, 50, true, true, true}, // a rate no host plays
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
            EXPECT_EQ(r.messages[0], kMsgSoundFailed);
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
