// MSM6258 ADPCM: the decoder, the rate from the divider bits, the resampler into the
// ring, panning, volume, the commands, and the DMA pacing by the ADPCM clock.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "sound/adpcm.h"
#include "sound_fixture.h"

namespace mivoda {
namespace {

using AdpcmTest = test::SoundFixture;

constexpr uint32_t kData = Adpcm::kRegData;
constexpr uint32_t kCommand = Adpcm::kRegCommand;
// Port C with both outputs on and each divider.
constexpr uint8_t kDivider1024 = 0x00, kDivider768 = 0x04, kDivider512 = 0x08;

// The MSM6258's 49 step sizes as its data sheet lists them.
constexpr int kPublishedSteps[49] = {16,  17,  19,  21,  23,  25,   28,   31,   34,   37,  41,  45,  50,
                                     55,  60,  66,  73,  80,  88,   97,   107,  118,  130, 143, 157, 173,
                                     190, 209, 230, 253, 279, 307,  337,  371,  408,  449, 494, 544, 598,
                                     658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552};

TEST(AdpcmDecodeTable, EveryEntryIsItsStepTimesTheNibbleMagnitude) {
    const Adpcm::DecodeTable& table = Adpcm::decode_table();
    for (int i = 0; i < 49; ++i) {
        for (int n = 0; n < 16; ++n) {
            // step x (b2 + b1/2 + b0/4 + 1/8), in eighths so the truncation is exact.
            const int eighths = 8 * ((n >> 2) & 1) + 4 * ((n >> 1) & 1) + 2 * (n & 1) + 1;
            const int magnitude = kPublishedSteps[i] * eighths / 8;
            EXPECT_EQ(table[size_t(i)][size_t(n)], (n & 8) ? -magnitude : magnitude) << "step " << i << " nibble " << n;
        }
    }
}

TEST_F(AdpcmTest, KnownNibbleStreamsDecode) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;  // low nibble first
        int32_t predictor;
        int step_index;
    };
    std::vector<uint8_t> up(40, 0x77), down(40, 0xFF), up_then_small(up);
    up_then_small.push_back(0x08);
    const Case cases[] = {
        {"7 at step 16 adds 30, then 0 at step 34 adds 4", {0x07}, 34, 7},
        {"7 then 7: 30 + 63", {0x77}, 93, 16},
        {"F then F: -30 - 63", {0xFF}, -93, 16},
        {"8 then 8: -2 twice, the index stays at 0", {0x88}, -4, 0},
        {"C (-18) then 4 at step 19 (+21)", {0x4C}, 3, 4},
        {"rising saturates at 2047", up, 2047, 48},
        {"falling saturates at -2048", down, -2048, 48},
        {"after saturation 8 at 1552 (-194), then 0 at 1411 (+176)", up_then_small, 2029, 46},
    };
    for (const Case& c : cases) {
        m->adpcm.reset(44100);
        for (uint8_t b : c.bytes) write(kData, b);
        EXPECT_EQ(m->adpcm.predictor(), c.predictor) << c.what;
        EXPECT_EQ(m->adpcm.step_index(), c.step_index) << c.what;
    }
}

// The chip alone: its clock and control pins read from a fake board, its requests
// counted. What the machine wires to the OPM, the PPI and the DMAC is all it uses.
struct AdpcmBoard {
    bool ct1 = false;  // set: the 4 MHz clock
    uint8_t port_c = 0;
    int requests = 0, dry = 0;
    bool clock() const { return ct1; }
    uint8_t control() const { return port_c; }
    void request() { ++requests; }
    void ran_dry() { ++dry; }
};

struct AdpcmAlone {
    Adpcm adpcm;
    AdpcmBoard board;
    AdpcmAlone() {
        adpcm.clock_line.connect<&AdpcmBoard::clock>(board);
        adpcm.control_line.connect<&AdpcmBoard::control>(board);
        adpcm.request_line.connect<&AdpcmBoard::request>(board);
        adpcm.dry_line.connect<&AdpcmBoard::ran_dry>(board);
        adpcm.reset(44100);
        adpcm.set_volume(16);
    }
};

