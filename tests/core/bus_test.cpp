// The bus: decode, byte splitting, fault addresses, BusStatus and the fetch regions.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "machine/machine.h"
#include "support/fault_recorder.h"
#include "support/machine_fixture.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

using test::Fault;
using test::FaultRecorder;
constexpr Fault::Kind kBus = Fault::kBusError;
constexpr Fault::Kind kAddress = Fault::kAddressError;

// A page that logs every byte access and refuses the ones it is told to.
struct SpyPage {
    Bus* bus = nullptr;
    std::vector<std::pair<char, uint32_t>> log;
    uint32_t refuse = 0xFFFFFFFF;
    uint8_t read(uint32_t a) {
        log.push_back({'r', a});
        if (a == refuse) bus->status = kBusReadFault;
        return uint8_t(a);
    }
    void write(uint32_t a, uint8_t) {
        log.push_back({'w', a});
        if (a == refuse) bus->status = kBusWriteFault;
    }
};

class BusTest : public test::MachineTest {
protected:
    void SetUp() override {
        m->bus.set_fault_sink(&sink);
        m->bus.build_expansion_rom_stub();
        spy.bus = &m->bus;
    }
    Bus& bus() { return m->bus; }
    FaultRecorder sink;
    SpyPage spy;
};

TEST_F(BusTest, EveryIoPageGoesToItsDevice) {
    Machine& machine = *m;
    struct Range {
        uint32_t first, last;
        PageHandler handler;
        const char* what;
    };
    const Range map[] = {
        {0xE00000, 0xE7FFFF, page_handler(machine.tvram), "text VRAM"},
        {0xE80000, 0xE81FFF, page_handler(machine.crtc), "CRTC"},
        {0xE82000, 0xE83FFF, page_handler(machine.palette), "video controller"},
        {0xE84000, 0xE85FFF, page_handler(machine.dmac), "DMAC"},
        {0xE86000, 0xE87FFF, bus().open_page(), "area set"},
        {0xE88000, 0xE89FFF, page_handler(machine.mfp), "MFP"},
        {0xE8A000, 0xE8BFFF, page_handler(machine.rtc), "RTC"},
        {0xE8C000, 0xE8DFFF, bus().open_page(), "printer"},
        {0xE8E000, 0xE8FFFF, page_handler(machine.sysport), "system port"},
        {0xE90000, 0xE91FFF, page_handler(machine.opm), "OPM"},
        {0xE92000, 0xE93FFF, page_handler(machine.adpcm), "ADPCM"},
        {0xE94000, 0xE95FFF, page_handler(machine.floppy_page), "FDC and drives"},
        {0xE96000, 0xE97FFF, page_handler(machine.sasi), "SASI"},
        {0xE98000, 0xE99FFF, page_handler(machine.scc), "SCC"},
        {0xE9A000, 0xE9BFFF, page_handler(machine.ppi), "PPI"},
        {0xE9C000, 0xE9DFFF, page_handler(machine.ioc), "I/O controller"},
        {0xE9E000, 0xE9FFFF, page_handler(machine.windrv), "WinDrv port"},
        {0xEA0000, 0xEA1FFF, bus().expansion_rom_page(), "expansion ROM"},
        {0xEA2000, 0xEADFFF, bus().fault_page(), "unmapped"},
        {0xEAE000, 0xEAFFFF, page_handler(machine.midi), "MIDI board"},
        {0xEB0000, 0xEBFFFF, page_handler(machine.sprite), "sprite controller"},
        {0xEC0000, 0xECBFFF, bus().fault_page(), "unmapped"},
        {0xECC000, 0xECDFFF, page_handler(machine.mercury), "Mercury unit"},
        {0xECE000, 0xECFFFF, bus().fault_page(), "unmapped"},
        {0xED0000, 0xEDFFFF, page_handler(machine.sram), "SRAM"},
        {0xEE0000, 0xEFFFFF, bus().fault_page(), "unmapped"},
        {0xF00000, 0xFBFFFF, bus().cg_rom_page(), "CG ROM"},
        {0xFC0000, 0xFFFFFF, bus().ipl_rom_page(), "IPL ROM"},
    };
    std::array<int, 256> covered{};
    for (const Range& r : map) {
        for (uint32_t a = r.first; a <= r.last; a += 0x2000) {
            const size_t page = (a - 0xE00000) >> 13;
            ++covered[page];
            EXPECT_TRUE(bus().page_table()[page] == r.handler) << r.what << " at " << std::hex << a;
        }
    }
    for (size_t page = 0; page < covered.size(); ++page)
        EXPECT_EQ(covered[page], 1) << "page " << page << " is listed " << covered[page] << " times";
}

