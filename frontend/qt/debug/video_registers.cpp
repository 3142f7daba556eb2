/*
 * Takes a snapshot of the video registers and writes it as text. capture() copies the values out
 * of the machine, text() formats that copy, and save() writes the result of text() to a file. Only
 * capture() touches the machine, so the other two can run later without it. Registers held as byte
 * pairs are joined with the high byte first.
 */
#include "frontend/qt/debug/video_registers.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "machine/machine.h"

namespace mivoda {

namespace {

// The sprite controller's registers: each a word at EB0800 + offset.
struct SpriteRegister {
    uint32_t offset;
    const char* what;
};
// text() reads the high byte at the offset and the low byte at the offset after it. The entries
// with "- 1" start one byte early so that the named byte becomes the low half of the word.
constexpr SpriteRegister kSpriteRegisters[] = {
    {Sprite::kCtrlBg0ScrollX, "BG0 scroll X"},
    {Sprite::kCtrlBg0ScrollY, "BG0 scroll Y"},
    {Sprite::kCtrlBg1ScrollX, "BG1 scroll X"},
    {Sprite::kCtrlBg1ScrollY, "BG1 scroll Y"},
    {Sprite::kCtrlBgControlHigh, "BG control"},
    {0x0A, "horizontal total"},
    {Sprite::kCtrlHDisp - 1, "horizontal display position"},
    {Sprite::kCtrlVDisp - 1, "vertical display position"},
    {Sprite::kCtrlResolution - 1, "resolution"},
};
constexpr uint32_t kSpriteCtrlAddress = 0xEB0800;
constexpr int kPaletteLine = 16;

// snprintf returns the length the full line would have had, which can exceed the buffer. The count
// is capped at 159, the buffer less its closing null, and a negative result appends nothing.
void append(std::string& out, const char* format, auto... args) {
    char line[160];
    const int n = std::snprintf(line, sizeof line, format, args...);
    if (n > 0) out.append(line, size_t(std::min(n, int(sizeof line) - 1)));
}

// Reads 256 entries of two bytes, so 512 bytes must follow the pointer. The line starting at entry
// 10 (hexadecimal) takes bytes 32 to 63 and ends with "entries 10-1F".
void palette_section(std::string& out, const char* title, const uint8_t* entries) {
    append(out, "[%s]\n", title);
    for (int first = 0; first < 256; first += kPaletteLine) {
        append(out, "%02X =", first);
        for (int i = first; i < first + kPaletteLine; ++i)
            append(out, " %04X", unsigned(entries[2 * i] << 8 | entries[2 * i + 1]));
        append(out, "  ; entries %02X-%02X\n", first, first + kPaletteLine - 1);
    }
}

}  // namespace

void VideoRegisters::capture(const Machine& machine) {
    crtc = machine.crtc.crtc_regs;
    op_port = machine.crtc.op_port;
    vcr = {machine.palette.VcR0, machine.palette.VcR1, machine.palette.VcR2};
    sprite_ctrl = machine.sprite.sprite_ctrl_regs;
    sprites = machine.sprite.sprite_regs();
    palette = machine.palette.palette_ram;
}

std::string VideoRegisters::text() const {
    std::string out = "; Mivoda video registers\n[CRTC]\n";
    for (int n = 0; n < Crtc::Reg::Count; ++n)
        append(out, "R%02d = %04X\n", n,
               unsigned(crtc[size_t(Crtc::high_byte(n))] << 8 | crtc[size_t(Crtc::low_byte(n))]));
    append(out, "E80481 = %02X  ; operation port\n", unsigned(op_port));
    out += "[Video controller]\n";
    for (int n = 0; n < 3; ++n) append(out, "VcR%d = %04X\n", n, unsigned(vcr[size_t(n)]));
    out += "[Sprite controller]\n";
    for (const SpriteRegister& r : kSpriteRegisters)
        append(out, "%06X = %04X  ; %s\n", unsigned(kSpriteCtrlAddress + r.offset),
               unsigned(sprite_ctrl[r.offset] << 8 | sprite_ctrl[r.offset + 1]), r.what);
    out += "[Sprites]\n";
    // Each sprite takes four consecutive words, so sprite 2 starts at word 8.
    for (int i = 0; i < Sprite::kSprites; ++i) {
        const uint16_t* s = &sprites[size_t(4 * i)];
        append(out, "%02X = %04X %04X %04X %04X  ; X, Y, attributes, priority\n", i, unsigned(s[0]), unsigned(s[1]),
               unsigned(s[2]), unsigned(s[3]));
    }
    palette_section(out, "Graphic palette", palette.data());
    palette_section(out, "Text palette", palette.data() + Palette::kTextPalette);
    return out;
}

bool VideoRegisters::save(const std::filesystem::path& path, std::string* error) const {
    const std::string content = text();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        if (error) *error = std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(content.data(), 1, content.size(), f) == content.size();
    // fclose can change errno, so the reason for a failed write is kept before closing. The close
    // is checked too, because buffered data may reach the disk only then and fail there.
    const int write_errno = errno;
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) {
        if (error) *error = std::strerror(written ? errno : write_errno);
        return false;
    }
    return true;
}

}  // namespace mivoda