TEST(AdpcmAlone, TheRateIsTheClockOverTheDividerItsPinsSelect) {
    constexpr uint32_t kDividers[4] = {1024, 768, 512, 768};
    AdpcmAlone chip;
    for (const bool ct1 : {false, true}) {
        for (uint8_t field = 0; field < 4; ++field) {
            SCOPED_TRACE(::testing::Message() << "CT1 " << ct1 << " divider bits " << int(field));
            const uint32_t clock = ct1 ? 4000000 : 8000000;
            chip.board.ct1 = ct1;
            chip.board.port_c = uint8_t(field << 2);
            chip.adpcm.update_rate();
            EXPECT_EQ(chip.adpcm.rate12(), clock * 12 / kDividers[field]);
            // A loaded state takes its rate from the pins as they stand.
            chip.board.ct1 = !ct1;
            chip.adpcm.after_load();
            EXPECT_EQ(chip.adpcm.rate12(), (ct1 ? 8000000 : 4000000) * 12 / kDividers[field]);
        }
    }
}

TEST(AdpcmAlone, EachSampleTakesTheOutputOffBitsAsTheyStandWhenDecoded) {
    AdpcmAlone chip;
    chip.adpcm.write(kCommand, Adpcm::kCmdStart);
    chip.board.port_c = 0x01;  // left off
    chip.adpcm.write(kData, 0x77);
    chip.board.port_c = 0x02;  // right off, without a word to the chip
    chip.adpcm.write(kData, 0x00);
    std::vector<StereoFrame> out(chip.adpcm.buffered());
    chip.adpcm.generate(out.data(), uint32_t(out.size()));
    ASSERT_GT(out.size(), 2u);
    EXPECT_EQ(out.front().left, 0);
    EXPECT_EQ(out.front().right, 30 * 16);
    EXPECT_EQ(out.back().left, (93 + 9 + 8) * 16);  // 0 then 0 at steps 73 and 66
    EXPECT_EQ(out.back().right, 0);
}

TEST(AdpcmAlone, RequestsBytesAtHalfTheSampleRateWhilePlayingAndWhenDry) {
    AdpcmAlone chip;
    chip.board.port_c = 0x08;  // 8 MHz / 512: 15,625 samples, 7,812.5 bytes a second
    chip.adpcm.update_rate();
    chip.adpcm.tick(10000000);
    EXPECT_EQ(chip.board.requests, 0) << "stopped";
    StereoFrame frames[3]{};
    chip.adpcm.generate(frames, 3);
    EXPECT_EQ(chip.board.dry, 0) << "stopped";
    chip.adpcm.write(kCommand, Adpcm::kCmdStart);
    chip.adpcm.tick(10000000);
    EXPECT_EQ(chip.board.requests, 7812);
    chip.adpcm.generate(frames, 3);
    EXPECT_EQ(chip.board.dry, 3) << "nothing came: each frame asks again";
}

TEST_F(AdpcmTest, StatusAndCommands) {
    // Bit 7 set: stopped, as drivers poll it; bit 6 reads set either way.
    EXPECT_EQ(read(kCommand), 0xC0);
    EXPECT_EQ(read(kCommand), Adpcm::kStatusIdle);
    write(kData, 0x77);  // decoded while stopped
    write(kCommand, Adpcm::kCmdStart);
    EXPECT_EQ(read(kCommand), 0x40);
    EXPECT_EQ(read(kCommand), Adpcm::kStatusPlaying);
    EXPECT_EQ(m->adpcm.predictor(), 0) << "a start clears the decoder";
    write(kData, 0x77);
    write(kCommand, Adpcm::kCmdStart);  // while playing: nothing
    EXPECT_EQ(m->adpcm.predictor(), 93);
    write(kCommand, Adpcm::kCmdStart | Adpcm::kCmdStop);  // stop wins
    EXPECT_EQ(read(kCommand), Adpcm::kStatusIdle);
    // Stopped with samples still in the ring: the chip itself has stopped.
    EXPECT_GT(m->adpcm.buffered(), 0u);
    EXPECT_EQ(read(kData), 0);
    EXPECT_EQ(read(0xE92005), 0);
    write(0xE92005, Adpcm::kCmdStart);  // not a register
    EXPECT_FALSE(m->adpcm.playing());
}

