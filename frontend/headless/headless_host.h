// The host for the headless runner: no window, messages on standard error in the
// user's language, answers to questions given on the command line, a picture kept
// for the screenshot.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/host.h"

namespace mivoda {

class HeadlessHost final : public HostServices {
public:
    // `progress_bar`: draw progress as a bar redrawn in place (standard error is a
    // terminal) instead of one line per piece of work.
    explicit HeadlessHost(bool answer_yes, Language language = Language::English, bool progress_bar = false)
        : answer_yes_(answer_yes), language_(language), progress_bar_(progress_bar) {}
    ~HeadlessHost() { close_midi_log(); }
    HeadlessHost(const HeadlessHost&) = delete;
    HeadlessHost& operator=(const HeadlessHost&) = delete;

    // Dialogs: "Mivoda error: TEXT" ("Mivoda エラー: TEXT" in Japanese), and the
    // question with the answer given, each on one line.
    void message_box(std::string_view text) override;
    bool ask_yes_no(std::string_view text) override;
    void set_title(std::string_view) override {}
    Language language() const override { return language_; }

    // Clock
    uint32_t ticks_ms() override;
    LocalTime local_time() override;

    // Progress: the work's title on a line of its own, then, with a bar, the bar
    // and the step's text, redrawn as the work goes on.
    void progress_begin(int maximum, std::string_view title) override;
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

    // Audio: a card that plays by emulated time. The machine makes the frames of
    // the time it runs, so after each frame the runner takes every frame in the
    // ring: exactly the frames of the emulated time run. The ring holds more than a
    // second, far more than one frame makes.
    bool audio_open(int sample_rate, int latency_frames) override;
    void audio_close() override { ring_.release(); }
    void audio_play() override {}
    void audio_stop() override {}
    AudioRing* audio_ring() override { return ring_.capacity() ? &ring_ : nullptr; }
    int audio_rate() const { return audio_rate_; }
    // Appends the frames made since the last call to `played` (interleaved).
    void take_played(std::vector<int16_t>& played);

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
    Language language_;
    bool progress_bar_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    int progress_max_ = 0;
    int progress_shown_ = -1;  // the percentage the bar shows; -1: none drawn
    std::vector<uint16_t> picture_;
    Rect picture_rect_;
    AudioRing ring_;
    int audio_rate_ = 0;
    std::FILE* midi_log_ = nullptr;
    long frame_ = 0;
};

}  // namespace mivoda
