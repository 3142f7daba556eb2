// MSM6258 ADPCM voice (E92000): 4-bit ADPCM fed byte by byte by DMAC channel 3.
// Each byte is decoded as it arrives, its two samples held at the output rate in a
// stereo ring that the mixer drains one entry per output frame. The ADPCM clock
// (8 or 4 MHz from the OPM's CT1, divided as the PPI's port C says) paces the DMA
// requests in emulated time.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/line.h"
#include "sound/stereo_frame.h"

namespace mivoda {

class Adpcm {
public:
    // Register addresses within the page.
    static constexpr uint32_t kRegCommand = 0xE92001;  // read: status
    static constexpr uint32_t kRegData = 0xE92003;
    // Command bits.
    static constexpr uint8_t kCmdStop = 0x01;
    static constexpr uint8_t kCmdStart = 0x02;
    // Status values: bit 7 is the chip's stopped flag, clear while it plays, so a
    // driver polls it for the end of a sample. Bit 6 reads set either way.
    static constexpr uint8_t kStatusStopped = 0x80;
    static constexpr uint8_t kStatusPlaying = 0x40;
    static constexpr uint8_t kStatusIdle = kStatusPlaying | kStatusStopped;
    // PPI port C: the two output-off bits and the divider field (bits 3-2).
    static constexpr uint8_t kPortCLeftOff = 0x01;
    static constexpr uint8_t kPortCRightOff = 0x02;
    static constexpr unsigned kPortCDividerShift = 2;
    static constexpr uint8_t kPortCDividerMask = 0x03;

    static constexpr int32_t kPredictorMin = -2048;
    static constexpr int32_t kPredictorMax = 2047;
    static constexpr int kStepIndexMax = 48;
    static constexpr uint32_t kRingSize = 48000;
    static constexpr int kVolumeMax = 16;

    using DecodeTable = std::array<std::array<int16_t, 16>, kStepIndexMax + 1>;

    Adpcm();

    // The board's lines, wired by the machine.
    InputLine<bool> clock_line;       // the OPM's CT1: set selects the 4 MHz clock, clear 8 MHz
    InputLine<uint8_t> control_line;  // PPI port C: the output-off bits and the divider
    OutputLine<> request_line;        // DMAC channel 3: a byte wanted, at the paced rate
    // The ring ran dry while playing: a byte wanted at once, which the DMAC gives
    // unless the guest feeds the channel block by block itself.
    OutputLine<> dry_line;
    // Before a command starts or stops the voice: the mixer makes the frames of the
    // time up to it. (Data bytes join the ring and change nothing already made.)
    OutputLine<> sync_line;

    // Machine reset: empties the ring, clears the decoder and the pacing, and
    // recomputes the rate for `output_rate` frames per second.
    void reset(uint32_t output_rate);
    uint8_t read(uint32_t address);
    void write(uint32_t address, uint8_t value);

    // Recomputes the sample rate from the clock and the divider bits; the machine
    // wires CT1 and the PPI's divider bits to it, so it runs whenever those change.
    void update_rate();

    // PCM_Volume, 0 (silent) to 16 (a full-scale predictor reaches 16 bits).
    void set_volume(int volume);

    // Advances the ADPCM sample clock by t (100 ns units): requests DMA bytes at
    // half the sample rate while playing.
    void tick(uint32_t t) {
        if (playing_) pace(t);
    }

    // Adds n output frames to `out`, saturating.
    void generate(StereoFrame* out, uint32_t n);
    // Takes n frames from the ring as `generate` does, without producing them:
    // what the guest can see (the DMA requests made when the ring runs dry) is
    // the same, only no samples are made.
    void skip(uint32_t n) {
        // A dry ring asks for bytes only while playing: stopped, nothing changes.
        if (!playing_ && read_index_ == write_index_) {
            buffered_estimate_ = 0;
            return;
        }
        skip_frames(n);
    }

    bool playing() const { return playing_; }
    // The pair the chip's output holds now: the last ring entry taken.
    StereoFrame output() const { return current_; }
    // Stopped with an empty ring: the frames made take nothing and ask for nothing.
    bool idle() const { return !playing_ && read_index_ == write_index_; }
    int32_t predictor() const { return predictor_; }
    int step_index() const { return step_index_; }
    // Sample rate x 12, from the rate select.
    uint32_t rate12() const { return rate12_; }
    double volume_multiplier() const { return volume_; }
    // Ring entries waiting for the mixer.
    uint32_t buffered() const;

    // rate12 for each value of the rate select (bit 2 CT1, bits 1-0 the divider).
    static constexpr std::array<uint32_t, 8> kRate12 = {93750, 125000, 187500, 125000, 46875, 62500, 93750, 62500};
    static const DecodeTable& decode_table();

    // Save state: the decoder, the ring with its indices, the resampler's and the
    // pacing's accumulators. The rate comes from CT1 and port C again (after_load);
    // the output rate and the volume are this run's.
    template <class S>
    void serialize(S& s) {
        s.io(playing_);
        s.io_range(predictor_, kPredictorMin, kPredictorMax);
        s.io(step_index_, kStepIndexMax);
        s.io(resample_acc_);
        s.io_bytes(ring_.data(), ring_.size() * sizeof(StereoFrame));
        s.io(write_index_, kRingSize - 1);
        s.io(read_index_, kRingSize - 1);
        s.io(current_.left);
        s.io(current_.right);
        s.io(pacing_acc_, kPacingLimit);
        s.io_range(buffered_estimate_, 0, int64_t(kRingSize));
    }
    void after_load();

private:
    static constexpr uint64_t kPacingLimit = 10000000;  // one second: a tick leaves less
    void decode(uint8_t nibble);
    void push();
    // One output frame's ring read, shared by `generate` and `skip`.
    void next_frame();
    void pace(uint32_t t);
    void skip_frames(uint32_t n);
    // The rate select: bit 2 the clock, bits 1-0 the divider.
    unsigned rate_select() const;

    uint32_t output_rate_ = 100;
    bool playing_ = false;
    int32_t predictor_ = 0;
    int step_index_ = 0;
    uint32_t rate12_ = kRate12[0];
    // Resampler: grows by `step_` per ring entry and by `target_` shrinks per nibble.
    uint64_t resample_acc_ = 0;
    uint64_t resample_step_ = 0;
    uint64_t resample_target_ = 0;
    std::vector<StereoFrame> ring_;  // kRingSize entries, allocated once
    uint32_t write_index_ = 0;
    uint32_t read_index_ = 0;
    StereoFrame current_{};
    double volume_ = 8.0;
    uint64_t pacing_acc_ = 0;
    int64_t buffered_estimate_ = 0;
};

}  // namespace mivoda
