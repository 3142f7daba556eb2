// The host for the headless runner: no window, messages on standard error, answers
// to questions given on the command line, a picture kept for the screenshot.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/host.h"

namespace mivoda {

class HeadlessHost final : public HostServices {
public:
    explicit HeadlessHost(bool answer_yes) : answer_yes_(answer_yes) {}
    ~HeadlessHost() { close_midi_log(); }
    HeadlessHost(const HeadlessHost&) = delete;
    HeadlessHost& operator=(const HeadlessHost&) = delete;

    // Dialogs
    void message_box(std::string_view text) override;
    bool ask_yes_no(std::string_view text) override;
    void set_title(std::string_view) override {}

    // Clock
    uint32_t ticks_ms() override;
    LocalTime local_time() override;

    // Progress: one line per section of the work, not per step.
    void progress_begin(int maximum) override;
    void progress_update(int value, std::string_view text) override;
    void progress_end() override;

    // No one to ask which file: the chooser of HostServices answers "none".

    // Display: keeps the last presented picture.
    bool display_init() override { return true; }
    void display_release() override {}
    PixelFormat pixel_format() const override { return PixelFormat{}; }
    void present(const uint16_t* back_buffer, int stride, Rect source) override;
    const std::vector<uint16_t>& picture() const { return picture_; }
    Rect picture_rect() const { return picture_rect_; }

    // Audio: a buffer nobody plays; the runner advances the position by emulated time.
    bool audio_open(int sample_rate, int buffer_frames) override;
    void audio_close() override { audio_.clear(); }
    void audio_play() override {}
    void audio_stop() override {}
    int16_t* audio_buffer() override { return audio_.empty() ? nullptr : audio_.data(); }
    uint32_t audio_play_position() override { return play_position_; }
    int audio_rate() const { return audio_rate_; }
    // Plays `t` (100 ns units) of emulated time: the play position moves on by the
    // frames a sound card would have played, which are appended to `played` unless
    // it is null.
    void play_for(uint64_t t, std::vector<int16_t>* played);
    // After a state was loaded: the position a card playing since start-up would have
    // reached at `emulated_time` (100 ns units), as play_for would have moved it.
    void resume_at(uint64_t emulated_time);

    // MIDI: an output that nothing listens to, so the machine runs as with a device.
    // With a log open, every message is one line: the frame number, then its bytes
    // in hex.
    bool midi_open() override { return true; }
    void midi_short(uint32_t message) override;
    void midi_long(const uint8_t* data, size_t length) override;
    bool open_midi_log(const std::string& path);
    // False when the log could not be written in full.
    bool close_midi_log();
    // The frame the messages from now on belong to.
    void set_frame(long frame) { frame_ = frame; }

private:
    bool answer_yes_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::string progress_section_;
    std::vector<uint16_t> picture_;
    Rect picture_rect_;
    std::vector<int16_t> audio_;
    uint32_t play_position_ = 0;
    int audio_rate_ = 0;
    uint64_t play_accumulator_ = 0;
    std::FILE* midi_log_ = nullptr;
    long frame_ = 0;
};

}  // namespace mivoda
