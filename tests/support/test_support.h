// Shared helpers for the tests: a host that records what the machine shows and asks,
// temporary program directories, and small file helpers.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "core/host.h"
#include "sound/stereo_frame.h"

namespace mivoda::test {

class RecordingHost final : public HostServices {
public:
    std::vector<std::string> messages;   // error boxes, in order
    std::vector<std::string> questions;  // yes/no questions, in order
    std::deque<bool> answers;            // answers to give; No once they run out
    std::vector<std::string> progress_texts;
    std::string progress_title;
    int progress_max = -1;
    int progress_last = -1;
    bool display_ok = true;
    uint32_t now_ms = 0;
    LocalTime now{2000, 8, 12, 6, 21, 7, 45};
    std::optional<std::string> chosen_file;
    std::string title;
    Language shown_language = Language::English;  // the language the boxes are read in

    void message_box(std::string_view text) override { messages.emplace_back(text); }
    bool ask_yes_no(std::string_view text) override {
        questions.emplace_back(text);
        if (answers.empty()) return false;
        bool a = answers.front();
        answers.pop_front();
        return a;
    }
    void set_title(std::string_view t) override { title = std::string(t); }
    Language language() const override { return shown_language; }
    uint32_t ticks_ms() override { return now_ms; }
    LocalTime local_time() override { return now; }
    void progress_begin(int maximum, std::string_view t) override {
        progress_max = maximum;
        progress_title = std::string(t);
    }
    void progress_update(int value, std::string_view text) override {
        progress_last = value;
        if (progress_texts.size() < 64) progress_texts.emplace_back(text);
    }
    void progress_end() override {}
    std::optional<std::string> choose_file(std::string_view, std::string_view, const std::vector<FileFilter>&,
                                           bool) override {
        return chosen_file;
    }
    // The items offered by the last choose_item and how often it was asked; the
    // answer is `chosen_item`, the preselected item while that is unset, nothing
    // when `cancel_item` is set.
    std::vector<std::string> offered_items;
    int offered_preselected = -1;
    int item_questions = 0;
    std::optional<int> chosen_item;
    bool cancel_item = false;
    std::optional<int> choose_item(std::string_view, std::string_view, const std::vector<std::string>& items,
                                   int preselected) override {
        offered_items = items;
        offered_preselected = preselected;
        ++item_questions;
        if (cancel_item) return std::nullopt;
        return chosen_item ? chosen_item : preselected;
    }
    bool display_init() override { return display_ok; }
    void display_release() override {}
    PixelFormat pixel_format() const override { return PixelFormat{}; }
    void present(const uint16_t*, int, Rect) override { ++presented; }
    int presented = 0;
    // A ring that nothing drains unless the test does (`played`).
    bool audio_open(int rate, int latency) override {
        if (!audio_ok) return false;
        ++audio_opens;
        audio_latency = latency;
        return ring.allocate(AudioRing::capacity_for(uint32_t(rate), uint32_t(latency)));
    }
    bool audio_ok = true;
    int audio_opens = 0;
    int audio_latency = 0;
    void audio_close() override { ring.release(); }
    void audio_play() override { audio_playing = true; }
    void audio_stop() override { audio_playing = false; }
    bool audio_playing = false;
    AudioRing* audio_ring() override { return ring.capacity() ? &ring : nullptr; }
    AudioRing ring;
    // Everything in the ring, taken out as a player would.
    std::vector<StereoFrame> played() {
        std::vector<StereoFrame> out(ring.fill());
        if (!out.empty()) ring.pop(&out[0].left, uint32_t(out.size()));
        return out;
    }
    bool midi_open() override {
        ++midi_opens;
        return midi_ok;
    }
    void midi_close() override { ++midi_closes; }
    void midi_short(uint32_t m) override { midi_messages.push_back(m); }
    void midi_long(const uint8_t* data, size_t length) override {
        midi_long_messages.emplace_back(data, data + length);
    }
    bool midi_ok = true;
    int midi_opens = 0, midi_closes = 0;
    std::vector<uint32_t> midi_messages;
    std::vector<std::vector<uint8_t>> midi_long_messages;
};

// A fresh directory under the system temp dir, removed when the object dies.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

std::vector<uint8_t> read_file(const std::filesystem::path& path);
// The big-endian long at `at` of a memory dump (the guest's byte order).
inline uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}
void write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
void write_text(const std::filesystem::path& path, const std::string& text);
std::string read_text(const std::filesystem::path& path);

// A 128 KB IPL ROM image (bus order) whose reset vectors give SSP and PC, with
// `code` (big-endian words) placed at PC. PC must lie in FE0000-FFFFFF.
std::vector<uint8_t> make_ipl_image(uint32_t ssp, uint32_t pc, const std::vector<uint16_t>& code = {});

// Path of a 68000 test program image assembled at build time.
std::filesystem::path test_program(const std::string& name);

// Runs a command and returns its exit status; stdout and stderr go to the files
// given (empty: discarded).
int run_command(const std::string& command, std::string* out = nullptr, std::string* err = nullptr);

}  // namespace mivoda::test
