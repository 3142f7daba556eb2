// Host sound over SDL with SDL's disk driver as the card, which writes what the
// callback got to a file at the card's pace: a tone from the mixer, paced as the
// desktop paces the machine, plays at the smallest, the default and the largest
// BufferSize exactly as the mixer made it, with nothing missing, repeated or
// inserted between its first frame and its last.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/audio_ring.h"
#include "core/clock.h"
#include "core/host.h"
#include "machine/audio_pacing.h"
#include "frontend/sdl/sdl_audio.h"
#include "sound/adpcm.h"
#include "sound/mercury.h"
#include "sound/mixer.h"
#include "sound/opm.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

// The desktop's sound output, as the main window hands it to the machine.
class SdlHostAudio final : public HostAudio {
public:
    bool audio_open(int rate, int latency) override { return sdl.open(rate, latency); }
    void audio_close() override { sdl.close(); }
    void audio_play() override { sdl.play(); }
    void audio_stop() override { sdl.stop(); }
    AudioRing* audio_ring() override { return sdl.ring(); }
    SdlAudio sdl;
};

// A ring that keeps everything the mixer made, to compare the card's file with.
class KeptAudio final : public HostAudio {
public:
    bool audio_open(int, int) override { return ring.allocate(1u << 20); }
    void audio_close() override {}
    void audio_play() override {}
    void audio_stop() override {}
    AudioRing* audio_ring() override { return &ring; }
    AudioRing ring;
};

// The sound chips and the mixer on an emulated clock, channel 0 of the OPM holding
// one sine at full level.
struct Sound {
    explicit Sound(HostAudio& audio) : mixer(audio, clock, opm, adpcm, mercury) {}
    bool start(uint32_t rate, uint32_t buffer_size) {
        opm.initialise(Opm::kClock, rate);
        opm.set_volume(16);
        adpcm.reset(rate);
        mercury.reset(rate);
        if (!mixer.open(rate, buffer_size)) return false;
        const uint8_t tone[][2] = {
            {Opm::Reg::RL_FB_CONNECT, 0xC7},  // both sides, algorithm 7
            {Opm::Reg::KC, 0x4A},
            {Opm::Reg::DT1_MUL + 24, 0x01},
            {Opm::Reg::TL, 0x7F},
            {Opm::Reg::TL + 8, 0x7F},
            {Opm::Reg::TL + 16, 0x7F},
            {Opm::Reg::TL + 24, 0x00},
            {Opm::Reg::KS_AR + 24, 0x1F},
            {Opm::Reg::KON, 0x40},  // channel 0, slot C2
        };
        for (const auto& r : tone) {
            opm.write(Opm::kAddressPort, r[0]);
            opm.write(Opm::kDataPort, r[1]);
        }
        mixer.play();
        return true;
    }
    void run_to(uint64_t t) {
        clock.set_now(t);
        mixer.catch_up();
    }
    CpuContext cpu;
    Clock clock{cpu};
    uint8_t bus_status = 0;
    Opm opm;
    Adpcm adpcm;
    Mercury mercury{bus_status};
    Mixer mixer;
};

std::vector<int16_t> read_samples(const std::filesystem::path& path) {
    const std::vector<uint8_t> bytes = test::read_file(path);
    std::vector<int16_t> s(bytes.size() / 2);
    for (size_t i = 0; i < s.size(); ++i) s[i] = int16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return s;
}

size_t first_sound(const std::vector<int16_t>& s) {
    size_t i = 0;
    while (i < s.size() && s[i] == 0) ++i;
    return i;
}

// Sets an environment variable for the life of the guard, then puts back what was
// there, so the tests run after this one in the same process see their own setting.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// How one playing of the tone went, for the test's retry below.
enum class TonePlay { kDone, kHostStalled };

