// The 68000 single-step suite (testdata/m68000): reader and per-test runner, shared by
// the cpu_tests executable and the sst-runner tool. See the suite's README for the
// format and for the rules that make this CPU differ from the chip; every
// exclusion below names the rule it comes from.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "flat_memory.h"

namespace mivoda::test::sst {

struct State {
    uint32_t d[8] = {};
    uint32_t a[7] = {};
    uint32_t usp = 0, ssp = 0, sr = 0, pc = 0;
    uint32_t prefetch[2] = {};
    std::vector<std::pair<uint32_t, uint16_t>> ram;  // big-endian words at even addresses
};

struct Case {
    std::string name;
    State initial, final;
    uint32_t cycles = 0;
};

class Reader {
public:
    explicit Reader(std::vector<uint8_t> data) : data_(std::move(data)) {}
    bool ok() const { return ok_; }
    uint32_t u32() {
        if (pos_ + 4 > data_.size()) {
            ok_ = false;
            return 0;
        }
        uint32_t v = uint32_t(data_[pos_]) | uint32_t(data_[pos_ + 1]) << 8 | uint32_t(data_[pos_ + 2]) << 16 |
                     uint32_t(data_[pos_ + 3]) << 24;
        pos_ += 4;
        return v;
    }
    uint16_t u16() {
        if (pos_ + 2 > data_.size()) {
            ok_ = false;
            return 0;
        }
        uint16_t v = uint16_t(data_[pos_] | data_[pos_ + 1] << 8);
        pos_ += 2;
        return v;
    }
    std::string bytes(uint32_t n) {
        if (pos_ + n > data_.size()) {
            ok_ = false;
            return {};
        }
        std::string s(reinterpret_cast<const char*>(data_.data() + pos_), n);
        pos_ += n;
        return s;
    }
    void expect(uint32_t magic) {
        if (u32() != magic) ok_ = false;
    }

private:
    std::vector<uint8_t> data_;
    size_t pos_ = 0;
    bool ok_ = true;
};

inline bool read_state(Reader& r, State& s) {
    r.u32();  // block size
    r.expect(0x01234567);
    for (auto& v : s.d) v = r.u32();
    for (auto& v : s.a) v = r.u32();
    s.usp = r.u32();
    s.ssp = r.u32();
    s.sr = r.u32();
    s.pc = r.u32();
    s.prefetch[0] = r.u32();
    s.prefetch[1] = r.u32();
    uint32_t n = r.u32();
    if (!r.ok() || n > 0x10000) return false;
    s.ram.resize(n);
    for (auto& [addr, word] : s.ram) {
        addr = r.u32();
        word = r.u16();
    }
    return r.ok();
}

// Reads a whole file; false with a message on any format error.
inline bool load_file(const std::filesystem::path& path, std::vector<Case>& out, std::string& error) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        error = "cannot open " + path.string();
        return false;
    }
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    Reader r(std::move(data));
    r.expect(0x1A3F5D71);
    uint32_t count = r.u32();
    if (!r.ok()) {
        error = "bad file header";
        return false;
    }
    out.clear();
    out.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        Case c;
        r.u32();
        r.expect(0xABC12367);
        r.u32();
        r.expect(0x89ABCDEF);
        c.name = r.bytes(r.u32());
        if (!read_state(r, c.initial) || !read_state(r, c.final)) {
            error = "bad state block in test " + std::to_string(i);
            return false;
        }
        r.u32();
        r.expect(0x456789AB);
        c.cycles = r.u32();
        r.u32();
        if (!r.ok()) {
            error = "bad test block " + std::to_string(i);
            return false;
        }
        out.push_back(std::move(c));
    }
    return true;
}

