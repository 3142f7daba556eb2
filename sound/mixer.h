// The sound output: the OPM, the ADPCM and the Mercury unit mixed into one stream
// in which every frame is the sound of its own emulated instant. At emulated time
// `now` (100 ns units) the stream owes floor(now x rate / 10,000,000) frames since
// start-up; `catch_up` makes the ones not yet made. It runs before a generator's
// register write changes what the generator plays (the chips' sync lines) and at the
// end of every scanline, so a write is heard from the frame of the instant it was
// made, and no frame is made twice or left out. The frames go into the host's ring
// (core/audio_ring.h) as they are made. The OPM stores each frame, then the ADPCM
// and the Mercury unit add theirs with saturation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/serializer.h"
#include "sound/stereo_frame.h"

namespace mivoda {

class Adpcm;
class AudioRing;
class Clock;
class HostAudio;
class Mercury;
class Opm;

class Mixer {
public:
    Mixer(HostAudio& audio, const Clock& clock, Opm& opm, Adpcm& adpcm, Mercury& mercury);

    // Start-up: rate 0 means no sound and succeeds without a stream. False when the
    // host cannot play. The stream starts at the clock's time; playback with `play`.
    bool open(uint32_t sample_rate, uint32_t buffer_size);
    void close();
    bool has_buffer() const { return ring_ != nullptr; }
    // The host's ring the frames go to; null without sound.
    const AudioRing* ring() const { return ring_; }

    // The highest output rate any host is asked for.
    static constexpr int32_t kMaxRate = 192000;

    // The fill level the host's player keeps the ring at: BufferSize counts 2.5 ms.
    static uint32_t latency_frames_for(uint32_t sample_rate, uint32_t buffer_size) {
        return uint32_t(uint64_t(sample_rate) * buffer_size / 400);
    }
    uint32_t latency_frames() const { return latency_; }
    uint32_t rate() const { return rate_; }

    // Frames owed at emulated time `t` (100 ns units) since start-up, exactly.
    static uint64_t frames_at(uint64_t t, uint32_t rate);
    // Frames made since start-up (those of the time before the stream opened count
    // as made).
    uint64_t frames_made() const { return made_; }

    // Whether anyone hears the stream. When no one does (the headless runner with
    // nothing to record) the frames keep their count and the ADPCM and Mercury rings
    // drain as they would, but no sample is synthesised or handed to the host.
    void set_heard(bool heard) { heard_ = heard; }
    bool heard() const { return heard_; }

    // Playback from start-up on.
    void play();
    // Menus, dialogs and the machine reset stop the host's playback around
    // themselves. Stops nest: playback restarts when the last one is undone. The
    // frames of emulated time run while stopped are made and not played.
    void pause();
    void resume();
    // True while the host is actually playing.
    bool playing() const { return has_buffer() && started_ && pauses_ == 0; }

    // Makes the frames owed up to the clock's time now. A sync line from a
    // generator that is itself making frames (the ADPCM asking the DMA for a byte
    // while it mixes) changes nothing.
    void catch_up();
    // The frames owed before the current scanline (the Mercury unit's ring about to
    // fill: the frames of earlier lines were made while it was empty).
    void catch_up_before_line();
    // The scanline's end. The frames are made now while they are heard or the ADPCM
    // or the Mercury unit has sound in its ring (its drain asks the DMA for data at
    // the lines it comes at); otherwise they wait for the next register write of a
    // generator, a ring starting to fill or the frame's end, which make them as they
    // would have been made line by line.
    void end_of_line();

    // Save state: nothing. The frames owed follow from the clock's time, so after a
    // load the stream goes on from the instant the state was saved at
    // (`after_load`); the generators keep their own state. Format 3 and before held
    // the half being mixed and the host's two halves, which are read and dropped.
    template <class S>
    void serialize(S& s) {
        s.removed(uint32_t{}, Until{4});  // the rate the halves were made for
        s.removed(uint32_t{}, Until{4});  // the frames in a half
        s.removed(uint32_t{}, Until{4});  // the mixing position in the half
        s.removed(uint32_t{}, Until{4});  // the frames the half still lacked
        s.removed(uint8_t{}, Until{4});   // the half written last
        s.removed(uint64_t{}, Until{4});  // emulated time x rate not yet a frame
        s.removed_vector(std::vector<StereoFrame>{}, kOldHalfFramesLimit, Until{4});      // the half
        s.removed_vector(std::vector<StereoFrame>{}, 2 * kOldHalfFramesLimit, Until{4});  // the host's halves
    }
    void after_load();

private:
    // Frames made at a time, into the batch buffer.
    static constexpr uint32_t kBatchFrames = 1024;
    static constexpr size_t kOldHalfFramesLimit = size_t(1) << 20;

    void make(uint32_t n);
    void catch_up_to(uint64_t t);

    HostAudio& audio_;
    const Clock& clock_;
    Opm& opm_;
    Adpcm& adpcm_;
    Mercury& mercury_;
    AudioRing* ring_ = nullptr;
    uint32_t rate_ = 0;
    uint32_t latency_ = 0;
    uint64_t made_ = 0;               // frames made since start-up
    std::vector<StereoFrame> batch_;  // kBatchFrames, allocated at open
    bool heard_ = true;
    bool started_ = false;
    bool making_ = false;
    int pauses_ = 0;
};

}  // namespace mivoda
