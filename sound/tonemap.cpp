#include "sound/tonemap.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include <unistd.h>

#include "core/file_io.h"

namespace mivoda {

namespace {

// A cursor over one line of a map file.
class LineCursor {
public:
    explicit LineCursor(std::string_view line) : line_(line) {}

    bool at_end() const { return pos_ >= line_.size(); }
    uint8_t peek() const { return at_end() ? 0 : uint8_t(line_[pos_]); }
    void advance() { ++pos_; }

    // White space is any control byte or blank, 1-32.
    void skip_blanks() {
        while (!at_end() && peek() >= 1 && peek() <= 32) ++pos_;
    }

    // A run of decimal digits; no digits read 0. Nothing at the end of the line.
    // Long runs saturate rather than wrap, so they stay out of every range.
    std::optional<uint32_t> number() {
        if (at_end()) return std::nullopt;
        uint32_t value = 0;
        while (!at_end() && peek() >= '0' && peek() <= '9') {
            value = value < 100000 ? value * 10 + uint32_t(peek() - '0') : 100000;
            ++pos_;
        }
        return value;
    }

    // Whether the rest of the line begins with `keyword` (upper case), the line's
    // letters compared without regard to case.
    bool starts_with(std::string_view keyword) const {
        if (line_.size() - pos_ < keyword.size()) return false;
        for (size_t i = 0; i < keyword.size(); ++i) {
            char c = line_[pos_ + i];
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
            if (c != keyword[i]) return false;
        }
        return true;
    }

private:
    std::string_view line_;
    size_t pos_ = 0;
};

bool in_range(std::optional<uint32_t> v, uint32_t lo, uint32_t hi) { return v && *v >= lo && *v <= hi; }

}  // namespace

void ToneMap::clear() {
    for (ToneMapTable& t : tables_)
        for (int p = 0; p < kPrograms; ++p) t[size_t(p)] = uint8_t(p);
    selector_.fill(kFamilyLa);
    selector_[kRhythmChannel] = kFamilyRhythm;
    loaded_ = false;
}

void ToneMap::load(const std::filesystem::path& path) {
    clear();
    if (path.empty()) {
        active_ = false;
        return;
    }
    // Only a regular file: a device or a pipe could block or go on for ever.
    int fd = -1;
    std::FILE* file = open_regular_file(path, &fd).ok() ? ::fdopen(fd, "rb") : nullptr;
    if (!file && fd >= 0) ::close(fd);
    if (file) {
        ToneMapLineReader reader(file);
        std::string_view line;
        while (reader.next(line)) parse_line(line);
        std::fclose(file);
    }
    loaded_ = true;
}

void ToneMap::parse_line(std::string_view text) {
    LineCursor c(text);
    c.skip_blanks();
    if (c.peek() == '@') {
        c.advance();
        const std::optional<uint32_t> channel = c.number();
        if (!in_range(channel, 1, kChannels)) return;
        c.skip_blanks();
        struct Keyword {
            std::string_view text;
            uint8_t family;
        };
        static constexpr Keyword kKeywords[] = {
            {"LA", kFamilyLa}, {"PCM", kFamilyPcm}, {"GS", kFamilyGs}, {"RHYTHM", kFamilyRhythm}};
        for (const Keyword& k : kKeywords) {
            if (c.starts_with(k.text)) {
                selector_[*channel - 1] = k.family;
                return;
            }
        }
        return;
    }

    const std::optional<uint32_t> family = c.number();
    if (!in_range(family, 0, kTables - 1)) return;
    c.skip_blanks();
    const std::optional<uint32_t> source = c.number();
    if (!in_range(source, 1, kPrograms)) return;
    c.skip_blanks();
    std::optional<uint32_t> destination = c.number();
    if (!in_range(destination, 1, kPrograms)) return;
    if (!c.at_end() && c.peek() == ':') {
        // "a:b": the number after the colon is the one sent.
        c.advance();
        c.skip_blanks();
        destination = c.number();
        if (!in_range(destination, 1, kPrograms)) return;
    }
    tables_[*family][*source - 1] = uint8_t(*destination - 1);
}

bool ToneMapLineReader::next(std::string_view& line) {
    if (end_ - begin_ < ToneMap::kLineMax && !eof_) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
        while (end_ < buffer_.size()) {
            const size_t n = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_);
            if (n == 0) {
                eof_ = true;  // the end, or a read error: either way nothing more comes
                break;
            }
            end_ += n;
        }
    }
    const size_t window = std::min(end_ - begin_, ToneMap::kLineMax);
    if (window == 0) return false;
    const char* start = buffer_.data() + begin_;
    size_t length = 0;
    while (length < window && start[length] != '\r' && start[length] != '\n') ++length;
    line = std::string_view(start, length);
    begin_ += length < window ? length + 1 : window;
    return true;
}

}  // namespace mivoda