TEST_F(BusTest, MainRamIsBytePairSwapped) {
    bus().write16(0x000000, 0x1234);
    EXPECT_EQ(bus().main_ram()[1], 0x12);
    EXPECT_EQ(bus().main_ram()[0], 0x34);
    EXPECT_EQ(bus().read8(0x000001), 0x34);  // bus address 1 is store offset 0
    bus().write32(0x9FFFFC, 0xA1B2C3D4);
    EXPECT_EQ(bus().read16(0x9FFFFE), 0xC3D4);
    EXPECT_EQ(bus().read8(0x9FFFFC), 0xA1);
    EXPECT_TRUE(sink.faults.empty());
}

TEST_F(BusTest, HighAddressBitsAreIgnored) {
    bus().write16(0x1000, 0xBEEF);
    EXPECT_EQ(bus().read16(0xFF001000), 0xBEEF);
    EXPECT_EQ(bus().read32(0x12000FFE) & 0xFFFF, 0xBEEF);
    bus().write8(0xAB001001, 0x42);
    EXPECT_EQ(bus().read8(0x1001), 0x42);
}

TEST_F(BusTest, FaultAddressesNameTheLastByte) {
    struct Case {
        const char* what;
        std::function<void(Bus&)> access;
        Fault expected;
    };
    const Case cases[] = {
        {"read8 A00000", [](Bus& b) { b.read8(0xA00000); }, {kBus, 0xA00000}},
        {"read16 A00000", [](Bus& b) { b.read16(0xA00000); }, {kBus, 0xA00001}},
        {"read32 BFFFFC", [](Bus& b) { b.read32(0xBFFFFC); }, {kBus, 0xBFFFFF}},
        {"read32 9FFFFE straddles", [](Bus& b) { b.read32(0x9FFFFE); }, {kBus, 0xA00001}},
        {"read16 odd", [](Bus& b) { b.read16(0x000001); }, {kAddress, 0x000001}},
        {"read32 odd", [](Bus& b) { b.read32(0x000003); }, {kAddress, 0x000003}},
        {"write16 odd", [](Bus& b) { b.write16(0x000101, 1); }, {kAddress, 0x000101}},
        {"write8 CG ROM", [](Bus& b) { b.write8(0xF00000, 1); }, {kBus, 0xF00000}},
        {"write8 IPL ROM", [](Bus& b) { b.write8(0xFF0000, 1); }, {kBus, 0xFF0000}},
        {"write32 E9E000", [](Bus& b) { b.write32(0xE9E000, 0x12345678); }, {kBus, 0xE9E003}},
        {"read8 EA2000", [](Bus& b) { b.read8(0xEA2000); }, {kBus, 0xEA2000}},
        {"read16 EC0000", [](Bus& b) { b.read16(0xEC0000); }, {kBus, 0xEC0001}},
        {"write8 ECE000", [](Bus& b) { b.write8(0xECE000, 0); }, {kBus, 0xECE000}},
        {"read8 EFFFFF", [](Bus& b) { b.read8(0xEFFFFF); }, {kBus, 0xEFFFFF}},
    };
    for (const Case& c : cases) {
        sink.faults.clear();
        c.access(bus());
        ASSERT_EQ(sink.faults.size(), 1u) << c.what;
        EXPECT_EQ(sink.faults[0], c.expected) << c.what;
    }
}

