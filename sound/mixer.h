// The sound output: frames produced in proportion to emulated time, scanline by
// scanline, into a mixing buffer of one half; whenever the host's play position
// moves into the other half, the rest of the mixing buffer is produced and copied
// into the half that is not playing. The OPM stores each frame, then the ADPCM and
// the Mercury unit add theirs with saturation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sound/stereo_frame.h"

namespace mivoda {

class Adpcm;
class HostAudio;
class Mercury;
class Opm;

class Mixer {
public:
    Mixer(HostAudio& audio, Opm& opm, Adpcm& adpcm, Mercury& mercury);

    // Start-up: rate 0 means no sound and succeeds without a host buffer. False
    // when the host cannot play. Playback starts with `play`.
    bool open(uint32_t sample_rate, uint32_t buffer_size);
    void close();
    bool has_buffer() const { return half_frames_ != 0; }

    // The highest output rate any host is asked for.
    static constexpr int32_t kMaxRate = 192000;

    static uint32_t half_frames_for(uint32_t sample_rate, uint32_t buffer_size) {
        return uint32_t(uint64_t(sample_rate) * buffer_size / 400);
    }
    uint32_t half_frames() const { return half_frames_; }

    // Whether anyone hears the stream. When no one does (the headless runner with
    // nothing to record) the mixer keeps its pacing and the ADPCM and Mercury rings
    // drain as they would, but no sample is synthesised or copied.
    void set_heard(bool heard) { heard_ = heard; }
    bool heard() const { return heard_; }

    // Looping playback from start-up on.
    void play();
    // Menus, dialogs and the machine reset stop the host's playback around
    // themselves. Stops nest: playback restarts when the last one is undone.
    void pause();
    void resume();
    // True while the host buffer is actually playing.
    bool playing() const { return has_buffer() && started_ && pauses_ == 0; }

    // Scanline step: the frames that t (100 ns units) of emulated time owes.
    void generate(uint32_t t);
    // Frame step: fills the half of the host buffer that is not playing.
    void service_buffer();

    // Save state: the half being mixed and both halves handed to the host (what the
    // host will still play), with the rate and size they were made for. A state
    // made for another rate or buffer size starts the stream afresh, silent.
    // Whether anyone hears the stream and the host's playback are this run's.
    static constexpr size_t kMaxStateHalfFrames = 1u << 20;
    template <class S> void serialize(S& s) {
        if constexpr (!S::kLoading) save_host_halves();
        s.io(state_rate_);
        s.io(state_half_frames_);
        s.io(write_pos_);
        s.io(to_produce_);
        s.io(written_half_);
        s.io(accumulator_);
        s.io_vector(mix_, kMaxStateHalfFrames);
        s.io_vector(host_halves_, 2 * kMaxStateHalfFrames);
    }
    void after_load();

private:
    void produce(uint32_t n);
    void fill_half(int half);

    HostAudio& audio_;
    Opm& opm_;
    Adpcm& adpcm_;
    Mercury& mercury_;
    uint32_t rate_ = 0;
    uint32_t half_frames_ = 0;
    std::vector<StereoFrame> mix_;  // one half, allocated at start-up
    uint32_t write_pos_ = 0;
    uint32_t to_produce_ = 0;
    uint8_t written_half_ = 255;
    uint64_t accumulator_ = 0;  // emulated time x rate, in 1/10,000,000 s x frames
    bool heard_ = true;
    bool started_ = false;
    int pauses_ = 0;

    void save_host_halves();
    void restart_stream();
    // Save state only: what the fields above were made for, and the host's buffer.
    uint32_t state_rate_ = 0;
    uint32_t state_half_frames_ = 0;
    std::vector<StereoFrame> host_halves_;
};

}  // namespace mivoda
