// The sound output: frames produced in proportion to emulated time, scanline by
// scanline, into a mixing buffer of one half; whenever the host's play position
// moves into the other half, the rest of the mixing buffer is produced and copied
// into the half that is not playing.
#pragma once

#include <cstdint>
#include <vector>

#include "sound/stereo_frame.h"

namespace mivoda {

class Machine;

class Mixer {
public:
    explicit Mixer(Machine& machine) : machine_(machine) {}

    // Start-up: rate 0 means no sound and succeeds without a host buffer. False
    // when the host cannot play.
    bool open(uint32_t sample_rate, uint32_t buffer_size);
    void close();
    bool has_buffer() const { return half_frames_ != 0; }

    static uint32_t half_frames_for(uint32_t sample_rate, uint32_t buffer_size) {
        return uint32_t(uint64_t(sample_rate) * buffer_size / 400);
    }
    uint32_t half_frames() const { return half_frames_; }

    // Scanline step: the frames that t (100 ns units) of emulated time owes.
    void generate(uint32_t t);
    // Frame step: fills the half of the host buffer that is not playing.
    void service_buffer();

private:
    void produce(uint32_t n);
    void fill_half(int half);

    Machine& machine_;
    uint32_t rate_ = 0;
    uint32_t half_frames_ = 0;
    std::vector<StereoFrame> mix_;  // one half, allocated at start-up
    uint32_t write_pos_ = 0;
    uint32_t to_produce_ = 0;
    uint8_t written_half_ = 255;
    uint64_t accumulator_ = 0;  // emulated time x rate, in 1/10,000,000 s x frames
};

}  // namespace mivoda
