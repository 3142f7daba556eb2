// Musashi, the 68000 interpreter the benchmark compares our core with, over a flat
// 16 MB of RAM kept as the 68000 sees it (big-endian bytes), read and written by the
// plain memory callbacks Musashi links to. Musashi keeps one CPU in its own global
// state and calls free functions for memory, so one peer at a time may exist.
#pragma once

#include <cstdint>
#include <memory>

namespace mivoda::bench {

// The state two engines are compared by after the same instructions.
struct CpuState {
    uint32_t d[8];
    uint32_t a[8];
    uint32_t pc;
    uint16_t sr;
    uint64_t memory_hash;  // of the 16 MB, byte by byte in address order
    bool operator==(const CpuState&) const = default;
};

// FNV-1a over the bytes read(0) .. read(0xFFFFFF).
template <class Read>
uint64_t hash_memory(Read read) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (uint32_t a = 0; a < 0x1000000; ++a) h = (h ^ read(a)) * 0x100000001B3ull;
    return h;
}

class MusashiPeer {
public:
    MusashiPeer();
    ~MusashiPeer();
    MusashiPeer(const MusashiPeer&) = delete;
    MusashiPeer& operator=(const MusashiPeer&) = delete;

    uint8_t* memory() { return mem_.get(); }
    uint32_t read32(uint32_t a) const;

    // A reset: SSP and PC from addresses 0 and 4, supervisor mode, interrupts masked.
    // The cycles Musashi charges for the reset are spent here, so that the first
    // run or step starts with the first instruction.
    void reset();
    void set_pc(uint32_t pc);
    void set_sp(uint32_t sp);
    // Runs whole instructions until at least `cycles` are spent; the cycles spent.
    int run(int cycles);
    // Runs exactly one instruction; its cycles.
    int step();
    uint32_t pc() const;
    CpuState state() const;

private:
    std::unique_ptr<uint8_t[]> mem_;
};

}  // namespace mivoda::bench
