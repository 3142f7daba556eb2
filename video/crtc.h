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
    // Register numbers R00-R23; register n's high byte is crtc_regs[2n], its low
    // byte crtc_regs[2n + 1].
    struct Reg {
        enum : uint8_t {
            // clang-format off
            R00, R01, R02, R03, R04, R05, R06, R07, R08, R09, R10, R11,
            R12, R13, R14, R15, R16, R17, R18, R19, R20, R21, R22, R23,
            // clang-format on
            Count
        };
    };
    static constexpr int high_byte(int reg) { return 2 * reg; }
    static constexpr int low_byte(int reg) { return 2 * reg + 1; }

    static constexpr uint32_t kRegisterBytes = 2 * Reg::Count;  // R00-R23, E80000-E8002F
    static_assert(kRegisterBytes == 48);
    static constexpr uint32_t kOpPortAddress = 0x481;  // E80481, offset in the page
    // Capacity of the compositor's line buffers and of its 1024 dirty flags: the
    // widths and heights handed out never exceed it.
    static constexpr uint32_t kMaxScreenWidth = 1024;
    static constexpr uint32_t kMaxScreenHeight = 1024;
    // R02 and R03 count the horizontal display window in columns of 8 pixels.
    static constexpr int kColumnPixels = 8;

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
    static constexpr uint32_t kR00Low = 2 * Reg::R00 + 1;
    static constexpr uint32_t kR02Low = 2 * Reg::R02 + 1;
    static constexpr uint32_t kR03Low = 2 * Reg::R03 + 1;
    static constexpr uint32_t kR20High = 2 * Reg::R20;     // graphic memory mode
    static constexpr uint32_t kR20Low = 2 * Reg::R20 + 1;  // resolution and frequency
    static constexpr uint32_t kR21High = 2 * Reg::R21;     // text access mode
    static constexpr uint32_t kR21Low = 2 * Reg::R21 + 1;  // text access and copy planes
    static constexpr uint32_t kR22High = 2 * Reg::R22;     // raster copy source block
    static constexpr uint32_t kR22Low = 2 * Reg::R22 + 1;  // raster copy destination block
    static constexpr uint32_t kR23High = 2 * Reg::R23;     // text bit mask, even addresses
    static constexpr uint32_t kR23Low = 2 * Reg::R23 + 1;  // text bit mask, odd addresses

    // R20 high byte: the graphic memory mode. COL1-COL0 give the colours, SIZ the
    // 1024 x 1024 page (with 16 colours); with kR20DirectWrite set, writes take the
    // 65536-colour layout whatever COL says.
    static constexpr uint8_t kR20Col = 0x03;
    static constexpr uint8_t kR20Siz = 0x04;
    static constexpr uint8_t kR20DirectWrite = 0x08;
    // Values of COL1-COL0 (R20 high byte, and the video controller's VcR0 low byte).
    static constexpr uint8_t kColour16 = 0;
    static constexpr uint8_t kColour256 = 1;
    static constexpr uint8_t kColour256Too = 2;
    static constexpr uint8_t kColour65536 = 3;
    // R20 low byte: HF (31 kHz), VD1-VD0 (vertical resolution).
    static constexpr uint8_t kR20HF = 0x10;
    static constexpr uint8_t kR20VD = 0x0C;
    static constexpr uint8_t kR20VD0 = 0x04;
    // R21 high byte: MEN (the R23 bit mask applies to text writes), SA (a write
    // goes to the planes AP3-AP0 name at once).
    static constexpr uint8_t kR21MEN = 0x02;
    static constexpr uint8_t kR21SA = 0x01;
    // R21 low byte: AP3-AP0 (bit 4 + p: plane p takes a simultaneous write) and
    // CP3-CP0 (bit p: text plane p for the raster copy, graphic nibble p for the
    // fast clear).
    static constexpr uint8_t kR21AP = 0xF0;
    static constexpr uint8_t kR21AP0 = 0x10;
    static constexpr uint8_t kR21CP = 0x0F;
    // Operation port (E80481) bits.
    static constexpr uint8_t kOpRasterCopy = 0x08;
    static constexpr uint8_t kOpFastClear = 0x02;

    // Scroll and raster-line registers keep 10 bits; the scroll registers of
    // graphic pages 1-3 (512 x 512 only) keep 9.
    static constexpr uint32_t kScrollMask = 0x3FF;
    static constexpr uint32_t kPageScrollMask = 0x1FF;
    static constexpr uint16_t kRasterLineMask = 0x3FF;
    // Frames the fast clear reports busy after it ran.
    static constexpr uint8_t kFastClearFrames31kHz = 1;
    static constexpr uint8_t kFastClearFrames15kHz = 2;
    // v_step: output lines per two scanlines.
    static constexpr uint8_t kStepHalf = 1;    // 31 kHz, low resolution: every second scanline
    static constexpr uint8_t kStepSingle = 2;  // one output line per scanline
    static constexpr uint8_t kStepDouble = 4;  // 15 kHz, high resolution: two per scanline

    bool r20_31khz() const { return (crtc_regs[kR20Low] & kR20HF) != 0; }

    // R00-R23 in bus order: Rn's high byte at 2n, its low byte at 2n + 1.
    std::array<uint8_t, kRegisterBytes> crtc_regs{};

    uint16_t h_disp_start = 0;  // R02
    uint16_t h_disp_end = 0;    // R03
    uint16_t v_total = 567;     // R04 as written; 0 means a frame of no scanlines
    uint16_t cycles_per_line = 318;
    uint16_t v_disp_start = 0;  // R06
    uint16_t v_disp_end = 0;    // R07
    uint32_t screen_width = 768;
    uint32_t screen_height = 512;
    uint8_t v_step = kStepSingle;  // output lines per two scanlines: 1, 2 or 4
    uint16_t raster_irq_line = 0;
    uint32_t text_scroll_x = 0;
    uint32_t text_scroll_y = 0;
    std::array<uint32_t, 4> gr_scroll_x{};
    std::array<uint32_t, 4> gr_scroll_y{};
    uint8_t op_port = 0;  // E80481; bit 1 stays set while a fast clear is pending
    uint8_t fast_clear_count = 0;
    uint16_t fast_clear_mask = 0;
    bool r22_high_written = false;
    bool r22_low_written = false;
    // The scanline being emulated: set by the scheduler, read by the MFP's GPIP.
    // A machine reset leaves it alone.
    uint32_t current_line = 0;

    // Save state: the registers and every value taken from them, since timing and
    // geometry outlive the reset that clears the registers.
    template <class S>
    void serialize(S& s) {
        s.io(crtc_regs);
        s.io(h_disp_start);
        s.io(h_disp_end);
        s.io(v_total);
        s.io(cycles_per_line);
        s.io(v_disp_start);
        s.io(v_disp_end);
        s.io(screen_width, kMaxScreenWidth);
        s.io(screen_height, kMaxScreenHeight);
        s.io(v_step, kStepDouble);
        s.io(raster_irq_line, kRasterLineMask);
        s.io(text_scroll_x, kScrollMask);
        s.io(text_scroll_y, kScrollMask);
        s.io(gr_scroll_x, kScrollMask);
        s.io(gr_scroll_y, kScrollMask);
        s.io(op_port);
        s.io(fast_clear_count);
        s.io(fast_clear_mask);
        s.io(r22_high_written);
        s.io(r22_low_written);
        s.io(current_line);
    }

private:
    uint16_t reg(int n) const { return uint16_t(crtc_regs[high_byte(n)] << 8 | crtc_regs[low_byte(n)]); }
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
