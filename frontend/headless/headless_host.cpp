/*
 * Answers the machine's requests with no window: text goes to standard error, while the picture,
 * sound and MIDI are kept for the runner to collect. Each present replaces the stored picture;
 * sound gathers in a ring that audio_open allocates and take_played empties. Short MIDI messages
 * are unpacked and passed to midi_long, which stamps each log line with the frame last given to
 * set_frame.
 */
#include "frontend/headless/headless_host.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace mivoda {

namespace {

constexpr Text kErrorPrefix{"Mivoda error: ", "Mivoda エラー: "};
constexpr Text kWarningPrefix{"Mivoda warning: ", "Mivodaからの警告: "};
constexpr int kBarWidth = 30;

// A box's lines on one line: each run of line breaks becomes one space.
void print_line(std::string_view text) {
    std::string line;
    for (const char c : text) {
        // Breaks before the first character vanish, and one after a space adds nothing: "A\n\nB"
        // prints as "A B".
        if (c != '\n')
            line += c;
        else if (!line.empty() && line.back() != ' ')
            line += ' ';
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace

void HeadlessHost::message_box(std::string_view text) {
    print_line(std::string(kErrorPrefix.in(language_)) + std::string(text));
}

bool HeadlessHost::ask_yes_no(std::string_view text) {
    print_line(std::string(kWarningPrefix.in(language_)) + std::string(text) + (answer_yes_ ? " -> Yes" : " -> No"));
    return answer_yes_;
}

uint32_t HeadlessHost::ticks_ms() {
    auto elapsed = std::chrono::steady_clock::now() - start_;
    // Counts from the host's construction on a clock that never steps back; the 32-bit value wraps
    // after about 49.7 days.
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

LocalTime HeadlessHost::local_time() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

void HeadlessHost::progress_begin(int maximum, std::string_view title) {
    progress_max_ = maximum;
    // No percentage equals -1, so the first update draws even at 0%.
    progress_shown_ = -1;
    if (!title.empty()) print_line(title);
}

void HeadlessHost::progress_update(int value, std::string_view text) {
    if (!progress_bar_ || progress_max_ <= 0) return;
    // Clamping keeps the result within 0 to 100; the 64-bit product avoids overflow once the value
    // passes about 21 million.
    const int percent = int(int64_t(std::clamp(value, 0, progress_max_)) * 100 / progress_max_);
    if (percent == progress_shown_) return;
    progress_shown_ = percent;
    const int filled = percent * kBarWidth / 100;
    // Only the first line of the text is shown, since a line break would keep \r from returning to
    // the bar.
    std::string line(text.substr(0, text.find('\n')));
    // Back to the start of the line, the bar, and the rest of the line cleared.
    std::fprintf(stderr, "\r[%s%s] %3d%%  %s\033[K", std::string(size_t(filled), '#').c_str(),
                 std::string(size_t(kBarWidth - filled), '-').c_str(), percent, line.c_str());
    std::fflush(stderr);
}

void HeadlessHost::progress_end() {
    // Ends the bar's line so the next message starts on a fresh one; with no bar drawn there is
    // nothing to end.
    if (progress_shown_ >= 0) std::fputc('\n', stderr);
    progress_shown_ = -1;
    progress_max_ = 0;
}

void HeadlessHost::present(const uint16_t* back_buffer, int stride, Rect source) {
    if (source.w <= 0 || source.h <= 0) return;
    picture_rect_ = source;
    // Rows are stored without the back buffer's padding, so the stride of the kept picture is its
    // width.
    picture_.resize(size_t(source.w) * size_t(source.h));
    for (int y = 0; y < source.h; ++y)
        for (int x = 0; x < source.w; ++x)
            picture_[size_t(y) * size_t(source.w) + size_t(x)] =
                back_buffer[size_t(source.y + y) * size_t(stride) + size_t(source.x + x)];
}

bool HeadlessHost::audio_open(int sample_rate, int latency_frames) {
    if (sample_rate <= 0 || latency_frames <= 0) return false;
    const auto rate = uint32_t(sample_rate);
    // Asks for at least half a second: at 44100 Hz, a latency of 1000 frames is raised to 22050.
    if (!ring_.allocate(AudioRing::capacity_for(rate, std::max(uint32_t(latency_frames), rate / 2)))) return false;
    audio_rate_ = sample_rate;
    return true;
}

void HeadlessHost::take_played(std::vector<int16_t>& played) {
    const uint32_t n = ring_.fill();
    if (n == 0) return;
    const size_t at = played.size();
    played.resize(at + size_t(n) * AudioRing::kChannels);
    ring_.pop(played.data() + at, n);
}

bool HeadlessHost::open_midi_log(const std::string& path) {
    close_midi_log();
    midi_log_ = std::fopen(path.c_str(), "w");
    return midi_log_ != nullptr;
}

bool HeadlessHost::close_midi_log() {
    if (!midi_log_) return true;
    // Read before fclose, which ends the stream's life; fclose can still fail while flushing, so
    // both results count.
    const bool ok = !std::ferror(midi_log_);
    const bool closed = std::fclose(midi_log_) == 0;
    midi_log_ = nullptr;
    return ok && closed;
}

void HeadlessHost::midi_short(uint32_t message) {
    // The lowest byte goes first: 0x7F3C90 becomes 90 3C 7F, and the first byte decides how many
    // are logged.
    const uint8_t bytes[] = {uint8_t(message), uint8_t(message >> 8), uint8_t(message >> 16)};
    midi_long(bytes, midi_short_length(bytes[0]));
}

void HeadlessHost::midi_long(const uint8_t* data, size_t length) {
    if (!midi_log_) return;
    std::fprintf(midi_log_, "%ld", frame_);
    for (size_t i = 0; i < length; ++i) std::fprintf(midi_log_, " %02X", data[i]);
    std::fputc('\n', midi_log_);
}

}  // namespace mivoda
