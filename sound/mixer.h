// The sound output: the OPM, the ADPCM and the Mercury unit mixed into one stream
// in which every frame is the sound of its own emulated instant. At emulated time
// `now` (100 ns units) the stream owes floor(now x rate / 10,000,000) frames since
// start-up; `catch_up` makes the ones not yet made. It runs before a generator's
// register write changes what the generator plays (the chips' sync lines) and at the
// end of every scanline, so a write is heard from the frame of the instant it was
// made, and no frame is made twice or left out. The frames go into the host's ring
// (core/audio_ring.h) as they are completed. The OPM stores each frame, then the
// ADPCM and the Mercury unit add theirs with saturation. While the ADPCM or the
// Mercury unit plays, their shares are made at the end of every scanline (they ask
// the DMA for data as they go) and kept apart; the OPM's, which depend only on its
// registers, wait for its next register write, a full batch or the frame's end,
// and are made in one block, to which the kept shares are then added. The ADPCM
// reaches the mix through the board's AC coupling: of the three, only its DAC holds
// a level (the chip keeps its last sample when it stops, and its predictor
// wanders), while the OPM's output swings about zero and the Mercury unit is a board
// of its own.
#pragma once

#include <array>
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

// A DAC's output reaches the board's mixing amplifier through a series capacitor,
// which with the amplifier's input resistance is a first-order high-pass: the
// capacitor charges to the signal's slow level and only the rest passes, so a
// level the DAC holds dies away instead of staying as an offset. The corner is a
// few hertz, below anything heard. The charge is kept per side in 1/65536 of a
// sample step, so the decay is exact to the step and costs two multiplies a frame.
class AcCoupling {
public:
    static constexpr double kCornerHz = 4.0;

    // The share of the difference the capacitor takes up in one frame at `rate`.
    void set_rate(uint32_t rate);
    // An uncharged capacitor: the next frame passes whole.
    void discharge() { charge_ = {}; }

    // What passes of side `side`'s level x for one frame (up to twice a sample's
    // range: a swing from one end to the other); the capacitor charges towards x.
    int32_t pass(int side, int32_t x) {
        const int32_t out = x - charge_steps(side);
        charge_[size_t(side)] += step(side, x);
        return out;
    }
    // Whether a frame of `in` passes as silence and leaves the charge as it is: the
    // capacitor has settled at the level the DAC holds.
    bool settled(StereoFrame in) const { return settled_side(0, in.left) && settled_side(1, in.right); }
    // The capacitor charged to the level `in` (the time no one hears, which leaves
    // it settled at whatever the DAC held).
    void settle(StereoFrame in) {
        charge_[0] = int64_t(in.left) << kFraction;
        charge_[1] = int64_t(in.right) << kFraction;
    }

    // Save state: the charge of both sides. A state from before the coupling finds
    // it uncharged, so its first frame is heard as that program made it.
    template <class S>
    void serialize(S& s) {
        s.io_range(charge_[0], kChargeMin, kChargeMax, Since{6}, int64_t{0});
        s.io_range(charge_[1], kChargeMin, kChargeMax, Since{6}, int64_t{0});
    }

private:
    static constexpr int kFraction = 16;   // bits of the charge below a sample step
    static constexpr int kShareBits = 24;  // bits of the per-frame share
    // A frame's level lies within a 16-bit sample; the charge never leaves it.
    static constexpr int64_t kChargeMin = int64_t(INT16_MIN) << kFraction;
    static constexpr int64_t kChargeMax = int64_t(INT16_MAX) << kFraction;

    // The charge's change for a frame of level x, rounded to the nearest step.
    int64_t step(int side, int32_t x) const {
        const int64_t difference = (int64_t(x) << kFraction) - charge_[size_t(side)];
        return (difference * share_ + (int64_t(1) << (kShareBits - 1))) >> kShareBits;
    }
    int32_t charge_steps(int side) const {
        return int32_t((charge_[size_t(side)] + (int64_t(1) << (kFraction - 1))) >> kFraction);
    }
    bool settled_side(int side, int32_t x) const { return charge_steps(side) == x && step(side, x) == 0; }

    int64_t share_ = 0;  // 1 - e^(-2 pi corner / rate), in 1/2^24
    std::array<int64_t, 2> charge_{};
};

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
    void set_heard(bool heard) {
        complete();
        heard_ = heard;
    }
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

    // Makes the frames owed up to the clock's time now, and completes those kept.
    // A sync line from a generator that is itself making frames (the ADPCM asking
    // the DMA for a byte while it mixes) changes nothing.
    void catch_up();
    // The frames owed before the current scanline (the Mercury unit's ring about to
    // fill: the frames of earlier lines were made while it was empty).
    void catch_up_before_line();
    // The scanline's end. While the ADPCM or the Mercury unit has sound in its ring
    // their shares of the frames are made now (the drain asks the DMA for data at
    // the lines it comes at) and kept; otherwise the frames wait. Either way the
    // next register write of a generator, a ring starting to fill, a full batch or
    // the frame's end completes them as they would have been made line by line,
    // heard or not, in blocks of many frames instead of a scanline's two or three.
    void end_of_line();

    // The ADPCM's coupling into the mix.
    const AcCoupling& adpcm_coupling() const { return adpcm_coupling_; }

    // Save state: the charge of the ADPCM's coupling. The frames owed follow from
    // the clock's time, so after a load the stream goes on from the instant the
    // state was saved at (`after_load`); the generators keep their own state.
    // Format 3 and before held the half being mixed and the host's two halves,
    // which are read and dropped.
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
        adpcm_coupling_.serialize(s);
    }
    void after_load();

private:
    // Frames made at a time, into the batch buffer.
    static constexpr uint32_t kBatchFrames = 1024;
    static constexpr size_t kOldHalfFramesLimit = size_t(1) << 20;

    // The frames owed up to time t; `complete` also completes every frame kept.
    void catch_up_to(uint64_t t, bool complete);
    // The ADPCM's and the Mercury unit's shares of the next n frames, kept after
    // those already kept.
    void make_shares(uint32_t n);
    // The ADPCM's n frames through its coupling (with its level beyond a sample's
    // range, as it passes), left and right, into `out`.
    void adpcm_share(int32_t* out, uint32_t n);
    // The OPM's frames for those kept, the shares added, into the host's ring.
    void complete();

    HostAudio& audio_;
    const Clock& clock_;
    Opm& opm_;
    Adpcm& adpcm_;
    Mercury& mercury_;
    AudioRing* ring_ = nullptr;
    uint32_t rate_ = 0;
    uint32_t latency_ = 0;
    uint64_t made_ = 0;                     // frames made since start-up
    std::vector<StereoFrame> batch_;        // kBatchFrames, allocated at open
    std::vector<StereoFrame> adpcm_batch_;  // the ADPCM's DAC alone, as many
    // The shares of the frames kept (the first `kept_` of the batch): the ADPCM's
    // past its coupling, left and right, and the Mercury unit's.
    std::vector<int32_t> adpcm_kept_;
    std::vector<StereoFrame> mercury_kept_;
    uint32_t kept_ = 0;
    AcCoupling adpcm_coupling_;
    bool heard_ = true;
    bool started_ = false;
    bool making_ = false;
    int pauses_ = 0;
};

}  // namespace mivoda
