// The picture on the host: the window content size, the part of the back buffer that
// is presented, the start-up picture, and whole pictures drawn by 68000 programs in
// each layer and mode, taken from the headless runner's screenshot. The expected
// pictures are worked out here from what the programs put in the video memory.
#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "support/grbi.h"
#include "support/machine_fixture.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

using test::half_tone;
using test::rgb565;
using test::TempDir;

// ---- The display: content size, presented rectangle, start-up picture ---------------

// Keeps what the machine presents; everything else comes from the recording host.
class CapturingDisplay final : public HostDisplay {
public:
    bool display_init() override { return true; }
    void display_release() override {}
    PixelFormat pixel_format() const override { return PixelFormat{0xF800, 0x07E0, 0x001F}; }
    void present(const uint16_t* back_buffer, int stride, Rect source) override {
        ++presents;
        last_buffer = back_buffer;
        last_stride = stride;
        last_source = source;
    }
    int presents = 0;
    const uint16_t* last_buffer = nullptr;
    int last_stride = 0;
    Rect last_source;
};

// Built before the machine fixture, which presents through it.
struct WithCapturingDisplay {
    CapturingDisplay display_;
};

class DisplayTest : protected WithCapturingDisplay, public test::MachineTest {
protected:
    DisplayTest() : test::MachineTest(&display_) {}
    void SetUp() override {
        m->crtc.reset();
        m->palette.reset();
        ASSERT_TRUE(m->display.init());
    }
    void crtc_reg(int r, uint16_t v) {
        m->crtc.write(0xE80000 + 2 * uint32_t(r), uint8_t(v >> 8));
        m->crtc.write(0xE80000 + 2 * uint32_t(r) + 1, uint8_t(v));
    }
    void geometry(int w, int h) {
        crtc_reg(2, 0x20);
        crtc_reg(3, uint16_t(0x20 + w / 8));
        crtc_reg(6, 0x20);
        crtc_reg(7, uint16_t(0x20 + h));
        ASSERT_EQ(m->crtc.screen_width, uint32_t(w));
        ASSERT_EQ(m->crtc.screen_height, uint32_t(h));
    }
    uint16_t& bb(int x, int y) { return m->compositor.back_buffer[size_t(y) * 800 + size_t(x)]; }
};

TEST_F(DisplayTest, ContentSizeFromScreenSizeAndStretchMode) {
    const struct {
        int w, h, stretch, content_w, content_h;
    } cases[] = {
        {256, 240, 0, 256, 240},   {256, 240, 2, 512, 480}, {256, 240, 1, 768, 512}, {784, 512, 0, 768, 512},
        {784, 600, 2, 768, 512},   {384, 256, 2, 768, 512}, {392, 264, 2, 392, 264}, {512, 512, 2, 512, 512},
        {1024, 1024, 0, 768, 512}, {512, 256, 0, 512, 256},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " stretch " << c.stretch);
        m->settings.WinStretch = c.stretch;
        geometry(c.w, c.h);
        m->display.relayout();
        EXPECT_EQ(m->display.window_content_w, c.content_w);
        EXPECT_EQ(m->display.window_content_h, c.content_h);
    }
    // An unknown stretch mode keeps the content size; the screen size alone does not change it.
    m->settings.WinStretch = 0;
    geometry(320, 200);
    m->display.relayout();
    m->settings.WinStretch = 7;
    geometry(512, 480);
    m->display.relayout();
    EXPECT_EQ(m->display.window_content_w, 320);
    EXPECT_EQ(m->display.window_content_h, 200);
    // A new presentation starts from no content size.
    ASSERT_TRUE(m->display.init());
    EXPECT_EQ(m->display.window_content_w, 0);
    EXPECT_EQ(m->display.window_content_h, 0);
}

