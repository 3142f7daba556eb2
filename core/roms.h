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
// Returns false only when no IPL ROM image exists (after showing the message).
bool rom_load(Bus& bus, const std::filesystem::path& dir, HostDialogs& dialogs, HostProgress& progress);

// The IPL ROM area from a 128 KB image already in the upper half (bus order):
// completes the lower half (copy, or the filler for images with a built-in SCSI
// ROM) and swaps every byte pair into the store order.
void ipl_rom_complete(uint8_t* ipl_rom /* 256 KB */);

// Reads up to `size` bytes of `path` into `store`; false when the file cannot be opened.
bool read_file_prefix(const std::filesystem::path& path, uint8_t* store, size_t size);

// Writes `data` to `path` through a temporary file renamed over it, so a crash or a
// full disk never leaves a truncated file. False on any failure (the old file stays).
bool write_file_atomic(const std::filesystem::path& path, const uint8_t* data, size_t size);

}  // namespace mivoda