TEST_F(BusTest, OddAccessMovesNoByte) {
    bus().set_page(78, page_handler(spy));
    bus().read16(0xE9C001);
    bus().write32(0xE9C003, 0);
    EXPECT_TRUE(spy.log.empty());
    EXPECT_EQ(sink.faults.size(), 2u);
}

TEST_F(BusTest, ReadsContinueThroughAFaultWritesStopAtIt) {
    bus().set_page(78, page_handler(spy));
    spy.refuse = 0xE9C001;
    bus().read32(0xE9C000);
    std::vector<std::pair<char, uint32_t>> reads = {{'r', 0xE9C000}, {'r', 0xE9C001}, {'r', 0xE9C002}, {'r', 0xE9C003}};
    EXPECT_EQ(spy.log, reads);
    ASSERT_EQ(sink.faults.size(), 1u);
    EXPECT_EQ(sink.faults[0], (Fault{kBus, 0xE9C003}));

    spy.log.clear();
    sink.faults.clear();
    bus().write32(0xE9C000, 0x11223344);
    std::vector<std::pair<char, uint32_t>> writes = {{'w', 0xE9C000}, {'w', 0xE9C001}};
    EXPECT_EQ(spy.log, writes);
    ASSERT_EQ(sink.faults.size(), 1u);
    EXPECT_EQ(sink.faults[0], (Fault{kBus, 0xE9C003}));
}

TEST_F(BusTest, RomAndStubPages) {
    bus().cg_rom()[0] = 0x5A;
    EXPECT_EQ(bus().read8(0xF00000), 0x5A);
    bus().ipl_rom()[0x30001] = 0xAB;  // bus FF0000, swapped
    EXPECT_EQ(bus().read8(0xFF0000), 0xAB);
    EXPECT_EQ(bus().read16(0xEA0020), 0x00EA);
    EXPECT_EQ(bus().read16(0xEA0034), 0x4E75);
    EXPECT_EQ(bus().read32(0xEA0036), 0x23FC00EAu);
    EXPECT_EQ(bus().read16(0xEA004A), 0x70FF);
    EXPECT_EQ(bus().read8(0xEA002C), 'H');
    EXPECT_EQ(bus().read8(0xEA0049), 'X');
    bus().write16(0xEA0034, 0xFFFF);
    bus().write8(0xEA1FFF, 0x12);
    EXPECT_EQ(bus().read16(0xEA0034), 0x4E75);
    EXPECT_EQ(bus().read8(0xEA1FFF), 0);
    EXPECT_TRUE(sink.faults.empty());
}

TEST_F(BusTest, UnimplementedPagesReadZeroWithoutFault) {
    for (uint32_t a : {0xE86000u, 0xE87FFFu, 0xE8C000u, 0xE8DFFEu}) {
        bus().write8(a, 0x55);
        EXPECT_EQ(bus().read8(a), 0) << std::hex << a;
    }
    EXPECT_TRUE(sink.faults.empty());
}

TEST_F(BusTest, FetchRegions) {
    struct Case {
        uint32_t pc;
        bool executable;
        uint8_t status_after;  // when not executable
    };
    const Case cases[] = {
        {0x000000, true, 0},  {0xBFFFFE, true, 0},  {0xC00000, true, 0},  {0xC7FFFE, true, 0},
        {0xC80000, false, 3}, {0xE00000, true, 0},  {0xE88000, false, 3}, {0xE9FFFE, false, 3},
        {0xEA0034, true, 0},  {0xEA2000, false, 3}, {0xED0000, true, 0},  {0xED3FFE, true, 0},
        {0xED4000, false, 3}, {0xF00000, false, 0}, {0xFC0000, true, 0},  {0xFFFFFE, true, 0},
    };
    for (const Case& c : cases) {
        sink.faults.clear();
        bus().status = 0;
        FetchWindow w = bus().rebase_pc(c.pc);
        if (c.executable) {
            EXPECT_TRUE(sink.faults.empty()) << std::hex << c.pc;
            ASSERT_NE(w.base, nullptr) << std::hex << c.pc;
            EXPECT_LE(w.lo, c.pc);
            EXPECT_GT(w.hi, c.pc);
        } else {
            ASSERT_EQ(sink.faults.size(), 1u) << std::hex << c.pc;
            EXPECT_EQ(sink.faults[0], (Fault{kBus, c.pc}));
            EXPECT_EQ(bus().status, c.status_after) << std::hex << c.pc;
            EXPECT_EQ(w.base, nullptr);
        }
    }
    // The window maps bus addresses onto the store as a native word fetch expects.
    bus().write16(0x2000, 0x4E71);
    FetchWindow ram = bus().rebase_pc(0x2000);
    uint16_t word;
    std::memcpy(&word, ram.base + 0x2000, 2);
    EXPECT_EQ(word, 0x4E71);
    FetchWindow stub = bus().rebase_pc(0xEA0034);
    std::memcpy(&word, stub.base + 0xEA0034, 2);
    EXPECT_EQ(word, 0x4E75);
}

