// A 16-bit stereo PCM WAV file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace mivoda {

// `samples` interleaved left, right. False when the file cannot be written.
bool write_wav(const std::filesystem::path& path, const std::vector<int16_t>& samples, uint32_t sample_rate);

}  // namespace mivoda
