/*
 * Formats each CPU step as fixed-column text in one line buffer and hands finished lines to a
 * buffered stdio file. Bus accesses are queued by access while a step runs; instruction or
 * interrupt, called once the step is over, writes the step's own line and then drains the queue
 * below it. The first write error is remembered: later lines are dropped, and close reports it.
 */
#include "machine/trace_writer.h"

#include <cerrno>
#include <cstring>

namespace mivoda {

namespace {

// These columns count from 0, the header's from 1. Six address digits and two spaces reach 8; five
// words with their separators take 24 more and end at 32, two short of the text at 34.
constexpr size_t kWordsColumn = 8;
constexpr size_t kTextColumn = 34;
constexpr size_t kTextWidth = 42;
constexpr size_t kAccessIndent = 10;
// Lines are gathered in a large buffer of the file's own: a trace of a second of
// emulated time has millions of them.
constexpr size_t kFileBuffer = 1 << 20;
// The vectors a line names at most: as many as the CPU's log of them keeps.
constexpr int kMaxVectors = 4;

constexpr char kHexDigits[] = "0123456789abcdef";

}  // namespace

bool TraceWriter::open(const std::filesystem::path& path, std::string* error) {
    close();
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) {
        if (error) *error = std::strerror(errno);
        return false;
    }
    // setvbuf has to run before any other operation on the stream.
    std::setvbuf(file_, nullptr, _IOFBF, kFileBuffer);
    failed_ = false;
    error_.clear();
    lines_ = 0;
    return true;
}

bool TraceWriter::close(std::string* error) {
    if (file_ == nullptr) {
        if (error && failed_) *error = error_;
        return !failed_;
    }
    // fclose flushes what is still buffered, so a full disk may show only here. An earlier failure
    // keeps its own reason.
    if (std::fclose(file_) != 0 && !failed_) {
        failed_ = true;
        error_ = std::strerror(errno);
    }
    file_ = nullptr;
    if (error && failed_) *error = error_;
    return !failed_;
}

void TraceWriter::put(std::string_view s) {
    for (char c : s) put(c);
}

void TraceWriter::put_hex(uint32_t v, int digits) {
    for (int i = digits - 1; i >= 0; --i) put(kHexDigits[(v >> (4 * i)) & 15]);
}

void TraceWriter::pad_to(size_t column) {
    while (length_ < column) put(' ');
}

void TraceWriter::end_line() {
    while (length_ > 0 && line_[length_ - 1] == ' ') --length_;
    put('\n');
    if (file_ && !failed_ && std::fwrite(line_, 1, length_, file_) != length_) {
        failed_ = true;
        error_ = std::strerror(errno);
    }
    length_ = 0;
    ++lines_;
}

void TraceWriter::changes(const TraceRegisters& before, const TraceRegisters& after, bool show_pc) {
    auto reg = [&](char kind, int n, uint32_t was, uint32_t is) {
        if (was == is) return;
        put(kind);
        put(char('0' + n));
        put('=');
        put_hex(is, 8);
        put(' ');
    };
    for (int r = 0; r < 8; ++r) reg('d', r, before.d[r], after.d[r]);
    for (int r = 0; r < 8; ++r) reg('a', r, before.a[r], after.a[r]);
    if (before.sr != after.sr) {
        put("sr=");
        put_hex(after.sr, 4);
        put(' ');
    }
    if (show_pc) {
        put("pc=");
        put_hex(after.pc, 6);
        put(' ');
    }
}

void TraceWriter::instruction(uint32_t pc, const uint16_t* words, int count, std::string_view text,
                              const TraceRegisters& before, const TraceRegisters& after, uint32_t next_pc,
                              const uint8_t* vectors, int vector_count) {
    put_hex(pc, 6);
    pad_to(kWordsColumn);
    if (count > kMaxWords) count = kMaxWords;
    for (int i = 0; i < count; ++i) {
        if (i) put(' ');
        put_hex(words[i], 4);
    }
    pad_to(kTextColumn);
    // put checks no bounds, so this cap and those on words and vectors keep the line inside line_.
    // At worst: 34 + 160 + 1 for the text, 16 registers of 12, 8 for sr, 10 for pc, 4 vectors of
    // 11 and the newline make 450 of 512.
    if (text.size() > 160) text = text.substr(0, 160);
    put(text);
    pad_to(kTextColumn + kTextWidth);
    put(' ');
    changes(before, after, after.pc != next_pc);
    if (vector_count > kMaxVectors) vector_count = kMaxVectors;
    for (int i = 0; i < vector_count; ++i) {
        char digits[4];
        int n = 0;
        unsigned v = vectors[i];
        // Digits come out lowest first and are then popped in reverse: 47 stores '7', '4' and
        // prints "47". The do-while gives vector 0 its one digit.
        do {
            digits[n++] = char('0' + v % 10);
            v /= 10;
        } while (v);
        put("vector=");
        while (n) put(digits[--n]);
        put(' ');
    }
    end_line();
    write_accesses();
}

void TraceWriter::interrupt(unsigned vector, const TraceRegisters& before, const TraceRegisters& after) {
    put_hex(before.pc, 6);
    pad_to(kTextColumn);
    char text[48];
    // The level is read from the mask bits of the new sr: $2600 gives 6.
    const int n = std::snprintf(text, sizeof text, "<interrupt: vector %u, level %u>", vector & 0xFF,
                                unsigned(after.sr >> 8) & 7);
    put(std::string_view(text, n > 0 ? size_t(n) : 0));
    pad_to(kTextColumn + kTextWidth);
    put(' ');
    changes(before, after, true);
    end_line();
    write_accesses();
}

void TraceWriter::access(uint32_t address, uint8_t size, bool write, uint32_t value) {
    // With 70 accesses in a step, 64 are kept and the last 6 are only counted, for the closing
    // "... 6 more accesses".
    if (access_count_ == kMaxAccesses) {
        ++accesses_dropped_;
        return;
    }
    accesses_[access_count_++] = Access{address, value, size, write};
}

void TraceWriter::write_accesses() {
    for (int i = 0; i < access_count_; ++i) {
        const Access& a = accesses_[i];
        pad_to(kAccessIndent);
        put(a.write ? 'w' : 'r');
        put(a.size == 1 ? ".b " : a.size == 2 ? ".w " : ".l ");
        put_hex(a.address & 0xFFFFFF, 6);
        put(' ');
        put_hex(a.value, a.size == 1 ? 2 : a.size == 2 ? 4 : 8);
        end_line();
    }
    if (accesses_dropped_) {
        char text[48];
        const int n = std::snprintf(text, sizeof text, "... %u more accesses", unsigned(accesses_dropped_));
        pad_to(kAccessIndent);
        put(std::string_view(text, n > 0 ? size_t(n) : 0));
        end_line();
    }
    // Emptied here so that the next step's accesses do not follow this one's.
    access_count_ = 0;
    accesses_dropped_ = 0;
}

}  // namespace mivoda
