// Loading the IPL ROM and CG ROM images (and building the CG ROM when there is none).
#pragma once

#include <cstdint>
#include <filesystem>

namespace mivoda {

class Bus;
class HostDialogs;
class HostProgress;

inline constexpr const char* kMsgNoIplRom = "BIOS ROM イメージが見つかりません.";

inline constexpr const char* kIplRomFiles[] = {"iplrom.dat", "iplromxv.dat", "iplromco.dat", "iplrom30.dat"};

// Loads the IPL ROM (the first of kIplRomFiles found in `dir`) and the CG ROM into
// the bus's stores, building the CG ROM from the host fonts when there is none.
// A name that is not a regular file (a FIFO, a directory) or cannot be read counts
// as missing. Returns false only when no IPL ROM image exists (after showing the
// message).
bool rom_load(Bus& bus, const std::filesystem::path& dir, HostDialogs& dialogs, HostProgress& progress);

// The IPL ROM area from a 128 KB image already in the upper half (bus order):
// completes the lower half (copy, or the filler for images with a built-in SCSI
// ROM) and swaps every byte pair into the store order.
void ipl_rom_complete(uint8_t* ipl_rom /* 256 KB */);

}  // namespace mivoda
