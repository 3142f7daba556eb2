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

}  // namespace
}  // namespace mivoda
