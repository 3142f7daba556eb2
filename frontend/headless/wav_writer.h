// A 16-bit stereo PCM WAV file, written as the stream plays: created with an empty
// header at start-up, appended to frame by frame, its sizes filled in at the end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>

namespace mivoda {

class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Creates (or truncates) the file and writes the header of an empty stream.
    // False when the file cannot be written.
    bool open(const std::filesystem::path& path, uint32_t sample_rate);
    // Appends `count` interleaved samples (left, right, ...). False once any write
    // failed or the file would outgrow what a WAV header can describe.
    bool append(const int16_t* samples, size_t count);
    // Writes the final sizes and closes. False when anything failed on the way.
    bool close();

    bool is_open() const { return file_ != nullptr; }
    uint64_t data_bytes() const { return data_bytes_; }

    static constexpr uint32_t kHeaderBytes = 44;
    // The RIFF size field is 32 bits and counts the header after its first 8 bytes.
    static constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - (kHeaderBytes - 8);

private:
    bool write_header();

    std::FILE* file_ = nullptr;
    uint32_t sample_rate_ = 0;
    uint64_t data_bytes_ = 0;
    bool ok_ = false;
};

}  // namespace mivoda
