// The core on the machine's own bus: the faults the memory map raises reach the
// CPU's exceptions with the faulting addresses, and code runs from every store
// the fetch regions map.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "machine/machine.h"
#include "support/test_support.h"

namespace mivoda::test {
namespace {

constexpr uint32_t kCode = 0x1000;
constexpr uint32_t kStack = 0x8000;
constexpr uint32_t kBusErrorHandler = 0x2000;
constexpr uint32_t kAddressErrorHandler = 0x2100;

class MachineBus : public ::testing::Test {
protected:
    MachineBus() : machine(std::make_unique<Machine>(host, dir.path())) {
        EXPECT_TRUE(machine->bus.allocate_stores());
        machine->bus.build_expansion_rom_stub();
        poke32_ipl(0xFF0000, kStack);
        poke32_ipl(0xFF0004, kCode);
        for (uint32_t v = 0; v < 256; ++v) poke32(v * 4, 0x3000 + v * 4);
        poke32(8, kBusErrorHandler);
        poke32(12, kAddressErrorHandler);
        poke16(kBusErrorHandler, 0x60FE);
        poke16(kAddressErrorHandler, 0x60FE);
        machine->cpu.reset();
    }

    // Main RAM and the IPL ROM are byte-pair swapped stores.
    void poke8(uint32_t a, uint8_t v) { machine->bus.main_ram()[a ^ 1] = v; }
    void poke16(uint32_t a, uint16_t v) {
        poke8(a, uint8_t(v >> 8));
        poke8(a + 1, uint8_t(v));
    }
    void poke32(uint32_t a, uint32_t v) {
        poke16(a, uint16_t(v >> 16));
        poke16(a + 2, uint16_t(v));
    }
    uint32_t peek32(uint32_t a) {
        const uint8_t* m = machine->bus.main_ram();
        return uint32_t(m[a ^ 1]) << 24 | uint32_t(m[(a + 1) ^ 1]) << 16 | uint32_t(m[(a + 2) ^ 1]) << 8 |
               m[(a + 3) ^ 1];
    }
    void poke32_ipl(uint32_t a, uint32_t v) {
        for (int i = 0; i < 4; ++i) machine->bus.ipl_rom()[((a - 0xFC0000) + i) ^ 1] = uint8_t(v >> (24 - 8 * i));
    }
    void program(const std::vector<uint16_t>& words) {
        uint32_t a = kCode;
        for (uint16_t w : words) {
            poke16(a, w);
            a += 2;
        }
        machine->cpu.set_pc(kCode);
        machine->cpu.ctx.a[7] = kStack;
    }
    void run(int32_t cycles) {
        machine->cpu.ctx.cycles = cycles;
        machine->cpu.exec();
    }

