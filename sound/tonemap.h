// MIMPI tone maps: program-change translation from one MIDI module family to
// another. A map file (text, usually *.def) gives, for each of three source
// families, the program to send instead of each of the 128 programs, and which
// family each MIDI channel uses.
//
// File format, one entry per line (lines are read in pieces of at most 127 bytes,
// ending at CR or LF; white space is any byte 1-32; numbers are decimal):
//   @<channel 1-16> <LA|PCM|GS|RHYTHM...>   the channel's family (keyword prefix,
//                                          any case: "@2 gsx" selects GS)
//   <family 0-2> <program 1-128> <program 1-128>[:<program 1-128>]
//                                          program p of the family sends the last
//                                          number given instead
// Anything else, or a number out of range, leaves the line without effect.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string_view>

namespace mivoda {

class ToneMap {
public:
    // Channel family selectors; the first three are also the table numbers.
    static constexpr uint8_t kFamilyLa = 0;
    static constexpr uint8_t kFamilyPcm = 1;
    static constexpr uint8_t kFamilyGs = 2;
    static constexpr uint8_t kFamilyRhythm = 3;  // never translated
    static constexpr int kTables = 3;
    static constexpr int kPrograms = 128;
    static constexpr int kChannels = 16;
    static constexpr int kRhythmChannel = 9;  // MIDI channel 10
    static constexpr size_t kLineMax = 127;   // bytes read per line at most

    using ToneMapTable = std::array<uint8_t, kPrograms>;

    ToneMap() { clear(); }

    // Identity tables, every channel LA except channel 10 (RHYTHM), nothing loaded.
    void clear();

    // Clears, then reads `path` line by line. An empty path also switches mapping
    // off. A file that cannot be opened (or is not a regular file) gives no lines:
    // the tables stay identity, but it counts as loaded.
    void load(const std::filesystem::path& path);

    // Mapping is active when `setting` (ToneMapping) is on and a file was loaded.
    void activate(bool setting) { active_ = setting && loaded_; }

    bool loaded() const { return loaded_; }
    bool active() const { return active_; }

    // The program to send for `program` on `channel` (0-15): translated through the
    // channel's family table, unchanged for RHYTHM channels.
    uint8_t map(int channel, uint8_t program) const {
        const uint8_t family = selector_[size_t(channel) & (kChannels - 1)];
        if (family >= kTables) return program;
        return tables_[family][program & (kPrograms - 1)];
    }

    // Applies one line of a map file (without its line end).
    void parse_line(std::string_view line);

    uint8_t selector(int channel) const { return selector_[size_t(channel) & (kChannels - 1)]; }
    const ToneMapTable& table(int family) const { return tables_[size_t(family) % kTables]; }

private:
    std::array<ToneMapTable, kTables> tables_{};
    std::array<uint8_t, kChannels> selector_{};
    bool loaded_ = false;
    bool active_ = false;
};

// Splits a stream into tone-map lines: each `next` call looks at most kLineMax
// bytes ahead; the line ends before the first CR or LF among them, and the
// stream moves just past that byte (or past all of them when there is none, so a
// longer line goes on as the next one). A CR LF pair therefore gives an empty line
// after each line.
class ToneMapLineReader {
public:
    explicit ToneMapLineReader(std::FILE* file) : file_(file) {}

    // False at the end of the stream (nothing left to read).
    bool next(std::string_view& line);

private:
    std::FILE* file_;
    std::array<char, 4096> buffer_{};
    size_t begin_ = 0;
    size_t end_ = 0;
    bool eof_ = false;
};

}  // namespace mivoda
