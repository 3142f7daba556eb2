// Mercury unit PCM board (ECC000): 16-bit stereo samples, left word then right
// word, usually fed by DMAC channel 2. Each completed pair is held at the output
// rate in a ring that the mixer drains one entry per output frame; the board's
// rate paces the DMA requests in emulated time.
#pragma once

#include <cstdint>
#include <vector>

#include "core/line.h"
#include "sound/stereo_frame.h"

namespace mivoda {

class Mercury {
public:
    // Each register answers at two addresses, 0x80 apart.
    static constexpr uint32_t kMirror = 0x80;
    static constexpr uint32_t kRegDataHigh = 0xECC000;  // high byte of the sample word
    static constexpr uint32_t kRegDataLow = 0xECC001;   // low byte; completes the word
    static constexpr uint32_t kRegToggle = 0xECC010;    // read: which word is next, then flips
    static constexpr uint32_t kRegMode = 0xECC011;      // write: mode byte
    static constexpr uint32_t kRegModeRead = 0xECC021;  // read: mode byte | 0x0F

    // Mode byte.
    static constexpr uint8_t kModeDouble = 0x80;    // twice the base rate
    static constexpr uint8_t kModeBaseRate = 0x30;  // bits 5-4: base rate
    static constexpr unsigned kModeBaseRateShift = 4;
    static constexpr uint8_t kModeRight = 0x08;    // right channel enabled
    static constexpr uint8_t kModeLeft = 0x04;     // left channel enabled
    static constexpr uint8_t kToggleRight = 0x08;  // toggle read: the right word is next
    static constexpr uint8_t kModeReadLow = 0x0F;

    static constexpr uint32_t kRingSize = 88200;
    static constexpr int kVolumeMax = 16;
    static constexpr uint32_t kBaseRates[4] = {22050, 16000, 22050, 24000};

    // `bus_status` is the CPU-side BusStatus, where a read of an unassigned address
    // reports its fault.
    explicit Mercury(uint8_t& bus_status);

    // The board's lines to the DMAC, wired by the machine.
    InputLine<bool> channel_line;      // whether channel 2 points at the board's port
    OutputLine<int32_t> request_line;  // that many transfers wanted on channel 2
    // Before a new mode empties the ring: the mixer makes the frames of the time up
    // to it. (Sample words join the ring and change nothing already made.)
    OutputLine<> sync_line;
    // Before a sample pair goes into an empty ring: the mixer makes the frames owed
    // before the current scanline, which an idle board did not drain.
    OutputLine<> filling_line;

    // Machine reset: empties the ring, clears latches, mode, toggle and pacing, and
    // recomputes the rate for `output_rate` frames per second.
    void reset(uint32_t output_rate);
    // Unassigned addresses signal a bus error on reads.
    uint8_t read(uint32_t address);
    void write(uint32_t address, uint8_t value);

    // MCR_Volume, 0 (silent) to 16 (unscaled).
    void set_volume(int volume);

    // Advances the board's sample clock by t (100 ns units): two DMA transfers (one
    // stereo pair) per board sample.
    void tick(uint32_t t);

    // Adds n output frames to `out`, saturating.
    void generate(StereoFrame* out, uint32_t n);
    // Takes n frames from the ring as `generate` does, without producing them.
    void skip(uint32_t n) {
        if (read_index_ != write_index_) take(n);
    }

    // Nothing in the ring: the frames made take nothing from the board.
    bool idle() const { return read_index_ == write_index_; }
    uint8_t mode() const { return mode_; }
    uint32_t board_rate() const { return board_rate_; }
    double volume_divisor() const { return divisor_; }
    // Ring entries waiting for the mixer.
    uint32_t buffered() const;

    // Save state: mode, toggle and latches, the ring with its indices, the
    // resampler's and the pacing's accumulators; the board rate follows the mode
    // (after_load), the output rate and the volume are this run's.
    template <class S>
    void serialize(S& s) {
        s.io(mode_);
        s.io(toggle_, uint8_t(1));
        s.io(left_word_);
        s.io(right_word_);
        s.io(resample_acc_);
        s.io_bytes(ring_left_.data(), ring_left_.size() * sizeof(int16_t));
        s.io_bytes(ring_right_.data(), ring_right_.size() * sizeof(int16_t));
        s.io(write_index_, kRingSize - 1);
        s.io(read_index_, kRingSize - 1);
        s.io(current_.left);
        s.io(current_.right);
        s.io(pacing_acc_, kPacingLimit);
    }
    void after_load();

private:
    void take(uint32_t n);

    static constexpr uint64_t kPacingLimit = 10000000;  // one second: a tick leaves less
    void set_rate();
    void push_pair();

    uint8_t& bus_status_;

    uint32_t output_rate_ = 100;
    uint8_t mode_ = 0;
    uint32_t board_rate_ = kBaseRates[0];
    uint8_t toggle_ = 0;  // 0: the next word is the left one, 1: the right one
    uint16_t left_word_ = 0;
    uint16_t right_word_ = 0;
    uint64_t resample_acc_ = 0;
    std::vector<int16_t> ring_left_;  // kRingSize entries each, allocated once
    std::vector<int16_t> ring_right_;
    uint32_t write_index_ = 0;
    uint32_t read_index_ = 0;
    StereoFrame current_{};
    double divisor_ = 2.0;
    uint64_t pacing_acc_ = 0;
};

}  // namespace mivoda
