// "VideoReg Save": the video registers as they stand, written to a text file:
// CRTC R00-R23 and the operation port, the video controller's VcR0-VcR2, the
// sprite controller's registers and its 128 sprite records, and both palettes.
//
// The file, one register a line ("name = value", hexadecimal), in sections:
//
//   ; Mivoda video registers
//   [CRTC]
//   R00 = 0089
//   ...
//   [Video controller]
//   VcR0 = 0004
//   [Sprite controller]
//   EB0800 = 0000  ; BG0 scroll X
//   ...
//   [Sprites]
//   00 = 0010 0010 0100 0003  ; X, Y, attributes, priority
//   [Graphic palette]
//   00 = 0000 0001 ...  ; entries 00-0F
//   [Text palette]
//   ...
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "video/crtc.h"
#include "video/palette.h"
#include "video/sprite.h"

namespace mivoda {

class Machine;

struct VideoRegisters {
    std::array<uint8_t, Crtc::kRegisterBytes> crtc{};
    uint8_t op_port = 0;
    std::array<uint16_t, 3> vcr{};
    std::array<uint8_t, Sprite::kCtrlBytes> sprite_ctrl{};
    std::array<uint16_t, Sprite::kSpriteRegBytes / 2> sprites{};
    std::array<uint8_t, Palette::kPaletteBytes> palette{};

    // On the machine's thread (or with the machine held).
    void capture(const Machine& machine);
    std::string text() const;
    // False, with the system's reason in `error`, when the file cannot be written.
    bool save(const std::filesystem::path& path, std::string* error) const;
};

}  // namespace mivoda
