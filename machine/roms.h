// Loading the IPL ROM and CG ROM images (and building the CG ROM when there is none).
#pragma once

#include <cstdint>
#include <filesystem>

#include "core/file_io.h"
#include "core/language.h"

namespace mivoda {

class Bus;
class HostDialogs;
class HostProgress;

// The names an IPL ROM image is looked for under, in this order, and the CG ROM's.
inline constexpr const char* kIplRomFiles[] = {"iplrom.dat", "iplromxv.dat", "iplromco.dat", "iplrom30.dat"};
inline constexpr const char* kCgRomFile = "cgrom.dat";
inline constexpr size_t kIplRomImageSize = 0x20000;
inline constexpr size_t kCgRomImageSize = 0xC0000;

// No IPL ROM image in the program directory (%s): which files, where, and what to do.
inline constexpr Text kMsgNoIplRom{
    "No IPL ROM image was found in %s.\n\n"
    "Mivoda runs the X68000's own IPL ROM (its BIOS). Put an image of it (128 KB) into that folder as "
    "iplrom.dat (iplromxv.dat, iplromco.dat or iplrom30.dat are taken too), then start Mivoda again. "
    "A CG ROM image (cgrom.dat, 768 KB) may go beside it; without one, Mivoda builds the fonts from the "
    "host's fonts on the first start.",
    "BIOS ROM イメージが見つかりません.\n探したフォルダ: %s\n\n"
    "Mivoda は X68000 の IPL ROM (BIOS) をそのまま動かします。そのイメージ (128KB) を iplrom.dat "
    "(iplromxv.dat, iplromco.dat, iplrom30.dat でも可) としてこのフォルダに置いてから、もう一度起動してください。"
    "CG ROM のイメージ (cgrom.dat, 768KB) も置けます。無いときは初回の起動時にホストのフォントから作成します。"};

// Whether `dir` holds an IPL ROM image under one of kIplRomFiles that can be read.
bool ipl_rom_present(const std::filesystem::path& dir);

// What is wrong with a file offered as an IPL ROM image.
enum class RomImageProblem : uint8_t {
    None,
    Unreadable,   // missing, not a regular file, or not readable
    WrongSize,    // shorter than 128 KB, or far longer than any ROM
    NotAnIplRom,  // its reset vector does not point into the ROM
};
const char* rom_image_problem_text(RomImageProblem problem, Language language);
RomImageProblem check_ipl_rom_image(const std::filesystem::path& path);

// Copies an IPL ROM image that passed the check into `dir`, under its own name when
// that is one of kIplRomFiles (in any case), else as "iplrom.dat"; and a CG ROM
// image ("cgrom.dat" of the right size) lying beside it, when `dir` has none yet.
// `*installed` is the IPL ROM's new path.
FileStatus install_rom_images(const std::filesystem::path& image, const std::filesystem::path& dir,
                              std::filesystem::path* installed = nullptr);

// Loads the IPL ROM (the first of kIplRomFiles found in `dir`) and the CG ROM into
// the bus's stores, building the CG ROM from the host fonts when there is none.
// A name that is not a regular file (a FIFO, a directory) or cannot be read counts
// as missing. Returns false only when no IPL ROM image exists (after showing the
// message, in the dialogs' language).
bool rom_load(Bus& bus, const std::filesystem::path& dir, HostDialogs& dialogs, HostProgress& progress);

// The IPL ROM area from a 128 KB image already in the upper half (bus order):
// completes the lower half (copy, or the filler for images with a built-in SCSI
// ROM) and swaps every byte pair into the store order.
void ipl_rom_complete(uint8_t* ipl_rom /* 256 KB */);

}  // namespace mivoda