TEST_F(AdpcmTest, AByteWrittenWhileStoppedStoresNothing) {
    port_c(kDivider512);
    write(kData, 0x77);
    EXPECT_EQ(m->adpcm.predictor(), 93);
    EXPECT_EQ(m->adpcm.buffered(), 0u);
}

TEST_F(AdpcmTest, RateFromTheClockAndTheDividerBits) {
    struct Case {
        bool ct1;  // the OPM's CT1: the 4 MHz clock
        uint8_t port_c;
        uint32_t rate12;
    };
    const Case cases[] = {
        {false, kDivider1024, 93750}, {false, kDivider768, 125000}, {false, kDivider512, 187500}, {false, 0x0C, 125000},
        {true, kDivider1024, 46875},  {true, kDivider768, 62500},   {true, kDivider512, 93750},   {true, 0x0C, 62500},
    };
    for (const Case& c : cases) {
        // Either order: the last of the two writes recomputes the rate.
        for (const bool opm_first : {true, false}) {
            build(44100);
            if (!opm_first) port_c(c.port_c);
            opm_ct1(c.ct1);
            if (opm_first) port_c(c.port_c);
            EXPECT_EQ(m->adpcm.rate12(), c.rate12) << c.ct1 << " " << int(c.port_c);
        }
    }
    // Bit set/reset through the control word reaches the divider too.
    port_c(kDivider1024);
    write(kPpiControl, 0x07);  // set bit 3
    EXPECT_EQ(m->adpcm.rate12(), 93750u);
    write(kPpiControl, 0x06);  // clear bit 3
    EXPECT_EQ(m->adpcm.rate12(), 46875u);
}

TEST_F(AdpcmTest, EachNibbleLastsItsShareOfOutputFrames) {
    struct Case {
        uint32_t output_rate;
        bool ct1;
        uint8_t port_c;
        double sample_rate;
    };
    const Case cases[] = {
        {44100, false, kDivider512, 15625.0},       {44100, false, kDivider1024, 7812.5},
        {22050, false, kDivider768, 125000.0 / 12}, {48000, false, kDivider512, 15625.0},
        {11025, false, kDivider1024, 7812.5},       {44100, true, kDivider1024, 3906.25},
        {22050, true, kDivider768, 62500.0 / 12},
    };
    for (const Case& c : cases) {
        build(c.output_rate);
        opm_ct1(c.ct1);
        port_c(c.port_c);
        write(kCommand, Adpcm::kCmdStart);
        const int bytes = 1000;
        for (int i = 0; i < bytes; ++i) write(kData, 0x08);
        EXPECT_NEAR(double(m->adpcm.buffered()), 2 * bytes * c.output_rate / c.sample_rate, 1.0)
            << c.output_rate << " " << c.sample_rate;
    }
}

TEST_F(AdpcmTest, PortCBitsSilenceEachSideAsTheSampleIsDecoded) {
    struct Case {
        uint8_t off_bits;
        bool left, right;
    };
    const Case cases[] = {{0x00, true, true}, {0x01, false, true}, {0x02, true, false}, {0x03, false, false}};
    for (const Case& c : cases) {
        build(44100);
        port_c(uint8_t(kDivider512 | c.off_bits));
        write(kCommand, Adpcm::kCmdStart);
        write(kData, 0x77);  // 30 then 93
        const std::vector<StereoFrame> out = adpcm_frames(uint32_t(m->adpcm.buffered()));
        ASSERT_FALSE(out.empty());
        // Volume 16 multiplies the predictor by 16.
        EXPECT_EQ(out.back().left, c.left ? 93 * 16 : 0) << int(c.off_bits);
        EXPECT_EQ(out.back().right, c.right ? 93 * 16 : 0) << int(c.off_bits);
    }
    // After reset port C is 0x0B: both outputs off, 15,625 Hz at 8 MHz.
    build(44100);
    EXPECT_EQ(m->adpcm.rate12(), 187500u);
    write(kCommand, Adpcm::kCmdStart);
    write(kData, 0x77);
    for (const StereoFrame& f : adpcm_frames(8)) EXPECT_EQ(f.left | f.right, 0);
}