// Each executable region is one window from its first to its last byte, whichever
// address inside it the fetch starts from, and the words just outside it fault.
TEST_F(BusTest, FetchWindowsSpanTheirWholeRegion) {
    struct Region {
        uint32_t lo, hi;  // hi: one past the last byte
        const char* what;
    };
    const Region regions[] = {
        {0x000000, 0xC00000, "main memory"}, {0xC00000, 0xC80000, "graphic VRAM store"},
        {0xE00000, 0xE80000, "text VRAM"},   {0xEA0000, 0xEA2000, "expansion ROM"},
        {0xED0000, 0xED4000, "SRAM"},        {0xFC0000, 0x1000000, "IPL ROM"},
    };
    for (const Region& r : regions) {
        for (uint32_t pc : {r.lo, (r.lo + r.hi) / 2 & ~1u, r.hi - 2}) {
            sink.faults.clear();
            const FetchWindow w = bus().rebase_pc(pc);
            EXPECT_TRUE(sink.faults.empty()) << r.what << std::hex << " " << pc;
            EXPECT_NE(w.base, nullptr) << r.what << std::hex << " " << pc;
            EXPECT_EQ(w.lo, r.lo) << r.what << std::hex << " " << pc;
            EXPECT_EQ(w.hi, r.hi) << r.what << std::hex << " " << pc;
        }
    }
    // Around the regions: unmapped or not executable.
    for (uint32_t pc : {0xC80000u, 0xDFFFFEu, 0xE80000u, 0xE9FFFEu, 0xEA2000u, 0xECFFFEu, 0xED4000u, 0xEFFFFEu,
                        0xF00000u, 0xFBFFFEu}) {
        sink.faults.clear();
        const FetchWindow w = bus().rebase_pc(pc);
        EXPECT_EQ(sink.faults.size(), 1u) << std::hex << pc;
        EXPECT_EQ(w.base, nullptr) << std::hex << pc;
    }
}

TEST_F(BusTest, DmaSideReturnsItsStatusInsteadOfRaising) {
    bus().write16(0x100, 0xCAFE);
    struct Case {
        const char* what;
        char op;    // 'r' read, 'w' write
        int width;  // bytes
        uint32_t address;
        uint32_t value;  // read: expected; write: written
        uint8_t status;
    };
    const Case cases[] = {
        {"odd word read", 'r', 2, 0x000001, 0, kBusOddRead},
        {"odd long read", 'r', 4, 0x000101, 0, kBusOddRead},
        {"long read", 'r', 4, 0x100, 0xCAFE0000u, kBusOk},
        {"word read", 'r', 2, 0x100, 0xCAFE, kBusOk},
        {"byte read past the data range", 'r', 1, 0xA00000, 0, kBusReadFault},
        {"byte write", 'w', 1, 0x200, 0x77, kBusOk},
        {"odd word write", 'w', 2, 0x301, 1, kBusOddWrite},
        {"odd long write", 'w', 4, 0x301, 1, kBusOddWrite},
        {"word write to the CG ROM", 'w', 2, 0xF00000, 1, kBusWriteFault},
    };
    for (const Case& c : cases) {
        // Whatever the CPU side last recorded stays as it was.
        bus().status = kBusOddWrite;
        uint8_t status = 0xFF;
        if (c.op == 'r') {
            const DmaRead r = c.width == 1   ? bus().dma_read8(c.address)
                              : c.width == 2 ? bus().dma_read16(c.address)
                                             : bus().dma_read32(c.address);
            EXPECT_EQ(r.value, c.value) << c.what;
            status = r.status;
        } else {
            status = c.width == 1   ? bus().dma_write8(c.address, uint8_t(c.value))
                     : c.width == 2 ? bus().dma_write16(c.address, uint16_t(c.value))
                                    : bus().dma_write32(c.address, c.value);
        }
        EXPECT_EQ(status, c.status) << c.what;
        EXPECT_EQ(bus().status, kBusOddWrite) << c.what;
    }
    EXPECT_EQ(bus().read8(0x200), 0x77);
    EXPECT_EQ(bus().read32(0x300), 0u);  // odd writes store nothing
    EXPECT_TRUE(sink.faults.empty());    // never raised on the DMA side
}

