/*
 * Writes 16-bit stereo samples behind a 44-byte header whose size fields are only known at the
 * end. open writes the header for zero bytes of data, append adds samples and counts their bytes,
 * and close writes the header again over the first one with the final count. ok_ carries a failure
 * forward, so later appends are refused and close returns false.
 */
#include "frontend/headless/wav_writer.h"

#include <algorithm>
#include <array>

namespace mivoda {

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kChannels = 2;
constexpr uint16_t kBitsPerSample = 16;
constexpr uint16_t kBlockAlign = kChannels * kBitsPerSample / 8;

void put16(uint8_t*& at, uint32_t v) {
    *at++ = uint8_t(v);
    *at++ = uint8_t(v >> 8);
}
void put32(uint8_t*& at, uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at, v >> 16);
}
void put_tag(uint8_t*& at, const char (&tag)[5]) {
    for (int i = 0; i < 4; ++i) *at++ = uint8_t(tag[i]);
}

}  // namespace

WavWriter::~WavWriter() {
    if (file_) std::fclose(file_);
}

bool WavWriter::open(const std::filesystem::path& path, uint32_t sample_rate) {
    if (file_) close();
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) return false;
    sample_rate_ = sample_rate;
    data_bytes_ = 0;
    ok_ = write_header() && std::fflush(file_) == 0;
    return ok_;
}

// Rewrites the whole header from offset 0 and leaves the file position right behind it, where the
// first append continues.
bool WavWriter::write_header() {
    std::array<uint8_t, kHeaderBytes> header{};
    uint8_t* at = header.data();
    const auto data = uint32_t(data_bytes_);
    put_tag(at, "RIFF");
    put32(at, kHeaderBytes - 8 + data);
    put_tag(at, "WAVE");
    put_tag(at, "fmt ");
    put32(at, 16);
    put16(at, kFormatPcm);
    put16(at, kChannels);
    put32(at, sample_rate_);
    put32(at, sample_rate_ * kBlockAlign);
    put16(at, kBlockAlign);
    put16(at, kBitsPerSample);
    put_tag(at, "data");
    put32(at, data);
    return std::fseek(file_, 0, SEEK_SET) == 0 && std::fwrite(header.data(), 1, header.size(), file_) == header.size();
}

bool WavWriter::append(const int16_t* samples, size_t count) {
    if (!file_ || !ok_) return false;
    // The total is formed in 64 bits, so passing the 32-bit limit shows here instead of wrapping.
    // A refused call writes none of its samples.
    if (data_bytes_ + uint64_t(count) * 2 > kMaxDataBytes) {
        ok_ = false;
        return false;
    }
    // Little-endian samples, a block at a time.
    std::array<uint8_t, 4096> block;
    size_t done = 0;
    while (done < count) {
        // At most 2048 samples fit a block: 5000 samples go out as 2048, 2048 and 904.
        const size_t n = std::min(count - done, block.size() / 2);
        uint8_t* at = block.data();
        for (size_t i = 0; i < n; ++i) put16(at, uint16_t(samples[done + i]));
        if (std::fwrite(block.data(), 1, n * 2, file_) != n * 2) {
            ok_ = false;
            return false;
        }
        done += n;
    }
    data_bytes_ += uint64_t(count) * 2;
    return true;
}

bool WavWriter::close() {
    if (!file_) return false;
    bool ok = ok_ && write_header();
    // fclose stands first in the expression so that the file is closed even when ok is already
    // false.
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    return ok;
}

}  // namespace mivoda
