// Small floppy images built in the tests: raw, DIM and D88 files with contents that
// tell every sector apart.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "support/host_files.h"  // ReadOnlyMount, for the tests of read-only images

namespace mivoda::test {

// Bytes that differ between any two positions of a file closer than 2^32 apart
// often enough to catch a wrong offset: a cheap hash of the position and a salt.
inline uint8_t pattern_byte(uint64_t position, uint32_t salt = 0) {
    uint64_t x = position * 0x9E3779B97F4A7C15ull + salt * 0xC2B2AE3D27D4EB4Full + 1;
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 32;
    return uint8_t(x);
}

inline std::vector<uint8_t> pattern_bytes(size_t size, uint32_t salt = 0) {
    std::vector<uint8_t> v(size);
    for (size_t i = 0; i < size; ++i) v[i] = pattern_byte(i, salt);
    return v;
}

inline void put_le16(std::vector<uint8_t>& v, size_t at, uint16_t x) {
    v[at] = uint8_t(x);
    v[at + 1] = uint8_t(x >> 8);
}

inline void put_le32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + size_t(i)] = uint8_t(x >> (8 * i));
}

inline uint32_t get_le32(const std::vector<uint8_t>& v, size_t at) {
    return uint32_t(v[at] | (v[at + 1] << 8) | (v[at + 2] << 16) | (uint32_t(v[at + 3]) << 24));
}

struct D88Record {
    uint8_t c = 0, h = 0, r = 0, n = 3;
    uint16_t data_size = 1024;  // bytes of data that follow the record header
};

struct D88Track {
    int index = 0;  // C * 2 + H
    std::vector<D88Record> records;
};

// A D88 file with a 0x2B0-byte header and the tracks in the order given, each
// record's data filled with pattern bytes of its file position.
inline std::vector<uint8_t> make_d88(const std::vector<D88Track>& tracks, bool write_protect = false,
                                     uint32_t salt = 1) {
    std::vector<uint8_t> file(0x2B0, 0);
    file[0x1A] = write_protect ? 0x10 : 0x00;
    file[0x1B] = 0x20;  // 2HD
    for (const D88Track& t : tracks) {
        put_le32(file, 0x20 + 4 * size_t(t.index), uint32_t(file.size()));
        for (const D88Record& r : t.records) {
            const size_t at = file.size();
            file.resize(at + 16 + r.data_size);
            file[at + 0] = r.c;
            file[at + 1] = r.h;
            file[at + 2] = r.r;
            file[at + 3] = r.n;
            put_le16(file, at + 4, uint16_t(t.records.size()));
            put_le16(file, at + 14, r.data_size);
            for (size_t i = 0; i < r.data_size; ++i) file[at + 16 + i] = pattern_byte(at + 16 + i, salt);
        }
    }
    put_le32(file, 0x1C, uint32_t(file.size()));
    return file;
}

// The standard 2HD layout: 8 sectors of 1024 bytes, IDs (C, H, R, 3).
inline D88Track d88_standard_track(int c, int h) {
    D88Track t{c * 2 + h, {}};
    for (int r = 1; r <= 8; ++r) t.records.push_back(D88Record{uint8_t(c), uint8_t(h), uint8_t(r), 3, 1024});
    return t;
}

// A DIM file: the header with `type` and the track flags, then `tracks` tracks of
// sector data as pattern bytes.
inline std::vector<uint8_t> make_dim(uint8_t type, size_t data_bytes, const std::vector<int>& present_tracks,
                                     uint32_t salt = 2) {
    std::vector<uint8_t> file(256 + data_bytes, 0);
    file[0] = type;
    for (int t : present_tracks) file[1 + size_t(t)] = 1;
    for (size_t i = 256; i < file.size(); ++i) file[i] = pattern_byte(i, salt);
    return file;
}

}  // namespace mivoda::test