// Plays a two-second tone through SDL's disk driver at `buffer_size` and checks that
// the card's file holds every frame made, in order. A producer that the host did not
// run for longer than the ring's latency empties the ring through no fault of the
// sound path; such a run is reported instead of judged.
TonePlay play_tone(uint32_t buffer_size) {
    // 32,000 Hz: each block the disk driver writes lasts a whole number of
    // milliseconds, which is the delay it waits between them, so the file is made at
    // the card's true pace.
    constexpr uint32_t kRate = 32000;
    constexpr uint64_t kFrameLength = 162700;  // an emulated frame, 100 ns units
    constexpr uint64_t kLength = 2 * Clock::kUnitsPerSecond;
    {
        test::TempDir dir;
        const std::filesystem::path file = dir / "card.raw";
        const ScopedEnv driver("SDL_AUDIODRIVER", "disk"), target("SDL_DISKAUDIOFILE", file.c_str());
        SdlHostAudio card;
        KeptAudio kept;
        Sound played(card), made(kept);
        const bool opened = played.start(kRate, buffer_size);
        EXPECT_TRUE(opened) << "SDL's disk driver would not open";
        EXPECT_TRUE(made.start(kRate, buffer_size));
        if (!opened) return TonePlay::kDone;
        AudioRing& ring = *card.sdl.ring();
        EXPECT_EQ(card.sdl.block_frames(), SdlAudio::block_frames_for(played.mixer.latency_frames()));

        // A frame loop paced as the desktop's (the frame's length times the pace
        // factor), which here also waits while the ring has no room for a frame's
        // sound, so that a moment the host does not run the test costs no frames.
        AudioPacing pacing(played.mixer.latency_frames());
        auto due = std::chrono::steady_clock::now();
        const auto latency = std::chrono::microseconds(uint64_t(played.mixer.latency_frames()) * 1000000 / kRate);
        std::chrono::steady_clock::duration latest{};
        uint64_t t = 0;
        while (t < kLength) {
            std::this_thread::sleep_until(due);
            latest = std::max(latest, std::chrono::steady_clock::now() - due);
            const auto owed = uint32_t(Mixer::frames_at(t + kFrameLength, kRate) - Mixer::frames_at(t, kRate));
            if (!AudioPacing::room_for_frame(ring.space(), owed)) {
                due += std::chrono::milliseconds(1);
                continue;
            }
            t += kFrameLength;
            played.run_to(t);
            made.run_to(t);
            due += std::chrono::microseconds(pacing.frame_period_us(kFrameLength, ring.fill()));
        }
        if (ring.underruns() > 0 && latest > latency) return TonePlay::kHostStalled;
        EXPECT_EQ(ring.underruns(), 0u) << "the card ran dry while the tone played";
        EXPECT_EQ(ring.overruns(), 0u);
        // Played out, then a few blocks of the silence after it.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (ring.fill() > 0 && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(4 * card.sdl.block_frames() * 1000 / kRate));
        played.mixer.close();

        std::vector<int16_t> expected(size_t(kept.ring.fill()) * 2);
        kept.ring.pop(expected.data(), uint32_t(expected.size() / 2));
        const std::vector<int16_t> got = read_samples(file);
        EXPECT_GT(expected.size(), size_t(kRate));
        if (expected.size() <= kRate) return TonePlay::kDone;
        // The card's file: silence until the ring first reached its level, then
        // every frame made, in order, then silence.
        const size_t lead = first_sound(got), tone = first_sound(expected);
        EXPECT_GE(lead, tone);
        if (lead < tone) return TonePlay::kDone;
        const size_t at = lead - tone;
        EXPECT_GE(got.size(), at + expected.size()) << "the tone was cut short";
        if (got.size() < at + expected.size()) return TonePlay::kDone;
        size_t differ = 0;
        while (differ < expected.size() && got[at + differ] == expected[differ]) ++differ;
        EXPECT_EQ(differ, expected.size()) << "the played tone departs from the one made at sample " << differ;
        for (size_t i = at + expected.size(); i < got.size(); ++i) {
            EXPECT_EQ(got[i], 0) << "after the tone, " << i;
            if (got[i] != 0) break;
        }
    }
    return TonePlay::kDone;
}

TEST(SdlAudio, ATonePlaysWholeAtEveryBufferSize) {
    // A loaded host may stall the producer; a stalled run is played again, a few
    // times, and a host that stalls every one leaves the test unjudged.
    constexpr int kAttempts = 4;
    std::string stalled;
    for (uint32_t buffer_size : {10u, 50u, 200u}) {
        SCOPED_TRACE("BufferSize " + std::to_string(buffer_size));
        TonePlay result = TonePlay::kHostStalled;
        for (int attempt = 0; attempt < kAttempts && result == TonePlay::kHostStalled; ++attempt)
            result = play_tone(buffer_size);
        if (result == TonePlay::kHostStalled) stalled += " " + std::to_string(buffer_size);
    }
    if (!stalled.empty()) GTEST_SKIP() << "the host stalled the producer in every attempt at BufferSize" << stalled;
}

}  // namespace
}  // namespace mivoda
