// The debugger's trace file: one line per instruction the CPU runs (its address, its
// words, its disassembly with the DOS or IOCS call it makes, and the registers it
// changed), one per interrupt the CPU takes, and, when asked, one per bus access the
// CPU makes, under the instruction that made it.
//
// The format (every number lowercase hex without a prefix):
//
//   fe0116  5242                      addq.w #1,%d2                              d2=00000001 sr=2500
//   fe0102  6100 00fc                 bsr.w .+254                                a7=00001ffc pc=fe0200
//             w.l 001ffc 00fe0106
//   fe010e  4e4f                      trap #15  ; IOCS _B_PRINT                  a7=00001ffa pc=fe0306 vector=47
//   fe010a                            <interrupt: vector 69, level 6>            a7=00001ffa sr=2600 pc=fe0380
//
// * columns 1-6: the instruction's address; then two spaces;
// * columns 9-32: its words, four digits each, one space between;
// * from column 35: the disassembly (GNU as syntax) and, after two spaces, the
//   comment naming the DOS or IOCS call it makes, padded to 42 columns, then one
//   space;
// * the registers the step changed, `name=value` separated by single spaces, in
//   the order d0-d7, a0-a7 (8 digits), sr (4 digits); then pc (6 digits) when
//   the step did not go on with the instruction that follows it in memory (a jump,
//   a taken branch, an exception); then `vector=N` (decimal) for each exception the
//   step entered. Nothing after the text when nothing changed.
// * An interrupt the CPU takes before an instruction is a line of its own at the
//   address it interrupted, the text `<interrupt: vector N, level L>`.
// * A bus access line, under the line of the step that made it: ten spaces, `r` or
//   `w`, `.b`, `.w` or `.l`, the address (6 digits) and the value (2, 4 or 8
//   digits); a word or long access is one line.
// * Trailing spaces are never written.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace mivoda {

// The registers a trace line compares.
struct TraceRegisters {
    uint32_t d[8] = {};
    uint32_t a[8] = {};
    uint32_t pc = 0;
    uint16_t sr = 0;
};

class TraceWriter {
public:
    TraceWriter() = default;
    ~TraceWriter() { close(); }
    TraceWriter(const TraceWriter&) = delete;
    TraceWriter& operator=(const TraceWriter&) = delete;

    // Creates (or truncates) the file; false with the system's reason in `error`.
    bool open(const std::filesystem::path& path, std::string* error);
    // Flushes and closes; false when any write failed (the reason in `error`).
    bool close(std::string* error = nullptr);
    bool is_open() const { return file_ != nullptr; }
    // A write has failed: the trace ends.
    bool failed() const { return failed_; }

    // The widest instruction: five words.
    static constexpr int kMaxWords = 5;
    // One instruction: its address and words, its text, the registers before and
    // after, and the vectors of the exceptions it entered (oldest first).
    void instruction(uint32_t pc, const uint16_t* words, int count, std::string_view text, const TraceRegisters& before,
                     const TraceRegisters& after, uint32_t next_pc, const uint8_t* vectors, int vector_count);
    // An interrupt taken at `before.pc`.
    void interrupt(unsigned vector, const TraceRegisters& before, const TraceRegisters& after);
    // A bus access of the step being made; its line follows the step's own.
    void access(uint32_t address, uint8_t size, bool write, uint32_t value);
    // The most access lines one step gets; the rest are counted on a line of their own.
    static constexpr int kMaxAccesses = 64;
    // Whether the step being made has access lines waiting to follow its own.
    bool accesses_pending() const { return access_count_ > 0 || accesses_dropped_ > 0; }

    uint64_t lines() const { return lines_; }

private:
    void put(char c) { line_[length_++] = c; }
    void put(std::string_view s);
    void put_hex(uint32_t v, int digits);
    void pad_to(size_t column);
    void changes(const TraceRegisters& before, const TraceRegisters& after, bool show_pc);
    void end_line();
    void write_accesses();

    std::FILE* file_ = nullptr;
    std::string error_;
    bool failed_ = false;
    uint64_t lines_ = 0;
    // One line: the longest text, every register changed, a few vectors.
    char line_[512] = {};
    size_t length_ = 0;
    struct Access {
        uint32_t address;
        uint32_t value;
        uint8_t size;
        bool write;
    };
    Access accesses_[kMaxAccesses] = {};
    int access_count_ = 0;
    uint32_t accesses_dropped_ = 0;
};

}  // namespace mivoda