// The IPL ROM's own screen modes (R20's low byte, then R00-R08) fill the 4:3
// monitor: their pixels are as wide as the monitor makes them. A longer line at the
// same rate makes them narrower, and timing that makes no sense keeps them square.
TEST_F(DisplayTest, PixelAspectFollowsTheLineLengthAndRate) {
    // The 768-dot mode's pixels, narrower by the longer line.
    constexpr double kLongerLine = 8.0 / 9.0 * 1104.0 / 1280.0;
    const struct {
        const char* mode;
        uint8_t r20;
        std::array<uint16_t, 9> r;  // R00-R08
        uint32_t w, h;
        double aspect;
    } cases[] = {
        {"768x512 31 kHz", 0x16, {0x89, 0x0E, 0x1C, 0x7C, 0x237, 0x05, 0x28, 0x228, 0x1B}, 768, 512, 8.0 / 9.0},
        {"512x512 31 kHz", 0x15, {0x5B, 0x09, 0x11, 0x51, 0x237, 0x05, 0x28, 0x228, 0x1B}, 512, 512, 4.0 / 3.0},
        {"256x256 31 kHz", 0x10, {0x2D, 0x04, 0x06, 0x26, 0x237, 0x05, 0x28, 0x228, 0x1B}, 256, 256, 4.0 / 3.0},
        {"512x480 15 kHz", 0x05, {0x4B, 0x03, 0x05, 0x45, 0x103, 0x02, 0x10, 0x100, 0x2C}, 512, 480, 5.0 / 4.0},
        {"256x240 15 kHz", 0x00, {0x25, 0x01, 0x00, 0x20, 0x103, 0x02, 0x10, 0x100, 0x24}, 256, 240, 5.0 / 4.0},
        // The 768-dot mode with a line of 160 characters instead of 138.
        {"768x512, longer", 0x16, {0x9F, 0x0E, 0x1C, 0x7C, 0x237, 0x05, 0x28, 0x228, 0x1B}, 768, 512, kLongerLine},
        // A line shorter than the picture on it.
        {"R00 too small", 0x16, {0x10, 0x0E, 0x1C, 0x7C, 0x237, 0x05, 0x28, 0x228, 0x1B}, 768, 512, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        crtc_reg(20, c.r20);
        for (int r = 0; r < 9; ++r) crtc_reg(r, c.r[size_t(r)]);
        ASSERT_EQ(m->crtc.screen_width, c.w);
        ASSERT_EQ(m->crtc.screen_height, c.h);
        EXPECT_NEAR(m->display.pixel_aspect(), c.aspect, 1e-9);
        if (c.aspect == 1.0 || c.r[0] == 0x9F) continue;
        EXPECT_NEAR(c.w * m->display.pixel_aspect() / c.h, 4.0 / 3.0, 1e-9) << "the picture's shape";
    }
}

TEST_F(DisplayTest, PresentedRectangleIsTheCentralPartOfTheScreen) {
    const struct {
        int w, h;
        Rect source;
    } cases[] = {
        {768, 512, {16, 16, 768, 512}},     {256, 240, {16, 16, 256, 240}},
        {784, 512, {24, 16, 768, 512}},    // columns 8..775 of the screen
        {1024, 576, {144, 48, 656, 512}},  // cut to the central 768 x 512, then to the buffer
        {1024, 1024, {144, 272, 656, 328}}, {512, 513, {16, 16, 512, 513}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        geometry(c.w, c.h);
        m->compositor.frame_drawn = true;
        m->display.present();
        ASSERT_EQ(display_.presents, int(&c - cases) + 1);
        EXPECT_EQ(display_.last_buffer, m->compositor.back_buffer.data());
        EXPECT_EQ(display_.last_stride, 800);
        EXPECT_EQ(display_.last_source.x, c.source.x);
        EXPECT_EQ(display_.last_source.y, c.source.y);
        EXPECT_EQ(display_.last_source.w, c.source.w);
        EXPECT_EQ(display_.last_source.h, c.source.h);
        // Inside the 800 x 600 back buffer, always.
        EXPECT_LE(display_.last_source.x + display_.last_source.w, 800);
        EXPECT_LE(display_.last_source.y + display_.last_source.h, 600);
    }
}

TEST_F(DisplayTest, PresentsOnlyDrawnFramesAndCountsThem) {
    m->display.startup_picture_frames = 0;
    m->compositor.frame_drawn = false;
    m->display.presented_frames = 0;
    m->display.present();
    EXPECT_EQ(display_.presents, 0);
    EXPECT_EQ(m->display.presented_frames, 0);

    m->compositor.frame_drawn = true;
    m->display.present();
    EXPECT_EQ(display_.presents, 1);
    EXPECT_EQ(m->display.presented_frames, 1);
    EXPECT_FALSE(m->compositor.frame_drawn);
    m->display.present();  // nothing changed since
    EXPECT_EQ(display_.presents, 1);

    // A paint request shows the unchanged back buffer again without composing a line.
    m->compositor.line_dirty.fill(0);
    m->compositor.frame_drawn = true;
    m->display.present();
    EXPECT_EQ(display_.presents, 2);
    EXPECT_EQ(m->display.presented_frames, 2);
}

TEST_F(DisplayTest, StartUpPictureForTwentyFramesThenBlackCorner) {
    constexpr uint16_t kSentinel = 0xBEEF;
    auto in_corner = [](int x, int y) { return x >= 720 && x < 784 && y >= 440 && y < 528; };
    m->compositor.back_buffer.fill(kSentinel);
    ASSERT_EQ(m->display.startup_picture_frames, 0);
    m->display.startup_picture_frames = 20;  // as the configuration load leaves it
    int pasted = 0;
    for (int frame = 1; frame <= 20; ++frame) {
        m->compositor.frame_drawn = true;
        m->display.present();
        // The picture covers exactly the corner; nothing else of the back buffer changes.
        if (frame == 1) {
            for (int y = 0; y < 600; ++y)
                for (int x = 0; x < 800; ++x) {
                    if (!in_corner(x, y))
                        ASSERT_EQ(bb(x, y), kSentinel) << x << "," << y;
                    else
                        pasted += bb(x, y) != kSentinel;
                }
        }
        m->compositor.frame_drawn = false;
        m->display.count_startup_picture_frame();
        EXPECT_EQ(m->display.startup_picture_frames, 20 - frame);
        EXPECT_EQ(m->compositor.frame_drawn, frame == 20);  // the clear asks for a present
    }
    EXPECT_EQ(pasted, 64 * 88);
    for (int y = 440; y < 528; ++y)
        for (int x = 720; x < 784; ++x) ASSERT_EQ(bb(x, y), 0) << x << "," << y;
    EXPECT_EQ(bb(719, 440), kSentinel);
    EXPECT_EQ(bb(720, 439), kSentinel);
    EXPECT_EQ(bb(784, 440), kSentinel);
    EXPECT_EQ(bb(720, 528), kSentinel);

    // No more pasting, and no more counting.
    m->compositor.back_buffer.fill(kSentinel);
    m->compositor.frame_drawn = true;
    m->display.present();
    m->display.count_startup_picture_frame();
    EXPECT_EQ(m->display.startup_picture_frames, 0);
    EXPECT_EQ(bb(750, 500), kSentinel);
}

// ---- Pictures drawn by 68000 programs ----------------------------------------------------

struct Png {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
};

bool read_png(const std::filesystem::path& path, Png& out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    out.w = int(image.width);
    out.h = int(image.height);
    return true;
}

// An RGB565 pixel widened to 8 bits per channel.
std::array<int, 3> rgb8(uint16_t p) {
    return {int(((p >> 11) & 31) * 255 + 15) / 31, int(((p >> 5) & 63) * 255 + 31) / 63, int((p & 31) * 255 + 15) / 31};
}

struct Shot {
    bool done = false;
    Png png;
};

// Runs an IPL test program in the headless runner for `frames` frames, every frame
// drawn, and takes its screenshot and the program's 'DONE' mark.
Shot run_program(const std::string& name, int frames) {
    Shot shot;
    TempDir dir;
    test::write_file(dir / "iplrom.dat", test::read_file(test::test_program(name)));
    test::write_file(dir / "cgrom.dat", std::vector<uint8_t>(0xC0000, 0));
    test::write_text(dir / "tobrane.ini", "[Tobrane]\nFrameRate=1\n");
    const std::string command = std::string(MIVODA_HEADLESS) + " --dir " + dir.path().string() + " --frames " +
                                std::to_string(frames) + " --screenshot " + (dir / "shot.png").string() +
                                " --dump-ram 0x1000:4:" + (dir / "done.bin").string();
    std::string err;
    EXPECT_EQ(test::run_command(command, nullptr, &err), 0) << err;
    const std::vector<uint8_t> done = test::read_file(dir / "done.bin");
    shot.done = done == std::vector<uint8_t>{'D', 'O', 'N', 'E'};
    EXPECT_TRUE(read_png(dir / "shot.png", shot.png)) << "no screenshot";
    return shot;
}

// Compares a screenshot with the expected host pixel of every position; channels may
// differ by one for the rounding of the 8-bit widening.
void expect_picture(const Shot& shot, int w, int h, const std::function<uint16_t(int, int)>& expected) {
    ASSERT_TRUE(shot.done) << "the program did not finish its picture";
    ASSERT_EQ(shot.png.w, w);
    ASSERT_EQ(shot.png.h, h);
    int wrong = 0, wrong_in_corner = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::array<int, 3> want = rgb8(expected(x, y));
            const uint8_t* got = &shot.png.rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
            bool same = true;
            for (int c = 0; c < 3; ++c) same = same && std::abs(int(got[c]) - want[c]) <= 1;
            if (same) continue;
            // The start-up picture's place on a 768 x 512 screen.
            wrong_in_corner += x >= 704 && x < 768 && y >= 424 && y < 512;
            if (++wrong <= 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << "): got " << int(got[0]) << "," << int(got[1]) << ","
                              << int(got[2]) << " want " << want[0] << "," << want[1] << "," << want[2];
        }
    EXPECT_EQ(wrong, 0) << "pixels that differ"
                        << (wrong == wrong_in_corner ? ", all where the start-up picture was: the frame loop must "
                                                       "count it down (Display::count_startup_picture_frame) "
                                                       "after every frame"
                                                     : "");
}

constexpr int kFrames = 60;

// Graphic VRAM word (x, y) of every graphic program.
uint32_t gr_word(uint32_t x, uint32_t y) { return ((y & 511) * 256 + (x & 511) * 257) & 0xFFFF; }

// The text grid of the 65536-colour and half-tone programs: plane 0 0xF00F in every
// bus word of lines with y & 16, plane 1 0x3C3C where y & 4.
uint32_t grid_text(uint32_t x, uint32_t y) {
    const uint32_t k = x / 8, bit = 7 - x % 8;
    const uint32_t plane0 = (y & 16) ? (k % 2 == 0 ? 0xF0u : 0x0Fu) : 0u;
    const uint32_t plane1 = (y & 4) ? 0x3Cu : 0u;
    return ((plane0 >> bit) & 1) | ((plane1 >> bit) & 1) << 1;
}

TEST(Picture, TextLayer) {
    // 768 x 512, text scrolled by (3, 5), text palette entry i = 0x1086 + i x 0x0843.
    auto text_value = [](uint32_t tx, uint32_t ty) {
        if (ty >= 520) return 0u;
        const uint32_t k = tx / 8, bit = 7 - tx % 8;
        const uint32_t j = k / 2;
        const uint32_t w0 = ((ty << 8) | j) & 0xFFFF;
        const uint32_t words[4] = {w0, ((w0 << 8) | (w0 >> 8)) & 0xFFFF, w0 ^ 0x5A5A, (w0 << 1) & 0xFFFF};
        uint32_t v = 0;
        for (int p = 0; p < 4; ++p) {
            const uint32_t byte = (k % 2 == 0) ? words[p] >> 8 : words[p] & 0xFF;
            v |= ((byte >> bit) & 1) << p;
        }
        return v;
    };
    const Shot shot = run_program("ipl_picture_text", kFrames);
    expect_picture(shot, 768, 512, [&](int x, int y) {
        const uint32_t v = text_value(uint32_t(x) + 3, (uint32_t(y) + 5) & 1023);
        return rgb565((0x1086 + v * 0x0843) & 0xFFFF);
    });
}

TEST(Picture, SixteenColourPages) {
    // 512 x 512; slots 0-3 show pages 2, 0, 3, 1; palette entry i = 0x0843 + i x 0x2C6B.
    const uint32_t sx[4] = {5, 100, 0, 300}, sy[4] = {3, 0, 7, 400};
    const int slot_page[4] = {2, 0, 3, 1};
    const Shot shot = run_program("ipl_picture_gr16", kFrames);
    expect_picture(shot, 512, 512, [&](int x, int y) {
        uint32_t v = 0;
        for (int k = 0; k < 4 && v == 0; ++k) {
            const int p = slot_page[k];
            v = (gr_word(uint32_t(x) + sx[p], uint32_t(y) + sy[p]) >> (4 * p)) & 0xF;
        }
        return rgb565((0x0843 + v * 0x2C6B) & 0xFFFF);
    });
}

TEST(Picture, TwoFiftySixColourPages) {
    // 256 x 240; page 1 in front of page 0; palette entry i = i x 0x1F3B. A page's low
    // nibble scrolls with 16-colour page 2q, its high nibble with page 2q + 1.
    const uint32_t sx[4] = {10, 3, 0, 7}, sy[4] = {20, 0, 40, 9};
    auto page_value = [&](int q, uint32_t x, uint32_t y) {
        const uint32_t lo = (gr_word(x + sx[2 * q], y + sy[2 * q]) >> (8 * q)) & 0x0F;
        const uint32_t hi = (gr_word(x + sx[2 * q + 1], y + sy[2 * q + 1]) >> (8 * q)) & 0xF0;
        return lo | hi;
    };
    const Shot shot = run_program("ipl_picture_gr256", kFrames);
    expect_picture(shot, 256, 240, [&](int x, int y) {
        const uint32_t front = page_value(1, uint32_t(x), uint32_t(y));
        const uint32_t v = front ? front : page_value(0, uint32_t(x), uint32_t(y));
        return rgb565((v * 0x1F3B) & 0xFFFF);
    });
}

TEST(Picture, SixtyFiveThousandColoursUnderText) {
    // 512 x 512; graphic scrolled by (33, 17); palette entry i = 0x4567 + i x 0x0123.
    // A word's high byte H picks byte H & 1 (0 the high one) of entry H | 1, its low
    // byte L byte L & 1 of entry L & ~1; together they are the GRBI colour.
    auto entry = [](uint32_t i) { return (0x4567 + i * 0x0123) & 0xFFFF; };
    auto byte_of = [&](uint32_t e, uint32_t b) { return b ? entry(e) & 0xFF : entry(e) >> 8; };
    const uint32_t text_colour[4] = {0, 0x07C0, 0xF800, 0x003F};
    const Shot shot = run_program("ipl_picture_gr65536", kFrames);
    expect_picture(shot, 512, 512, [&](int x, int y) {
        const uint32_t t = grid_text(uint32_t(x), uint32_t(y));
        if (t) return rgb565(text_colour[t]);
        const uint32_t w = gr_word(uint32_t(x) + 33, uint32_t(y) + 17);
        if (w == 0) return uint16_t(0);
        const uint32_t hi = w >> 8, lo = w & 0xFF;
        return rgb565(byte_of(hi | 1, hi & 1) << 8 | byte_of(lo & 0xFE, lo & 1));
    });
}

TEST(Picture, SpritesAndBackground) {
    // 512 x 512, the sprite/BG layer alone; BG0 of 8 x 8 tiles scrolled by (5, 3),
    // sprite coordinates with the screen at (16, 16); text palette entry
    // i = 0x1234 + i x 0x0321, entry 0 where nothing is drawn.
    auto pattern_byte = [](uint32_t o) { return (o & 0x20) ? 0u : (0x11 + o * 0x1D) & 0xFF; };
    auto map_entry = [](uint32_t i) { return (0x0105 + i * 0x0B3D) & 0xCFFF; };
    auto text_pal = [](uint32_t i) { return (0x1234 + i * 0x0321) & 0xFFFF; };
    // Pixel (x, y) of the 16 x 16 pattern p: four 8 x 8 blocks of 32 bytes, top-left,
    // bottom-left, top-right, bottom-right; 4 bytes a row, the high nibble on the left.
    auto pattern16 = [&](uint32_t p, uint32_t x, uint32_t y) {
        const uint32_t block = (x >= 8 ? 2 : 0) + (y >= 8 ? 1 : 0);
        const uint32_t b = pattern_byte(p * 128 + block * 32 + (y & 7) * 4 + (x & 7) / 2);
        return (x & 1) ? b & 0xF : b >> 4;
    };
    auto pattern8 = [&](uint32_t p, uint32_t x, uint32_t y) {
        const uint32_t b = pattern_byte(p * 32 + y * 4 + x / 2);
        return (x & 1) ? b & 0xF : b >> 4;
    };
    struct SpriteDef {
        int x, y;
        uint32_t attr, level;
    };
    const SpriteDef sprites[8] = {{116, 66, 0x0201, 3},  {124, 74, 0x4302, 3},  {216, 116, 0x8401, 1},
                                  {10, 216, 0xC502, 3},  {316, 521, 0x0603, 3}, {416, 416, 0x0704, 0},
                                  {516, 300, 0x0805, 2}, {224, 124, 0x0903, 3}};
    // One pixel as the layer is drawn: level-1 sprites, level-2 sprites, BG0, level-3
    // sprites, later ones in front, except that a sprite never covers a pixel of a
    // lower-numbered sprite.
    auto layer = [&](int x, int y, uint32_t& colour) {
        bool drawn = false;
        int owner = 0x10000;
        auto sprite_level = [&](uint32_t level) {
            for (int s = 127; s >= 0; --s) {
                if (s >= 8 || sprites[s].level != level) continue;
                const SpriteDef& d = sprites[s];
                const int left = (d.x & 0x3FF) - 16, top = (d.y & 0x3FF) - 16;
                if (x < left || x >= left + 16 || y < top || y >= top + 16) continue;
                const uint32_t px = (d.attr & 0x4000) ? 15 - uint32_t(x - left) : uint32_t(x - left);
                const uint32_t py = (d.attr & 0x8000) ? 15 - uint32_t(y - top) : uint32_t(y - top);
                const uint32_t c = pattern16(d.attr & 0xFF, px, py);
                if (c == 0 || owner < s) continue;
                colour = text_pal(((d.attr >> 8) & 0xF) * 16 + c);
                owner = s;
                drawn = true;
            }
        };
        sprite_level(1);
        sprite_level(2);
        const uint32_t bx = (uint32_t(x) + 5) & 511, by = (uint32_t(y) + 3) & 511;
        const uint32_t e = map_entry((by / 8) * 64 + bx / 8);
        const uint32_t c = pattern8(e & 0xFF, (e & 0x4000) ? 7 - bx % 8 : bx % 8, (e & 0x8000) ? 7 - by % 8 : by % 8);
        if (c) {
            colour = text_pal(((e >> 8) & 0xF) * 16 + c);
            drawn = true;
        }
        sprite_level(3);
        return drawn;
    };
    const Shot shot = run_program("ipl_picture_sprite", kFrames);
    expect_picture(shot, 512, 512, [&](int x, int y) {
        uint32_t colour = 0;
        return rgb565(layer(x, y, colour) ? colour : text_pal(0));
    });
}

TEST(Picture, HalfTone) {
    // 512 x 512, 16 colours with half-tone: slot 0's page 2 is split, odd values being
    // special pixels of the even colour below them; slot 1's page 1 (scrolled by
    // (9, 2)) mixes with them; the text behind mixes with them where page 1 leaves a
    // hole. Graphic palette entry i = i x 0x2D4B, text palette 0x4210, 0xF800,
    // 0x07C1, 0x003E.
    auto gpal = [](uint32_t i) { return (i * 0x2D4B) & 0xFFFF; };
    const uint32_t tpal[4] = {0x4210, 0xF800, 0x07C1, 0x003E};
    const Shot shot = run_program("ipl_picture_halftone", kFrames);
    expect_picture(shot, 512, 512, [&](int x, int y) {
        const uint32_t v0 = (gr_word(uint32_t(x), uint32_t(y)) >> 8) & 0xF;
        const uint32_t v1 = (gr_word(uint32_t(x) + 9, uint32_t(y) + 2) >> 4) & 0xF;
        const uint32_t special = (v0 & 1) ? gpal(v0 & 0xE) : 0;
        const uint32_t base = (v0 & 1) ? 0 : gpal(v0);
        if (base) return rgb565(base);
        uint32_t page1;
        if (special == 0)
            page1 = gpal(v1);
        else
            page1 = (v1 == 0 || gpal(v1) == 0) ? 0 : half_tone(special, gpal(v1));
        if (page1) return rgb565(page1);
        const uint32_t t = tpal[grid_text(uint32_t(x), uint32_t(y))];
        return rgb565(special ? half_tone(special, t) : t);
    });
}

}  // namespace
}  // namespace mivoda