TEST_F(AdpcmTest, VolumeMultiplier) {
    struct Case {
        int volume;
        double multiplier;
    };
    const Case cases[] = {{0, 0.0}, {12, 8.0}, {16, 16.0}, {8, 4.0}, {4, 2.0}, {17, 16.0}, {1000, 16.0}, {-5, 0.0}};
    for (const Case& c : cases) {
        m->adpcm.set_volume(c.volume);
        EXPECT_NEAR(m->adpcm.volume_multiplier(), c.multiplier, 1e-6) << c.volume;
    }
    // A full-scale predictor at the default 12 and at 16.
    for (const auto& [volume, level] : {std::pair{12, 2047 * 8}, std::pair{16, 2047 * 16}, std::pair{0, 0}}) {
        build(44100);
        m->adpcm.set_volume(volume);
        port_c(kDivider512);
        write(kCommand, Adpcm::kCmdStart);
        for (int i = 0; i < 40; ++i) write(kData, 0x77);
        EXPECT_EQ(adpcm_frames(uint32_t(m->adpcm.buffered())).back().left, level) << volume;
    }
}

TEST_F(AdpcmTest, StoppingPlaysOutTheRingThenHoldsTheLastValue) {
    port_c(kDivider512);
    write(kCommand, Adpcm::kCmdStart);
    write(kData, 0x07);  // 30 then 34
    const uint32_t held = m->adpcm.buffered();
    ASSERT_GT(held, 2u);
    write(kCommand, Adpcm::kCmdStop);
    const std::vector<StereoFrame> out = adpcm_frames(held + 5);
    EXPECT_EQ(out.front().left, 30 * 16);
    for (uint32_t i = held - 1; i < held + 5; ++i) EXPECT_EQ(out[i].left, 34 * 16) << i;
}

TEST_F(AdpcmTest, TheAdpcmClockPacesChannel3) {
    struct Case {
        uint8_t port_c;
        uint32_t bytes_per_second;  // half the sample rate: two samples a byte
    };
    const Case cases[] = {{kDivider1024, 3906}, {kDivider768, 5208}, {kDivider512, 7812}};
    for (const Case& c : cases) {
        build(44100);
        port_c(c.port_c);
        start_dma(kAdpcmChannel, kSamples, 20000, kData, false);
        EXPECT_EQ(mtc(kAdpcmChannel), 19999) << "the start moves one byte";
        run(kSecond);  // not playing yet: nothing asked for
        EXPECT_EQ(mtc(kAdpcmChannel), 19999);
        write(kCommand, Adpcm::kCmdStart);
        run(kSecond);
        EXPECT_EQ(19999u - mtc(kAdpcmChannel), c.bytes_per_second) << int(c.port_c);
        write(kCommand, Adpcm::kCmdStop);
        const uint16_t stopped_at = mtc(kAdpcmChannel);
        run(kSecond);
        EXPECT_EQ(mtc(kAdpcmChannel), stopped_at) << "stopped: no more requests";
    }
}

TEST_F(AdpcmTest, PacingPassesOverSlotsWhileTheRingHoldsPlenty) {
    port_c(kDivider512);
    write(kCommand, Adpcm::kCmdStart);
    for (int i = 0; i < 1000; ++i) write(kData, 0x08);
    adpcm_frames(0);  // the mixer notes how full the ring is
    const uint32_t held = m->adpcm.buffered();
    start_dma(kAdpcmChannel, kSamples, 20000, kData, false);
    const uint16_t before = mtc(kAdpcmChannel);
    run(kSecond);
    // Each slot first uses up output rate x 400 / sample rate frames of the margin.
    const uint32_t per_slot = 44100 * 4800 / 187500;
    const uint32_t passed_over = (held + per_slot - 1) / per_slot - 1;
    EXPECT_GT(passed_over, 0u);
    EXPECT_EQ(uint32_t(before - mtc(kAdpcmChannel)), 7812 - passed_over);
}