TEST_F(BusTest, DmaWriteStopsAtTheFirstRefusedByte) {
    bus().set_page(78, page_handler(spy));
    spy.refuse = 0xE9C001;
    EXPECT_EQ(bus().dma_write32(0xE9C000, 0x01020304), kBusWriteFault);
    const std::vector<std::pair<char, uint32_t>> expected{{'w', 0xE9C000}, {'w', 0xE9C001}};
    EXPECT_EQ(spy.log, expected);
    spy.log.clear();
    // A read goes on to every byte and still reports the fault.
    EXPECT_EQ(bus().dma_read32(0xE9C000).status, kBusReadFault);
    EXPECT_EQ(spy.log.size(), 4u);
}

TEST_F(BusTest, CpuSideClearsStatusFirst) {
    bus().status = kBusOddWrite;
    bus().read8(0xE9C001);  // a device page: goes through the full rule
    EXPECT_EQ(bus().status, 0);
    EXPECT_TRUE(sink.faults.empty());
}

TEST_F(BusTest, GraphicVramIsReachedWithTheFullAddress) {
    // Whatever the colour layout makes of it, the bus hands graphic VRAM every byte
    // with its full address, and reads it back through the same handler.
    for (uint32_t a : {0xC00000u, 0xC7FFFEu, 0xD00000u, 0xDFFFFEu}) {
        bus().write16(a, 0xFFFF);
        EXPECT_EQ(bus().read8(a), m->gvram.read(a)) << std::hex << a;
        EXPECT_EQ(bus().read8(a + 1), m->gvram.read(a + 1)) << std::hex << a;
        EXPECT_NE(bus().read16(a), 0) << std::hex << a;
    }
    EXPECT_TRUE(sink.faults.empty());
}

// ---- bus timing ----

// The CPU cycles an access costs beyond its bus cycles' own, as the machine maps the areas.
int32_t cost_of(Machine& m, uint32_t address, int size, bool write) {
    m.cpu.ctx.cycles = 1000;
    Bus& bus = m.bus;
    switch (size) {
    case 1: write ? bus.write8(address, 0) : void(bus.read8(address)); break;
    case 2: write ? bus.write16(address, 0) : void(bus.read16(address)); break;
    default: write ? bus.write32(address, 0) : void(bus.read32(address)); break;
    }
    return 1000 - m.cpu.ctx.cycles;
}

