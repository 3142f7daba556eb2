// Mercury unit: the register map and its bus errors, the rate modes, the channel
// enables, the ring at the output rate, the volume and the DMA pacing by the board.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "sound/mercury.h"
#include "sound_fixture.h"

namespace mivoda {
namespace {

using MercuryTest = test::SoundFixture;

constexpr uint32_t kData = 0xECC080;  // the mirror at +0x80, as drivers use it
constexpr uint32_t kToggle = 0xECC090;
constexpr uint32_t kMode = 0xECC091;
constexpr uint32_t kModeRead = 0xECC0A1;
constexpr uint8_t kBoth = Mercury::kModeLeft | Mercury::kModeRight;

TEST_F(MercuryTest, ModeSelectsTheBoardRate) {
    struct Case {
        uint8_t mode;
        uint32_t rate;
    };
    const Case cases[] = {{0x00, 22050}, {0x10, 16000}, {0x20, 22050}, {0x30, 24000},
                          {0x80, 44100}, {0x90, 32000}, {0xA0, 44100}, {0xBC, 48000}};
    for (const Case& c : cases) {
        write(kMode, c.mode);
        EXPECT_EQ(m->mercury.board_rate(), c.rate) << int(c.mode);
        EXPECT_EQ(read(kModeRead), c.mode | 0x0F) << int(c.mode);
        EXPECT_EQ(read(0xECC021), c.mode | 0x0F) << "the first address as well";
    }
}

TEST_F(MercuryTest, AStereoPairBecomesRingEntriesScaledByTheVolume) {
    struct Case {
        int volume;
        uint8_t mode;
        uint16_t left, right;
        int16_t out_left, out_right;
    };
    const Case cases[] = {
        {16, 0x8C, 0x1234, 0xFEDC, 0x1234, -0x0124},
        // Volume 12 halves; the division truncates toward zero.
        {12, 0x8C, 0x1235, 0xFEDB, 0x091A, -0x0092},
        {16, 0x84, 0x1234, 0xFEDC, 0x1234, 0},   // the right channel is off
        {16, 0x88, 0x1234, 0xFEDC, 0, -0x0124},  // the left channel is off
        {16, 0x80, 0x7FFF, 0x8000, 0, 0},
        {16, 0x8C, 0x7FFF, 0x8000, 32767, -32768},
        {0, 0x8C, 0x7FFF, 0x8000, 0, 0},  // volume 0 divides by 65536
    };
    for (const Case& c : cases) {
        build(44100);
        m->mercury.set_volume(c.volume);
        write(kMode, c.mode);
        write16(kData, c.left);
        write16(kData, c.right);
        ASSERT_EQ(m->mercury.buffered(), 1u) << "44,100 Hz into 44,100 Hz";
        const StereoFrame f = mercury_frames(1)[0];
        EXPECT_EQ(f.left, c.out_left) << int(c.mode) << " " << c.volume;
        EXPECT_EQ(f.right, c.out_right) << int(c.mode) << " " << c.volume;
    }
}

TEST_F(MercuryTest, VolumeDivisor) {
    struct Case {
        int volume;
        double divisor;
    };
    const Case cases[] = {{16, 1.0}, {12, 2.0}, {8, 4.0}, {0, 65536.0}, {-1, 65536.0}, {99, 1.0}};
    for (const Case& c : cases) {
        m->mercury.set_volume(c.volume);
        EXPECT_NEAR(m->mercury.volume_divisor(), c.divisor, 1e-6) << c.volume;
    }
}

TEST_F(MercuryTest, TheToggleReadTellsWhichWordIsNextAndFlips) {
    write(kMode, 0x8C);
    EXPECT_EQ(read(kToggle), 0);  // left next; the read flips it to right
    EXPECT_EQ(read(kToggle), 0x08);
    write16(kData, 0x1111);  // a left word
    EXPECT_EQ(read(kToggle), 0x08);
    EXPECT_EQ(read(0xECC010), 0);
    // The flipped toggle makes the next word the right one of a pair.
    write16(kData, 0x1111);  // left
    write16(kData, 0x2222);  // right: completes a pair
    EXPECT_EQ(m->mercury.buffered(), 1u);
}

TEST_F(MercuryTest, OnlyADifferentModeEmptiesTheRing) {
    write(kMode, 0x8C);
    for (int i = 0; i < 10; ++i) {
        write16(kData, 0x0100);
        write16(kData, 0x0200);
    }
    ASSERT_EQ(m->mercury.buffered(), 10u);
    write(kMode, 0x8C);
    EXPECT_EQ(m->mercury.buffered(), 10u);
    write(0xECC011, 0xAC);
    EXPECT_EQ(m->mercury.buffered(), 0u);
}

TEST_F(MercuryTest, EntriesPerPairFollowOutputOverBoardRate) {
    struct Case {
        uint32_t output_rate;
        uint8_t mode;
        uint32_t pairs, entries;
    };
    const Case cases[] = {
        {22050, 0x8C, 100, 50},   // 44,100 into 22,050: every second pair makes none
        {44100, 0x0C, 100, 200},  // 22,050 into 44,100: two each
        {48000, 0xBC, 100, 100},
        {22050, 0x1C, 160, 221},  // 16,000 into 22,050
    };
    for (const Case& c : cases) {
        build(c.output_rate);
        write(kMode, c.mode);
        for (uint32_t i = 0; i < c.pairs; ++i) {
            write16(kData, uint16_t(i));
            write16(kData, uint16_t(i));
        }
        EXPECT_EQ(m->mercury.buffered(), c.entries) << c.output_rate << " " << int(c.mode);
    }
}

TEST_F(MercuryTest, UnassignedAddressesSignalABusErrorOnReads) {
    struct Case {
        uint32_t address;
        bool fault;
    };
    const Case cases[] = {
        {0xECC000, false}, {0xECC001, false}, {0xECC010, false}, {0xECC011, false}, {0xECC021, false},
        {0xECC080, false}, {0xECC081, false}, {0xECC090, false}, {0xECC091, false}, {0xECC0A1, false},
        {0xECC002, true},  {0xECC020, true},  {0xECC012, true},  {0xECC0FF, true},  {0xECC100, true},
        {0xECC180, true},  {0xECDFFF, true},
    };
    for (const Case& c : cases) {
        build(44100);
        m->bus.status = kBusOk;
        EXPECT_EQ(read(c.address), c.address == 0xECC021 || c.address == 0xECC0A1 ? 0x0F : 0) << std::hex << c.address;
        EXPECT_EQ(m->bus.status, c.fault ? kBusReadFault : kBusOk) << std::hex << c.address;
        m->bus.status = kBusOk;
        write(c.address, 0x55);
        EXPECT_EQ(m->bus.status, kBusOk) << "writes are ignored, never refused: " << std::hex << c.address;
    }
}

TEST_F(MercuryTest, TheCpuTakesABusErrorOnAnUnassignedRead) {
    // Outside a CPU run the fault sink returns; the bus reports the fault it saw.
    EXPECT_EQ(m->bus.read8(0xECC002), 0);
    EXPECT_EQ(m->bus.status, kBusReadFault);
    EXPECT_EQ(m->bus.read8(0xECC011), 0);
    EXPECT_EQ(m->bus.status, kBusOk);
}

TEST_F(MercuryTest, TheBoardRatePacesChannel2) {
    struct Case {
        uint8_t mode;
        uint32_t words_per_tenth;  // two words per stereo sample
    };
    const Case cases[] = {{0x8C, 8820}, {0x1C, 3200}, {0xBC, 9600}};
    for (const Case& c : cases) {
        build(44100);
        write(kMode, c.mode);
        start_dma(kMercuryChannel, kSamples, 60000, kData, true);
        // Starting a channel pointed at the board moves nothing by itself.
        EXPECT_EQ(mtc(kMercuryChannel), 60000);
        run(kSecond / 10);
        EXPECT_EQ(60000u - mtc(kMercuryChannel), c.words_per_tenth) << int(c.mode);
        EXPECT_EQ(m->mercury.buffered(), c.words_per_tenth / 2 * 44100 / m->mercury.board_rate()) << int(c.mode);
    }
}

// The board alone, its DMAC side on a probe: two words wanted per board sample,
// and only while channel 2 points at the board.
TEST(MercuryAlone, RequestsTwoWordsPerBoardSampleOnlyWhileChannel2PointsAtIt) {
    struct Channel2 {
        bool at_board = false;
        int requests = 0;
        int32_t words = 0;
        bool selected() const { return at_board; }
        void request(int32_t n) {
            ++requests;
            words += n;
        }
    } channel;
    uint8_t bus_status = kBusOk;
    Mercury mercury(bus_status);
    mercury.channel_line.connect<&Channel2::selected>(channel);
    mercury.request_line.connect<&Channel2::request>(channel);
    mercury.reset(44100);
    mercury.write(Mercury::kRegMode, 0x8C);  // twice 22,050 Hz
    mercury.tick(1000000);
    EXPECT_EQ(channel.requests, 0);
    channel.at_board = true;
    mercury.tick(1000000);  // a tenth of a second
    EXPECT_EQ(channel.requests, 4410);
    EXPECT_EQ(channel.words, 8820);
    EXPECT_EQ(bus_status, kBusOk);
}

TEST_F(MercuryTest, ADryRingHoldsTheLastPairAndAddsWithSaturation) {
    write(kMode, 0x8C);
    write16(kData, 0x7000);
    write16(kData, 0x9000);
    std::vector<StereoFrame> out(3, StereoFrame{0x2000, -0x2000});
    m->mercury.generate(out.data(), 3);
    for (const StereoFrame& f : out) {
        EXPECT_EQ(f.left, 32767);
        EXPECT_EQ(f.right, -32768);
    }
    m->mercury.skip(5);  // nothing to take: the pair still holds
    EXPECT_EQ(mercury_frames(1)[0].left, 0x7000);
}

TEST_F(MercuryTest, GarbageInAnyOrderStaysInRange) {
    std::mt19937 rng(2025);
    auto any = [&](uint32_t n) { return uint32_t(rng() % n); };
    for (uint32_t i = 0; i < 0x20000; ++i) write(kSamples + i, uint8_t(rng()));
    std::vector<StereoFrame> out(4096);
    for (int round = 0; round < 20000; ++round) {
        switch (any(6)) {
        case 0: write(0xECC000 + any(0x2000), uint8_t(rng())); break;
        case 1: read(0xECC000 + any(0x2000)); break;
        case 2: write(kData + any(2), uint8_t(rng())); break;
        case 3:
            start_dma(kMercuryChannel, any(2) ? kSamples + any(0x10000) : 0xA00000 + any(0x100000), uint16_t(rng()),
                      any(4) ? kData + any(2) : 0xECC000 + any(0x100), any(2) != 0, uint8_t(rng() & 0x68));
            break;
        case 4: m->mercury.tick(any(4) ? kLine : any(1000000)); break;
        default:
            if (any(50) == 0) m->mercury.set_volume(int(rng()));
            m->mercury.generate(out.data(), any(uint32_t(out.size())));
            break;
        }
        ASSERT_LT(m->mercury.buffered(), Mercury::kRingSize);
        ASSERT_TRUE(std::isfinite(m->mercury.volume_divisor()));
        ASSERT_GE(m->mercury.volume_divisor(), 1.0);
    }
}

}  // namespace
}  // namespace mivoda
