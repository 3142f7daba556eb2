#include "musashi_peer.h"

#include <cstdio>
#include <cstdlib>

#include "m68k.h"

namespace mivoda::bench {
namespace {

constexpr uint32_t kAddressMask = 0xFFFFFF;

// Musashi calls free functions for memory: they reach the one peer through this.
uint8_t* g_memory = nullptr;

// A word's second byte may lie one past the 16 MB (at an odd last address): the
// store has a spare byte there.
constexpr uint32_t kStoreSize = kAddressMask + 2;

inline uint32_t peek8(uint32_t a) { return g_memory[a & kAddressMask]; }
inline uint32_t peek16(uint32_t a) {
    const uint8_t* p = g_memory + (a & kAddressMask);
    return (uint32_t(p[0]) << 8) | p[1];
}
inline uint32_t peek32(uint32_t a) { return (peek16(a) << 16) | peek16(a + 2); }
inline void poke8(uint32_t a, uint32_t v) { g_memory[a & kAddressMask] = uint8_t(v); }
inline void poke16(uint32_t a, uint32_t v) {
    uint8_t* p = g_memory + (a & kAddressMask);
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

}  // namespace

MusashiPeer::MusashiPeer() : mem_(new uint8_t[kStoreSize]()) {
    if (g_memory) {
        std::fprintf(stderr, "bench_musashi: one Musashi at a time\n");
        std::abort();
    }
    g_memory = mem_.get();
    m68k_init();
    m68k_set_cpu_type(M68K_CPU_TYPE_68000);
}

MusashiPeer::~MusashiPeer() { g_memory = nullptr; }

uint32_t MusashiPeer::read32(uint32_t a) const { return peek32(a); }

void MusashiPeer::reset() {
    m68k_pulse_reset();
    // With no cycles to run, Musashi only takes the reset's cycles it owes.
    m68k_execute(0);
}

void MusashiPeer::set_pc(uint32_t pc) { m68k_set_reg(M68K_REG_PC, pc); }
void MusashiPeer::set_sp(uint32_t sp) { m68k_set_reg(M68K_REG_SP, sp); }
int MusashiPeer::run(int cycles) { return m68k_execute(cycles); }
// Musashi runs instructions while cycles are left: one cycle is one instruction.
int MusashiPeer::step() { return m68k_execute(1); }

uint32_t MusashiPeer::pc() const { return m68k_get_reg(nullptr, M68K_REG_PC); }

CpuState MusashiPeer::state() const {
    CpuState s{};
    for (int i = 0; i < 8; ++i) {
        s.d[i] = m68k_get_reg(nullptr, m68k_register_t(M68K_REG_D0 + i));
        s.a[i] = m68k_get_reg(nullptr, m68k_register_t(M68K_REG_A0 + i));
    }
    s.pc = pc();
    s.sr = uint16_t(m68k_get_reg(nullptr, M68K_REG_SR));
    s.memory_hash = hash_memory([&](uint32_t a) { return mem_[a]; });
    return s;
}

}  // namespace mivoda::bench

// The memory callbacks Musashi links to.
extern "C" {
unsigned int m68k_read_memory_8(unsigned int a) { return mivoda::bench::peek8(a); }
unsigned int m68k_read_memory_16(unsigned int a) { return mivoda::bench::peek16(a); }
unsigned int m68k_read_memory_32(unsigned int a) { return mivoda::bench::peek32(a); }
unsigned int m68k_read_disassembler_8(unsigned int a) { return mivoda::bench::peek8(a); }
unsigned int m68k_read_disassembler_16(unsigned int a) { return mivoda::bench::peek16(a); }
unsigned int m68k_read_disassembler_32(unsigned int a) { return mivoda::bench::peek32(a); }
void m68k_write_memory_8(unsigned int a, unsigned int v) { mivoda::bench::poke8(a, v); }
void m68k_write_memory_16(unsigned int a, unsigned int v) { mivoda::bench::poke16(a, v); }
void m68k_write_memory_32(unsigned int a, unsigned int v) {
    mivoda::bench::poke16(a, v >> 16);
    mivoda::bench::poke16(a + 2, v);
}
}