TEST_F(AdpcmTest, ADryRingAsksChannel3ForAByte) {
    struct Case {
        bool playing;
        uint8_t ccr_extra;
        bool asks;
    };
    const Case cases[] = {{true, 0, true}, {true, Dmac::kCcrCNT, false}, {false, 0, false}};
    for (const Case& c : cases) {
        build(44100);
        port_c(kDivider512);
        memory(kSamples, {0x00, 0x77, 0x77});
        start_dma(kAdpcmChannel, kSamples, 3, kData, false, c.ccr_extra);
        if (c.playing) write(kCommand, Adpcm::kCmdStart);
        ASSERT_EQ(m->adpcm.buffered(), 0u);
        const std::vector<StereoFrame> out = adpcm_frames(1);
        EXPECT_EQ(mtc(kAdpcmChannel), c.asks ? 1 : 2) << c.playing << " " << int(c.ccr_extra);
        EXPECT_EQ(out[0].left, c.asks ? 30 * 16 : 0);
    }
}

TEST_F(AdpcmTest, AddsToWhatIsThereWithSaturation) {
    port_c(kDivider512);
    write(kCommand, Adpcm::kCmdStart);
    for (int i = 0; i < 40; ++i) write(kData, 0x77);  // 2047 x 16
    m->adpcm.skip(m->adpcm.buffered() - 1);           // up to the saturated entry
    std::vector<StereoFrame> out(4, StereoFrame{10000, -32000});
    m->adpcm.generate(out.data(), 4);
    EXPECT_EQ(out[3].left, 32767);
    EXPECT_EQ(out[3].right, -32000 + 2047 * 16);
}

TEST_F(AdpcmTest, SkippingDrainsTheRingLikeGenerating) {
    port_c(kDivider512);
    write(kCommand, Adpcm::kCmdStart);
    for (int i = 0; i < 10; ++i) write(kData, 0x17);
    const uint32_t held = m->adpcm.buffered();
    m->adpcm.skip(held - 3);
    EXPECT_EQ(m->adpcm.buffered(), 3u);
    m->adpcm.skip(10);
    EXPECT_EQ(m->adpcm.buffered(), 0u);
    // The pair last taken still holds.
    EXPECT_EQ(adpcm_frames(1)[0].left, m->adpcm.predictor() * 16);
}

// Any register value in any order and any DMA stream: the decoder stays in range,
// nothing reads outside the ring, every output is a plain number.
TEST_F(AdpcmTest, GarbageInAnyOrderStaysInRange) {
    std::mt19937 rng(6258);
    auto any = [&](uint32_t n) { return uint32_t(rng() % n); };
    for (uint32_t i = 0; i < 0x20000; ++i) write(kSamples + i, uint8_t(rng()));
    std::vector<StereoFrame> out(4096);
    for (int round = 0; round < 20000; ++round) {
        switch (any(8)) {
        case 0: write(0xE92000 + any(0x2000), uint8_t(rng())); break;
        case 1: write(kData, uint8_t(rng())); break;
        case 2: port_c(uint8_t(rng())); break;
        case 3: write(kPpiControl, uint8_t(rng())); break;
        case 4: write(channel_register(kAdpcmChannel, any(0x40)), uint8_t(rng())); break;
        case 5:
            start_dma(kAdpcmChannel, any(2) ? kSamples + any(0x10000) : 0xA00000 + any(0x100000), uint16_t(rng()),
                      any(4) ? kData : 0xE92000 + any(0x2000), false, uint8_t(rng() & 0x68));
            break;
        case 6: m->adpcm.tick(any(4) ? kLine : any(1000000)); break;
        default: {
            if (any(50) == 0) m->adpcm.set_volume(int(rng()));
            const uint32_t n = any(uint32_t(out.size()));
            m->adpcm.generate(out.data(), n);
            break;
        }
        }
        ASSERT_GE(m->adpcm.predictor(), Adpcm::kPredictorMin);
        ASSERT_LE(m->adpcm.predictor(), Adpcm::kPredictorMax);
        ASSERT_GE(m->adpcm.step_index(), 0);
        ASSERT_LE(m->adpcm.step_index(), Adpcm::kStepIndexMax);
        ASSERT_LT(m->adpcm.buffered(), Adpcm::kRingSize);
        ASSERT_TRUE(std::isfinite(m->adpcm.volume_multiplier()));
    }
}

}  // namespace
}  // namespace mivoda
