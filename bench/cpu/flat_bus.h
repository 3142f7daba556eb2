// The least a bus can be: 16 MB of byte-pair swapped RAM, no faults. The CPU
// benchmark runs the core on it to measure the core alone; the core is compiled for
// it in flat_bus_cpu.cpp and in the generated units of the opcode map.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "core/bus.h"
#include "cpu/cpu.h"

namespace mivoda::bench {

class FlatBus {
public:
    FlatBus() : mem_(new uint8_t[0x1000000]()) {}
    uint8_t* store() { return mem_.get(); }
    uint8_t read8(uint32_t a) { return mem_[(a & 0xFFFFFF) ^ 1]; }
    uint16_t read16(uint32_t a) {
        uint16_t v;
        std::memcpy(&v, mem_.get() + (a & 0xFFFFFF), 2);
        return v;
    }
    uint32_t read32(uint32_t a) { return (uint32_t(read16(a)) << 16) | read16(a + 2); }
    void write8(uint32_t a, uint8_t v) { mem_[(a & 0xFFFFFF) ^ 1] = v; }
    void write16(uint32_t a, uint16_t v) { std::memcpy(mem_.get() + (a & 0xFFFFFF), &v, 2); }
    void write32(uint32_t a, uint32_t v) {
        write16(a, uint16_t(v >> 16));
        write16(a + 2, uint16_t(v));
    }
    FetchWindow rebase_pc(uint32_t) { return {mem_.get(), 0, 0x1000000}; }
    void set_fault_sink(CpuFaultSink*) {}

private:
    std::unique_ptr<uint8_t[]> mem_;
};

}  // namespace mivoda::bench

namespace mivoda {
extern template class Cpu<bench::FlatBus>;
}