// The suite files of a directory, sorted by name.
inline std::vector<std::filesystem::path> suite_files(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        if (e.is_regular_file() && name.size() > 9 && name.ends_with(".json.bin")) files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// "ADD.b.json.bin" -> "ADD".
inline std::string family_of(const std::filesystem::path& file) {
    std::string name = file.filename().string();
    return name.substr(0, name.find('.'));
}

enum class Outcome { kPassed, kFailed };

struct Result {
    Outcome outcome = Outcome::kPassed;
    std::string detail;
};

class Runner {
public:
    Runner() : cpu_(mem_) { cpu_.reset(); }

    Result run(const Case& c, const std::string& family) {
        if (cpu_.halted()) cpu_.reset();
        mem_.clear();
        for (const auto& [addr, word] : c.initial.ram) mem_.poke16(addr, word);
        const State& in = c.initial;
        CpuContext& x = cpu_.ctx;
        for (int i = 0; i < 8; ++i) x.d[i] = in.d[i];
        for (int i = 0; i < 7; ++i) x.a[i] = in.a[i];
        x.usp = in.usp;
        x.ssp = in.ssp;
        x.a[7] = (in.sr & 0x2000) ? in.ssp : in.usp;
        x.irq_level = 0;
        x.cycles = 0;
        x.parked_cycles = 0;
        cpu_.set_sr(uint16_t(in.sr));
        cpu_.set_pc(in.pc - 4);
        mem_.start_write_log();
        cpu_.step();

        const State& out = c.final;
        // Rule "Address errors are compared like everything else" (the frame, the
        // partial effects, the odd PC's prefetch); and an address error costs what
        // the chip's does, so there the cycles are compared too.
        const bool address_error = chip_took_vector(c, 3);

        // Rule "SR's unused bits 14, 12 and 11 keep whatever an SR write put there;
        // the chip reads them as 0."
        uint32_t sr_ignore = 0x5800;
        // Rule "Trace ... the chip's exception entry clears T and this CPU's does
        // not: where the initial SR has T set and the expected final SR has it clear,
        // compare SR without bit 15." T may also come from the SR an RTE loads before
        // its odd PC faults.
        if ((in.sr & 0x8000 || address_error) && !(out.sr & 0x8000)) sr_ignore |= 0x8000;
        // The same unused bits in the SR word of an address error's frame (an RTE can
        // load them before its PC faults).
        const uint32_t frame_sr = (out.ssp + 8) & 0xFFFFFF;
        // Rule "ABCD, SBCD: N is defined to equal C and V is left unchanged; NBCD: V
        // is undefined."
        if (family == "ABCD" || family == "SBCD") sr_ignore |= kFlagN | kFlagV;
        if (family == "NBCD") sr_ignore |= kFlagV;
        // Rule "CHK: Z, V and C are left unchanged; the chip changes them." The
        // exception frame stacks those flags too.
        uint32_t stacked_sr_ignore = 0;
        // This CPU's CHK changes N only when it takes the exception ("else nothing
        // happens"); the chip also clears N when the register is in bounds.
        if (family == "CHK") {
            sr_ignore |= kFlagZ | kFlagV | kFlagC;
            if (chip_took_vector(c, 6))
                stacked_sr_ignore = kFlagZ | kFlagV | kFlagC;
            else
                sr_ignore |= kFlagN;
        }
        // Rule "DIVU, DIVS with a quotient overflow: N, Z and C are left unchanged."
        // Only an overflow ends a divide with V set and no exception.
        if ((family == "DIVU" || family == "DIVS") && (out.sr & kFlagV) && !chip_took_vector(c, 5))
            sr_ignore |= kFlagN | kFlagZ | kFlagC;

        std::string diff;
        auto check = [&](const char* what, uint32_t got, uint32_t want) {
            if (got != want) {
                char buf[96];
                std::snprintf(buf, sizeof buf, " %s=%08X(want %08X)", what, got, want);
                diff += buf;
            }
        };
        static const char* const kD[] = {"d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7"};
        static const char* const kA[] = {"a0", "a1", "a2", "a3", "a4", "a5", "a6"};
        for (int i = 0; i < 8; ++i) check(kD[i], x.d[i], out.d[i]);
        for (int i = 0; i < 7; ++i) check(kA[i], x.a[i], out.a[i]);
        check("usp", x.usp, out.usp);
        check("ssp", x.ssp, out.ssp);
        check("sr", x.sr() & ~sr_ignore & 0xFFFF, out.sr & ~sr_ignore & 0xFFFF);
        // The mapping "final.pc - 4" assumes the chip has refilled its two-word
        // prefetch queue. A stopped chip has not: after a STOP that takes no exception
        // its PC is the address after the STOP, where this CPU's pc must be.
        const bool stopped = family == "STOP" && (in.sr & 0x2000) && out.prefetch[0] == in.prefetch[0] &&
                             out.prefetch[1] == in.prefetch[1] && out.pc == in.pc;
        check("pc", x.pc & 0xFFFFFF, (stopped ? out.pc : out.pc - 4) & 0xFFFFFF);
        for (const auto& [addr, word] : out.ram) {
            uint32_t ignore = (stacked_sr_ignore && addr == (out.ssp & 0xFFFFFF)) ? stacked_sr_ignore : 0;
            if (address_error && addr == frame_sr) ignore |= 0x5800;
            if ((mem_.peek16(addr) & ~ignore) != (word & ~ignore)) {
                char buf[96];
                std::snprintf(buf, sizeof buf, " [%06X]=%04X(want %04X)", addr, mem_.peek16(addr), word);
                diff += buf;
            }
        }
        // Nothing may be written outside the words the chip touched.
        for (uint32_t a : mem_.write_log()) {
            bool listed =
                std::any_of(out.ram.begin(), out.ram.end(), [&](const auto& w) { return w.first == (a & 0xFFFFFE); });
            if (!listed) {
                char buf[64];
                std::snprintf(buf, sizeof buf, " stray write at %06X", a);
                diff += buf;
                break;
            }
        }
        if (mem_.write_log_overflowed()) diff += " too many writes";
        if (address_error) check("cycles", uint32_t(-x.cycles), c.cycles);
        if (diff.empty()) return {Outcome::kPassed, {}};
        return {Outcome::kFailed, c.name + ":" + diff};
    }

private:
    // The chip ended at the handler of `vector`: its vector was read (the address is
    // among the touched words) and the final PC is that handler's.
    static bool chip_took_vector(const Case& c, unsigned vector) {
        uint32_t hi = 0, lo = 0;
        bool has_hi = false, has_lo = false;
        for (const auto& [addr, word] : c.initial.ram) {
            if (addr == vector * 4) {
                hi = word;
                has_hi = true;
            } else if (addr == vector * 4 + 2) {
                lo = word;
                has_lo = true;
            }
        }
        if (!has_hi || !has_lo) return false;
        return (((hi << 16) | lo) & 0xFFFFFF) == ((c.final.pc - 4) & 0xFFFFFF);
    }

    FlatMemory mem_;
    Cpu<FlatMemory> cpu_;
};

struct FileTotals {
    int passed = 0, failed = 0;
    std::vector<std::string> failures;  // the first few, for the report
};

inline bool run_file(Runner& runner, const std::filesystem::path& file, FileTotals& totals, std::string& error,
                     size_t keep_failures = 10) {
    std::vector<Case> cases;
    if (!load_file(file, cases, error)) return false;
    const std::string family = family_of(file);
    for (const Case& c : cases) {
        Result r = runner.run(c, family);
        switch (r.outcome) {
        case Outcome::kPassed: ++totals.passed; break;
        case Outcome::kFailed:
            ++totals.failed;
            if (totals.failures.size() < keep_failures) totals.failures.push_back(r.detail);
            break;
        }
    }
    return true;
}

}  // namespace mivoda::test::sst