TEST_F(BusTest, EachAreaChargesTheCpuItsWaitStates) {
    using namespace bus_timing;
    struct Case {
        const char* what;
        uint32_t address;
        int size;
        bool write;
        uint32_t clocks;
    };
    const Case cases[] = {
        {"main memory", 0x001000, 2, false, 0},
        {"main memory, long write", 0x001000, 4, true, 0},
        {"main memory, byte", 0x001001, 1, true, 0},
        {"graphic VRAM", 0xC00000, 2, false, kVramCpuWaits},
        {"graphic VRAM, long: two word cycles", 0xC00000, 4, true, 2 * kVramCpuWaits},
        {"text VRAM, byte", 0xE00001, 1, true, kVramCpuWaits},
        {"SRAM", 0xED0000, 2, false, kSlowMemoryWaits},
        {"CG ROM", 0xF00000, 1, false, kSlowMemoryWaits},
        {"IPL ROM, long", 0xFE0000, 4, false, 2 * kSlowMemoryWaits},
        {"expansion ROM stub", 0xEA0020, 2, false, kSlowMemoryWaits},
        {"DMAC register", 0xE84001, 1, false, kDmacRegisterWaits},
        {"MFP register", 0xE88001, 1, false, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(cost_of(*m, k.address, k.size, k.write), int32_t(k.clocks));
    }
    EXPECT_TRUE(sink.faults.empty());
    // A faulting access enters its exception without wait states.
    EXPECT_EQ(cost_of(*m, 0xA00000, 2, false), 0);
}

TEST_F(BusTest, TheDmacSeesVramWithoutWaitsAndSramWithOne) {
    using namespace bus_timing;
    EXPECT_EQ(bus().waits(0x001000).dma, 0u);
    EXPECT_EQ(bus().waits(0xC80000).dma, kVramDmaWaits * kWaitScale);
    EXPECT_EQ(bus().waits(0xE40000).dma, kVramDmaWaits * kWaitScale);
    EXPECT_EQ(bus().waits(0xED0100).dma, kSlowMemoryWaits * kWaitScale);
    EXPECT_EQ(bus().waits(0xFF0000).dma, kSlowMemoryWaits * kWaitScale);
    // The 24 address bits decide.
    EXPECT_EQ(bus().waits(0xFFED0100).cpu, kSlowMemoryWaits * kWaitScale);
}

// The sprite controller's timing in the two modes of the real machine's table:
// 512 dots at 15 kHz (a line of 625 clocks over 76 columns of 8 dots) and at 31 kHz
// (318 clocks over 92 columns).
struct SpriteMode {
    const char* name;
    uint32_t line_units, line_dots;
    double measured_on;  // the real machine's wait per access with the display on
};
// The real machine's MOVEM copies to and from sprite RAM and PCG took 12.3-12.9 more
// clocks per access than to main memory at 15 kHz, 5.6-6.6 at 31 kHz.
constexpr SpriteMode kSpriteModes[] = {{"15 kHz", 625, 608, 12.5}, {"31 kHz", 318, 736, 6.0}};

// The average wait in clocks of `n` CPU accesses to sprite RAM.
double sprite_wait(Machine& m, int n) {
    m.cpu.ctx.cycles = 100000;
    for (int i = 0; i < n; ++i) m.bus.write16(0xEB0000, 0);
    return double(100000 - m.cpu.ctx.cycles) / n;
}

TEST_F(BusTest, SpriteControllerWaitsFollowItsDisplayAndDotClock) {
    using namespace bus_timing;
    double off[2], on[2];
    for (int i = 0; i < 2; ++i) {
        const SpriteMode& mode = kSpriteModes[i];
        SCOPED_TRACE(mode.name);
        bus().set_sprite_timing(false, mode.line_units, mode.line_dots);
        off[i] = sprite_wait(*m, 1000);
        bus().set_sprite_timing(true, mode.line_units, mode.line_dots);
        on[i] = sprite_wait(*m, 1000);
        EXPECT_GT(on[i], off[i] + 1.0);
        // Within 10% of what the real machine measured.
        EXPECT_NEAR(on[i], mode.measured_on, 0.1 * mode.measured_on);
        // The DMAC's later DTACK sampling saves it the CPU's synchronising clock.
        const Waits w = bus().waits(0xEB8000);
        EXPECT_EQ(w.cpu - w.dma, kSpriteCpuSyncClocks * kWaitScale);
    }
    // What is counted in dots shrinks with the faster dot clock of 31 kHz; the CPU's
    // own clock of synchronisation stays.
    const double dot15 = 625.0 / 608, dot31 = 318.0 / 736;
    for (const double* w : {off, on})
        EXPECT_NEAR((w[0] - kSpriteCpuSyncClocks) / (w[1] - kSpriteCpuSyncClocks), dot15 / dot31, 0.03);
}

TEST_F(BusTest, FractionsOfAWaitStateAddUpOverAccesses) {
    // 31 kHz with the display on: a wait that is no whole number of clocks.
    bus().set_sprite_timing(true, 318, 736);
    const uint32_t w = bus().waits(0xEB0000).cpu;
    ASSERT_NE(w % bus_timing::kWaitScale, 0u);
    // However many accesses, they cost their waits' sum to within the fraction
    // carried in and the one carried out: less than a clock either way.
    for (int n : {1, 3, 10, 999}) {
        SCOPED_TRACE(n);
        m->cpu.ctx.cycles = 100000;
        for (int i = 0; i < n; ++i) bus().read16(0xEB0000);
        const double charged = double(100000 - m->cpu.ctx.cycles);
        EXPECT_NEAR(charged, double(n) * w / bus_timing::kWaitScale, 1.0);
    }
}

// Runs `seconds` of scanlines of `line` clocks as the scheduler opens them, the CPU
// spending each budget; returns the cycles the refreshes took.
uint64_t refresh_cycles(Machine& m, uint32_t line, double seconds) {
    uint64_t taken = 0;
    m.clock.set_now(0);
    for (double t = 0; t < seconds * Clock::kUnitsPerSecond; t += line) {
        m.cpu.ctx.cycles = int32_t(line);
        m.cpu.ctx.parked_cycles = 0;
        m.clock.begin_line(Clock::kUnitMhz);
        m.bus.begin_line(line);
        taken += uint64_t(int32_t(line) - m.cpu.ctx.cycles);
        m.cpu.ctx.cycles = 0;  // the CPU ran the rest
        m.clock.end_line();
    }
    return taken;
}

TEST_F(BusTest, MainMemoryRefreshTakesTheSameShareAtEitherLineRate) {
    const double share15 = double(refresh_cycles(*m, 625, 1.0)) / Clock::kUnitsPerSecond;
    const double share31 = double(refresh_cycles(*m, 318, 1.0)) / Clock::kUnitsPerSecond;
    EXPECT_NEAR(share15, share31, 1e-5);
    // The real machine's byte and MOVEM copies within main memory ran 3.2% and 3.6%
    // slower than their instructions' cycles say.
    EXPECT_NEAR(share15, 0.034, 0.005);
}

TEST_F(BusTest, BusTimeTakenFromTheCpuIsPaidWithinTheLineAndCarried) {
    CpuContext& cpu = m->cpu.ctx;
    m->clock.set_now(0);
    cpu.cycles = 100;
    cpu.parked_cycles = 0;
    m->clock.begin_line(Clock::kUnitMhz);
    bus().steal(30);
    EXPECT_EQ(cpu.cycles, 70);
    EXPECT_EQ(m->clock.now(), 30u);
    // Past the line's end: the run stops there and the rest is owed.
    bus().steal(200);
    EXPECT_EQ(cpu.cycles, -1);
    EXPECT_EQ(bus().stall_owed(), 129u);
    cpu.cycles = 0;
    cpu.parked_cycles = 0;
    m->clock.end_line();
    // Between lines the time is not the CPU's: all of it is owed.
    bus().steal(10);
    EXPECT_EQ(bus().stall_owed(), 139u);
    // The next line pays it first, as time the line runs.
    cpu.cycles = 1000;
    m->clock.begin_line(Clock::kUnitMhz);
    const uint64_t start = m->clock.now();
    bus().begin_line(1000);
    EXPECT_EQ(bus().stall_owed(), 0u);
    EXPECT_GE(m->clock.now() - start, 139u);
    // A line too short for what is owed pays what it holds.
    cpu.cycles = 0;
    m->clock.end_line();
    bus().steal(5000);
    cpu.cycles = 100;
    m->clock.begin_line(Clock::kUnitMhz);
    bus().begin_line(100);
    EXPECT_LT(cpu.cycles, 0);
    EXPECT_GT(bus().stall_owed(), 4800u);
}

}  // namespace
}  // namespace mivoda