    TempDir dir;
    RecordingHost host_services;
    Host host = host_services.host();
    std::unique_ptr<Machine> machine;
};

TEST_F(MachineBus, FaultsReachTheCpuWithTheBusAddresses) {
    struct Case {
        const char* name;
        std::vector<uint16_t> code;
        uint32_t handler;
        uint32_t fault;
        uint32_t stacked_pc;
    };
    const Case cases[] = {
        {"JMP to the MFP page faults at fetch", {0x4EF9, 0x00E8, 0x8000}, kBusErrorHandler, 0xE88000, 0xE88000},
        {"JMP into the CG ROM faults at fetch", {0x4EF9, 0x00F0, 0x0000}, kBusErrorHandler, 0xF00000, 0xF00000},
        {"read8 at A00000", {0x1039, 0x00A0, 0x0000}, kBusErrorHandler, 0xA00000, kCode + 6},
        {"read32 at BFFFFC reports BFFFFF", {0x2039, 0x00BF, 0xFFFC}, kBusErrorHandler, 0xBFFFFF, kCode + 6},
        {"write8 to the CG ROM", {0x13C0, 0x00F0, 0x0000}, kBusErrorHandler, 0xF00000, kCode + 6},
        {"write8 to the IPL ROM", {0x13C0, 0x00FF, 0x0000}, kBusErrorHandler, 0xFF0000, kCode + 6},
        {"read16 at 000001", {0x3039, 0x0000, 0x0001}, kAddressErrorHandler, 0x000001, kCode + 6},
        // clang-format off
        {"an address with high bits set behaves as its low 24", {0x1039, 0xFFA0, 0x0000}, kBusErrorHandler,
         0xA00000, kCode + 6},
        // clang-format on
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        program(t.code);
        run(0);
        EXPECT_FALSE(machine->cpu.halted());
        EXPECT_EQ(machine->cpu.ctx.pc, t.handler);
        EXPECT_EQ(machine->cpu.ctx.a[7], kStack - 14);
        EXPECT_EQ(peek32(kStack - 14 + 2), t.fault);
        EXPECT_EQ(peek32(kStack - 14 + 10), t.stacked_pc);
    }
}

TEST_F(MachineBus, CodeRunsFromTheExpansionRomStub) {
    // JSR $EA0036: MOVE.L #$00EA004A,$7D4; MOVEQ #-1,D2; RTS. Then JSR $EA004A: MOVEQ #-1,D0; RTS.
    program({0x4EB9, 0x00EA, 0x0036, 0x4EB9, 0x00EA, 0x004A, 0x7201, 0x60FE});
    machine->cpu.ctx.d[0] = machine->cpu.ctx.d[1] = machine->cpu.ctx.d[2] = 0;
    // JSR 34, MOVE.L #,abs.L 20, MOVEQ 4, RTS 16, JSR 34, MOVEQ 4, RTS 16, MOVEQ 4.
    run(34 + 20 + 4 + 16 + 34 + 4 + 16 + 4 - 1);
    EXPECT_EQ(peek32(0x7D4), 0x00EA004Au);
    EXPECT_EQ(machine->cpu.ctx.d[2], 0xFFFFFFFFu);
    EXPECT_EQ(machine->cpu.ctx.d[0], 0xFFFFFFFFu);
    EXPECT_EQ(machine->cpu.ctx.d[1], 1u);
    EXPECT_EQ(machine->cpu.ctx.pc, kCode + 14);
    EXPECT_EQ(machine->cpu.ctx.cycles, -1) << "the run ended with the last MOVEQ";
}

TEST_F(MachineBus, InstructionFetchReachesMainRamAboveTheDataRange) {
    // A00000-BFFFFF faults for data but is fetchable.
    const uint16_t code[] = {0x7405, 0x4EF9, 0x0000, 0x1000};  // MOVEQ #5,D2; JMP $1000
    for (int i = 0; i < 4; ++i) poke16(0xA00000 + 2 * uint32_t(i), code[i]);
    program({0x4EF9, 0x00A0, 0x0000});
    poke16(kCode + 6, 0x60FE);
    machine->cpu.ctx.d[2] = 0;
    run(26 + 4 + 26 - 1);
    EXPECT_EQ(machine->cpu.ctx.d[2], 5u);
    EXPECT_EQ(machine->cpu.ctx.pc, kCode);
    EXPECT_EQ(machine->cpu.ctx.cycles, -1);
}

// Code that the CPU rewrites runs as rewritten, whether it has run before or not:
// the core keeps no copy of instructions that a write could leave stale.
TEST_F(MachineBus, CodeTheCpuRewritesRunsAsWritten) {
    struct Case {
        const char* name;
        std::vector<uint16_t> code;
        uint32_t d0, d2;
    };
    const Case cases[] = {
        // MOVE.W #$7042,$100C; NOP; NOP; $100C: MOVEQ #1,D0 (becomes MOVEQ #$42,D0); BRA.S *.
        {"an instruction ahead, not yet run",
         {0x33FC, 0x7042, 0x0000, 0x100C, 0x4E71, 0x4E71, 0x7001, 0x60FE},
         0x42,
         0},
        // JSR $1100 (MOVEQ #1,D0; RTS); MOVE.L D0,D2; MOVE.W #$7042,$1100; JSR $1100; BRA.S *.
        {"a subroutine that has run",
         {0x4EB9, 0x0000, 0x1100, 0x2400, 0x33FC, 0x7042, 0x0000, 0x1100, 0x4EB9, 0x0000, 0x1100, 0x60FE},
         0x42,
         1},
        // MOVEQ #0,D2; MOVEQ #2,D3; loop: ADDQ.W #1,D2 (becomes ADDQ.W #5,D2);
        // MOVE.W #$5A42,loop; DBRA D3,loop; MOVEQ #$42,D0; BRA.S *. Passes add 1, 5, 5.
        {"a loop body for its next pass",
         {0x7400, 0x7602, 0x5242, 0x33FC, 0x5A42, 0x0000, 0x1004, 0x51CB, 0xFFF4, 0x7042, 0x60FE},
         0x42,
         11},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        poke16(0x1100, 0x7001);  // MOVEQ #1,D0
        poke16(0x1102, 0x4E75);  // RTS
        program(t.code);
        machine->cpu.ctx.d[0] = machine->cpu.ctx.d[2] = 0;
        run(2000);
        EXPECT_EQ(machine->cpu.ctx.d[0], t.d0);
        EXPECT_EQ(machine->cpu.ctx.d[2], t.d2);
        EXPECT_EQ(machine->cpu.ctx.pc, kCode + 2 * uint32_t(t.code.size() - 1)) << "at the closing BRA.S";
    }
}

// Code the DMAC copies over code that has run (channel 2, memory to memory, at its
// maximum rate) runs as copied.
TEST_F(MachineBus, CodeTheDmacCopiesOverCodeRunsAsCopied) {
    machine->dmac.reset();
    poke16(0x1100, 0x7001);  // MOVEQ #1,D0
    poke16(0x1102, 0x4E75);  // RTS
    poke16(0x3000, 0x7042);  // MOVEQ #$42,D0, the copy's source
    poke16(0x3002, 0x4E75);  // RTS
    program({
        0x4EB9, 0x0000, 0x1100,                  // JSR $1100
        0x2400,                                  // MOVE.L D0,D2
        0x13FC, 0x0008, 0x00E8, 0x4084,          // MOVE.B #$08,DCR (channel 2)
        0x13FC, 0x0011, 0x00E8, 0x4085,          // MOVE.B #$11,OCR: words, auto-request at the maximum rate
        0x13FC, 0x0005, 0x00E8, 0x4086,          // MOVE.B #$05,SCR: both addresses count up
        0x33FC, 0x0002, 0x00E8, 0x408A,          // MOVE.W #2,MTC
        0x23FC, 0x0000, 0x3000, 0x00E8, 0x408C,  // MOVE.L #$3000,MAR
        0x23FC, 0x0000, 0x1100, 0x00E8, 0x4094,  // MOVE.L #$1100,DAR
        0x13FC, 0x0080, 0x00E8, 0x4087,          // MOVE.B #$80,CCR: start
        0x0839, 0x0007, 0x00E8, 0x4080,          // wait: BTST #7,CSR (operation complete)
        0x67F6,                                  // BEQ.S wait
        0x4EB9, 0x0000, 0x1100,                  // JSR $1100
        0x60FE,                                  // BRA.S *
    });
    machine->cpu.ctx.d[0] = machine->cpu.ctx.d[2] = 0;
    run(4000);
    EXPECT_EQ(machine->cpu.ctx.d[2], 1u) << "the first call ran the code as it was";
    EXPECT_EQ(machine->cpu.ctx.d[0], 0x42u) << "the second ran the copy";
    EXPECT_EQ(machine->cpu.ctx.pc, kCode + 0x54) << "at the closing BRA.S";
}

// The next opcode is in the prefetch queue before an instruction writes, so an
// instruction that writes over it leaves the old one to run once; the new one runs
// when the code comes round again (the branch back reloads the queue).
TEST_F(MachineBus, TheNextOpcodeRunsAsPrefetchedWhenItsInstructionWritesOverIt) {
    struct Case {
        const char* name;
        std::vector<uint16_t> writer;  // at kCode, writing over the word after it
        uint32_t first, second;        // D0 on the first pass and the second
    };
    const Case cases[] = {
        {"MOVE.W #$7042 over it", {0x33FC, 0x7042, 0x0000, 0x1008}, 1, 0x42},
        {"ADDQ.W #1 to it", {0x5279, 0x0000, 0x1006}, 1, 2},
        // The long's first word is the writer's own last, already fetched: it stays.
        {"MOVE.L over its own last word and it", {0x23FC, 0x1008, 0x7042, 0x0000, 0x1008}, 1, 0x42},
    };
    // After the writer: MOVEQ #1,D0 (the word written over); TST.L D2; BNE.S end;
    // MOVE.L D0,D2; BRA.S back to the MOVEQ; NOP; end: BRA.S *.
    const std::vector<uint16_t> rest = {0x7001, 0x4A82, 0x6606, 0x2400, 0x60F6, 0x4E71, 0x60FE};
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        std::vector<uint16_t> code = t.writer;
        code.insert(code.end(), rest.begin(), rest.end());
        program(code);
        machine->cpu.ctx.d[0] = machine->cpu.ctx.d[2] = 0;
        run(1000);
        EXPECT_EQ(machine->cpu.ctx.d[2], t.first) << "the first pass ran the opcode as prefetched";
        EXPECT_EQ(machine->cpu.ctx.d[0], t.second) << "the second ran it as written";
        EXPECT_EQ(machine->cpu.ctx.pc, kCode + 2 * uint32_t(code.size() - 1)) << "at the closing BRA.S";
    }
}

// The same one instruction at a time, as a debugger steps: the write's step leaves
// the kept opcode for the next.
TEST_F(MachineBus, StepsRunThePrefetchedOpcodeToo) {
    program({0x33FC, 0x7042, 0x0000, 0x1008, 0x7001, 0x60FE});  // MOVE.W #$7042,$1008; MOVEQ #1,D0
    machine->cpu.ctx.d[0] = 0;
    machine->cpu.step();
    EXPECT_EQ(machine->cpu.ctx.pc, kCode + 8);
    machine->cpu.step();
    EXPECT_EQ(machine->cpu.ctx.d[0], 1u);
    EXPECT_EQ(machine->cpu.ctx.pc, kCode + 10);
    machine->cpu.set_pc(kCode + 8);  // a jump back: the queue is reloaded
    machine->cpu.step();
    EXPECT_EQ(machine->cpu.ctx.d[0], 0x42u);
}

}  // namespace
}  // namespace mivoda::test
