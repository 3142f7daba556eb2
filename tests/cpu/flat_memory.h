// A flat 16 MB memory for driving the CPU core alone: every address below
// 0x1000000 is RAM, byte-pair swapped like the machine's stores. Optional fault
// ranges stand in for unmapped or unexecutable regions, and counters record what
// the core asked of the bus.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/bus.h"
#include "cpu/cpu.h"

namespace mivoda::test {

class FlatMemory {
public:
    static constexpr uint32_t kSize = 0x1000000;
    static constexpr uint32_t kPageShift = 12;

    FlatMemory() : mem_(new uint8_t[kSize]()), dirty_(new uint8_t[kSize >> kPageShift]()) {}

    void set_fault_sink(CpuFaultSink* sink) { sink_ = sink; }

    // Data accesses to [lo, hi) raise bus errors (lo == hi: none).
    void set_bus_error_range(uint32_t lo, uint32_t hi) {
        fault_lo_ = lo;
        fault_hi_ = hi;
    }
    // Instruction fetch from [lo, hi) raises a bus error at rebase_pc.
    void set_unexecutable_range(uint32_t lo, uint32_t hi) {
        noexec_lo_ = lo;
        noexec_hi_ = hi;
    }

    // Called after every byte the core writes (a device reacting to a store).
    void (*write_hook)(void* owner, uint32_t address) = nullptr;
    void* write_hook_owner = nullptr;

    // What the core asked for.
    int rebase_calls = 0;
    uint32_t last_rebase = 0;
    int address_errors = 0;
    int bus_errors = 0;
    uint32_t last_fault_address = 0;

    uint8_t read8(uint32_t a) {
        a &= kSize - 1;
        if (faults(a, 1)) return uint8_t(read_fault(a));
        return mem_[a ^ 1];
    }
    uint16_t read16(uint32_t a) {
        a &= kSize - 1;
        if (a & 1) return uint16_t(odd(a));
        if (faults(a, 2)) return uint16_t(read_fault(a + 1));
        return load16(a);
    }
    uint32_t read32(uint32_t a) {
        a &= kSize - 1;
        if (a & 1) return odd(a);
        if (faults(a, 4)) return read_fault(a + 3);
        return (uint32_t(load16(a)) << 16) | load16((a + 2) & (kSize - 1));
    }
    void write8(uint32_t a, uint8_t v) { write_bytes(a, v, 1); }
    void write16(uint32_t a, uint16_t v) {
        if (a & 1) {
            odd(a & (kSize - 1));
            return;
        }
        write_bytes(a, v, 2);
    }
    void write32(uint32_t a, uint32_t v) {
        if (a & 1) {
            odd(a & (kSize - 1));
            return;
        }
        write_bytes(a, v, 4);
    }

    FetchWindow rebase_pc(uint32_t pc) {
        pc &= kSize - 1;
        ++rebase_calls;
        last_rebase = pc;
        if (noexec_lo_ < noexec_hi_) {
            if (pc >= noexec_lo_ && pc < noexec_hi_) {
                ++bus_errors;
                last_fault_address = pc;
                if (sink_) sink_->bus_error(pc);
                return {};
            }
            if (pc < noexec_lo_) return {mem_.get(), 0, noexec_lo_};
            return {mem_.get(), noexec_hi_, kSize};
        }
        return {mem_.get(), 0, kSize};
    }

    // Test setup, in bus order (no faults, no counters).
    void poke8(uint32_t a, uint8_t v) {
        a &= kSize - 1;
        dirty_[a >> kPageShift] = 1;
        mem_[a ^ 1] = v;
    }
    void poke16(uint32_t a, uint16_t v) {
        poke8(a, uint8_t(v >> 8));
        poke8(a + 1, uint8_t(v));
    }
    void poke32(uint32_t a, uint32_t v) {
        poke16(a, uint16_t(v >> 16));
        poke16(a + 2, uint16_t(v));
    }
    uint8_t peek8(uint32_t a) const { return mem_[(a & (kSize - 1)) ^ 1]; }
    uint16_t peek16(uint32_t a) const { return uint16_t((peek8(a) << 8) | peek8(a + 1)); }
    uint32_t peek32(uint32_t a) const { return (uint32_t(peek16(a)) << 16) | peek16(a + 2); }

    // Byte addresses written by the core since start_write_log (up to kLogSize).
    static constexpr int kLogSize = 256;
    void start_write_log() {
        log_count_ = 0;
        log_overflow_ = false;
    }
    std::vector<uint32_t> write_log() const { return {log_, log_ + log_count_}; }
    bool write_log_overflowed() const { return log_overflow_; }

    // Zeroes every page written since the last clear, and the counters.
    void clear() {
        for (uint32_t p = 0; p < (kSize >> kPageShift); ++p) {
            if (dirty_[p]) {
                std::memset(mem_.get() + (p << kPageShift), 0, 1u << kPageShift);
                dirty_[p] = 0;
            }
        }
        rebase_calls = address_errors = bus_errors = 0;
        last_rebase = last_fault_address = 0;
    }

private:
    uint16_t load16(uint32_t a) const {
        uint16_t v;
        std::memcpy(&v, mem_.get() + a, 2);
        return v;
    }
    bool faults(uint32_t a, uint32_t n) const { return fault_lo_ < fault_hi_ && a + n > fault_lo_ && a < fault_hi_; }
    uint32_t odd(uint32_t a) {
        ++address_errors;
        last_fault_address = a;
        if (sink_) sink_->address_error(a);
        return 0;
    }
    uint32_t read_fault(uint32_t last_byte) {
        ++bus_errors;
        last_fault_address = last_byte;
        if (sink_) sink_->bus_error(last_byte);
        return 0;
    }
    // Most significant byte first; the bytes after a failed one are not written and
    // the fault reports the access's last byte.
    void write_bytes(uint32_t a, uint32_t v, int n) {
        a &= kSize - 1;
        for (int i = 0; i < n; ++i) {
            uint32_t b = (a + i) & (kSize - 1);
            if (faults(b, 1)) {
                ++bus_errors;
                last_fault_address = (a + n - 1) & (kSize - 1);
                if (sink_) sink_->bus_error(last_fault_address);
                return;
            }
            dirty_[b >> kPageShift] = 1;
            if (log_count_ < kLogSize)
                log_[log_count_++] = b;
            else
                log_overflow_ = true;
            mem_[b ^ 1] = uint8_t(v >> (8 * (n - 1 - i)));
            if (write_hook) write_hook(write_hook_owner, b);
        }
    }

    std::unique_ptr<uint8_t[]> mem_;
    std::unique_ptr<uint8_t[]> dirty_;
    CpuFaultSink* sink_ = nullptr;
    uint32_t fault_lo_ = 0, fault_hi_ = 0;
    uint32_t noexec_lo_ = 0, noexec_hi_ = 0;
    uint32_t log_[kLogSize] = {};
    int log_count_ = 0;
    bool log_overflow_ = false;
};

}  // namespace mivoda::test

namespace mivoda {
extern template class Cpu<test::FlatMemory>;
}
