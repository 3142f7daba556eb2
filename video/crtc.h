// CRTC (HD6445-style, bus page E80000-E81FFF): display timing, screen geometry,
// scroll positions, the text raster copy and the graphic fast clear.
//
// The other video devices, the scheduler and the MFP read the derived values below
// directly; only the write handler (and the fast clear step) changes them.
#pragma once

#include <array>
#include <cstdint>

namespace mivoda {

class Compositor;
class Display;
class Gvram;
class Sprite;
class Tvram;

class Crtc {
public:
    static constexpr uint32_t kRegisterBytes = 48;    // R00-R23, E80000-E8002F
    static constexpr uint32_t kOpPortAddress = 0x481;  // E80481, offset in the page
    // Capacity of the compositor's line buffers and of its 1024 dirty flags: the
    // widths and heights handed out never exceed it.
    static constexpr uint32_t kMaxScreenWidth = 1024;
    static constexpr uint32_t kMaxScreenHeight = 1024;

    // A register write marks the compositor's lines, lays the display out again and
    // has the sprite controller recompute its offsets; the raster copy works on the
    // text VRAM, the fast clear on the graphic VRAM.
    Crtc(Compositor& compositor, Display& display, Sprite& sprite, Tvram& tvram, Gvram& gvram)
        : compositor_(compositor), display_(display), sprite_(sprite), tvram_(tvram), gvram_(gvram) {}

    // Machine reset: clears the register bytes and the scroll values only.
    void reset();
    uint8_t read(uint32_t address) const;
    void write(uint32_t address, uint8_t value);
    // Fast clear step, once after the last scanline of every frame.
    void end_of_frame();

    // Register bytes in crtc_regs that others read: Rn's high byte at 2n, low at 2n + 1.
    static constexpr uint32_t kR00Low = 2 * 0 + 1;
    static constexpr uint32_t kR02Low = 2 * 2 + 1;
    static constexpr uint32_t kR03Low = 2 * 3 + 1;
    static constexpr uint32_t kR20High = 2 * 20;     // graphic memory mode
    static constexpr uint32_t kR20Low = 2 * 20 + 1;  // resolution and frequency
    static constexpr uint32_t kR21Low = 2 * 21 + 1;  // planes of the raster copy and fast clear
    static constexpr uint32_t kR22High = 2 * 22;     // raster copy source block
    static constexpr uint32_t kR22Low = 2 * 22 + 1;  // raster copy destination block
    // R20 low byte: HF (31 kHz), VD1-VD0 (vertical resolution).
    static constexpr uint8_t kR20HF = 0x10;
    static constexpr uint8_t kR20VD = 0x0C;
    static constexpr uint8_t kR20VD0 = 0x04;

    bool r20_31khz() const { return (crtc_regs[kR20Low] & kR20HF) != 0; }

    // R00-R23 in bus order: Rn's high byte at 2n, its low byte at 2n + 1.
    std::array<uint8_t, kRegisterBytes> crtc_regs{};

    uint16_t h_disp_start = 0;   // R02
    uint16_t h_disp_end = 0;     // R03
    uint16_t v_total = 567;     // R04 as written; 0 means a frame of no scanlines
    uint16_t cycles_per_line = 318;
    uint16_t v_disp_start = 0;   // R06
    uint16_t v_disp_end = 0;     // R07
    uint32_t screen_width = 768;
    uint32_t screen_height = 512;
    uint8_t v_step = 2;         // output lines per two scanlines: 1, 2 or 4
    uint16_t raster_irq_line = 0;
    uint32_t text_scroll_x = 0;
    uint32_t text_scroll_y = 0;
    std::array<uint32_t, 4> gr_scroll_x{};
    std::array<uint32_t, 4> gr_scroll_y{};
    uint8_t op_port = 0;        // E80481; bit 1 stays set while a fast clear is pending
    uint8_t fast_clear_count = 0;
    uint16_t fast_clear_mask = 0;
    bool r22_high_written = false;
    bool r22_low_written = false;
    // The scanline being emulated: set by the scheduler, read by the MFP's GPIP.
    // A machine reset leaves it alone.
    uint32_t current_line = 0;

    // Save state: the registers and every value taken from them, since timing and
    // geometry outlive the reset that clears the registers.
    template <class S> void serialize(S& s) {
        s.io(crtc_regs);
        s.io(h_disp_start);
        s.io(h_disp_end);
        s.io(v_total);
        s.io(cycles_per_line);
        s.io(v_disp_start);
        s.io(v_disp_end);
        s.io(screen_width, kMaxScreenWidth);
        s.io(screen_height, kMaxScreenHeight);
        s.io(v_step, uint8_t(4));
        s.io(raster_irq_line, uint16_t(0x3FF));
        s.io(text_scroll_x, 0x3FFu);
        s.io(text_scroll_y, 0x3FFu);
        s.io(gr_scroll_x, 0x3FFu);
        s.io(gr_scroll_y, 0x3FFu);
        s.io(op_port);
        s.io(fast_clear_count);
        s.io(fast_clear_mask);
        s.io(r22_high_written);
        s.io(r22_low_written);
        s.io(current_line);
    }

private:
    uint16_t reg(int n) const { return uint16_t(crtc_regs[2 * n] << 8 | crtc_regs[2 * n + 1]); }
    uint8_t r20_low() const { return crtc_regs[kR20Low]; }

    void register_action(uint32_t offset);
    void recompute_cycles_per_line();
    void recompute_width();
    void recompute_height();
    void raster_copy();

    Compositor& compositor_;
    Display& display_;
    Sprite& sprite_;
    Tvram& tvram_;
    Gvram& gvram_;
};

}  // namespace mivoda
