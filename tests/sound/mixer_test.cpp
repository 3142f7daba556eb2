// The sound output: host buffer halves, frames in proportion to emulated time, and
// the start-up paths with and without a host that can play.
#include <gtest/gtest.h>

#include <memory>

#include "core/machine.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

class MixerTest : public ::testing::Test {
protected:
    void SetUp() override {
        m = std::make_unique<Machine>(host, "/nonexistent");
        ASSERT_TRUE(m->bus.allocate_stores());
    }
    // Marks every sample of the host buffer so a copy into a half shows.
    void mark_host_buffer() { std::fill(rec.audio.begin(), rec.audio.end(), int16_t(0x7777)); }
    bool half_written(int half) const {
        const size_t n = size_t(m->mixer.half_frames()) * 2;
        for (size_t i = 0; i < n; ++i)
            if (rec.audio[size_t(half) * n + i] == 0x7777) return false;
        return true;
    }

    test::RecordingHost rec;
    Host host = rec.host();
    std::unique_ptr<Machine> m;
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
    m->mixer.generate(100000);  // nothing to produce into, nothing breaks
    m->mixer.service_buffer();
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

TEST(HeadlessAudio, TheFileLastsAsLongAsTheEmulatedTime) {
    test::TempDir dir;
    test::write_file(dir / "iplrom.dat", test::read_file(test::test_program("ipl_timing")));
    test::write_file(dir / "cgrom.dat", {});
    std::string out, err;
    int status = test::run_command(std::string(MIVODA_HEADLESS) + " --dir " + dir.path().string() +
                                       " --frames 30 --stats --audio-out " + (dir / "a.wav").string(),
                                   &out, &err);
    ASSERT_EQ(status, 0) << err;
    std::vector<uint8_t> wav = test::read_file(dir / "a.wav");
    ASSERT_GE(wav.size(), 44u);
    auto le32 = [&](size_t at) { return uint32_t(wav[at]) | wav[at + 1] << 8 | wav[at + 2] << 16 | uint32_t(wav[at + 3]) << 24; };
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(le32(24), 22050u);                      // the default SampleRate
    EXPECT_EQ(wav[22], 2);                            // stereo
    EXPECT_EQ(wav[34], 16);                           // 16-bit
    EXPECT_EQ(le32(40), wav.size() - 44);
    // At 10 MHz a line's device time is its cycles, so the frames played are the
    // cycles run x rate / 10,000,000.
    const size_t at = out.find("cycles=");
    ASSERT_NE(at, std::string::npos);
    const double seconds = double(std::stoull(out.substr(at + 7))) * 100e-9;
    EXPECT_NEAR(double(le32(40) / 4), seconds * 22050, 1.0);
}

}  // namespace
}  // namespace mivoda
