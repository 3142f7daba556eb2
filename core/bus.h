// The 24-bit bus: main memory, the ROM stores, the I/O page decode, and the CPU-side
// and DMA-side access operations. Word and long accesses to devices are split into
// byte accesses here, most significant byte first.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/clock.h"
#include "core/cpu_context.h"
#include "core/serializer.h"

namespace mivoda {

// Where the bus sends the CPU's faults. During a CPU run the entries do not return:
// they enter the exception and abandon the instruction. Outside a run (a RAM dump,
// the SRAM check) and in test doubles they return, and then the faulting read
// yields 0 and the faulting write is dropped.
class CpuFaultSink {
public:
    virtual void bus_error(uint32_t address) = 0;
    virtual void address_error(uint32_t address) = 0;

protected:
    ~CpuFaultSink() = default;
};

// A debugger's view of the CPU's data accesses (see Bus::observe). It is told of
// each access once it is done, with its address, size in bytes, direction and value;
// an access that faults is not reported.
class BusObserver {
public:
    virtual void cpu_access(uint32_t address, uint8_t size, bool write, uint32_t value) = 0;

protected:
    ~BusObserver() = default;
};

// Instruction fetch window: the store byte of bus address A (lo <= A < hi) is base[A].
// An empty window (base == nullptr) follows a fetch fault that returned.
struct FetchWindow {
    const uint8_t* base = nullptr;
    uint32_t lo = 0;
    uint32_t hi = 0;
};

// A byte handler for one 8 KB page of E00000-FFFFFF.
struct PageHandler {
    uint8_t (*read)(void* device, uint32_t address) = nullptr;
    void (*write)(void* device, uint32_t address, uint8_t value) = nullptr;
    void* device = nullptr;

    bool operator==(const PageHandler&) const = default;
};

// Any device with byte `read` and `write` members serves as a page handler.
template <class Device>
PageHandler page_handler(Device& device) {
    return PageHandler{
        [](void* d, uint32_t a) -> uint8_t { return static_cast<Device*>(d)->read(a); },
        [](void* d, uint32_t a, uint8_t v) { static_cast<Device*>(d)->write(a, v); },
        &device,
    };
}

// BusStatus values.
enum BusStatus : uint8_t {
    kBusOk = 0,
    kBusReadFault = 1,
    kBusWriteFault = 2,
    kBusOddRead = 3,   // DMA odd word/long read; also a fetch from an unmapped address
    kBusOddWrite = 4,  // DMA odd word/long write
};

// A DMA-side read: the value and the access's BusStatus.
struct DmaRead {
    uint32_t value = 0;
    uint8_t status = kBusOk;
};

// An inclusive range of bus addresses in the I/O space E00000-FFFFFF.
struct IoRange {
    uint32_t first;
    uint32_t last;
};

// The I/O space by device, in 8 KB pages. Anything not listed is a bus error.
namespace io_map {
inline constexpr IoRange kTvram{0xE00000, 0xE7FFFF};
inline constexpr IoRange kCrtc{0xE80000, 0xE81FFF};
inline constexpr IoRange kPalette{0xE82000, 0xE83FFF};
inline constexpr IoRange kDmac{0xE84000, 0xE85FFF};
inline constexpr IoRange kAreaSet{0xE86000, 0xE87FFF};
inline constexpr IoRange kMfp{0xE88000, 0xE89FFF};
inline constexpr IoRange kRtc{0xE8A000, 0xE8BFFF};
inline constexpr IoRange kPrinter{0xE8C000, 0xE8DFFF};
inline constexpr IoRange kSysPort{0xE8E000, 0xE8FFFF};
inline constexpr IoRange kOpm{0xE90000, 0xE91FFF};
inline constexpr IoRange kAdpcm{0xE92000, 0xE93FFF};
inline constexpr IoRange kFdc{0xE94000, 0xE95FFF};
inline constexpr IoRange kSasi{0xE96000, 0xE97FFF};
inline constexpr IoRange kScc{0xE98000, 0xE99FFF};
inline constexpr IoRange kPpi{0xE9A000, 0xE9BFFF};
inline constexpr IoRange kIoc{0xE9C000, 0xE9DFFF};
inline constexpr IoRange kWinDrv{0xE9E000, 0xE9FFFF};
inline constexpr IoRange kExpansionRom{0xEA0000, 0xEA1FFF};
inline constexpr IoRange kMidi{0xEAE000, 0xEAFFFF};
inline constexpr IoRange kSprite{0xEB0000, 0xEBFFFF};
inline constexpr IoRange kMercury{0xECC000, 0xECDFFF};
inline constexpr IoRange kSram{0xED0000, 0xEDFFFF};
inline constexpr IoRange kCgRom{0xF00000, 0xFBFFFF};
inline constexpr IoRange kIplRom{0xFC0000, 0xFFFFFF};
}  // namespace io_map

// How long the machine's memories and chips keep a bus cycle waiting. A 68000 bus
// cycle is four clocks; a slower area holds DTACK back and adds wait states. The CPU
// pays them in its own cycles at the bus (the flat test memory of the CPU tests has
// none); the DMAC adds them to its own cycles.
namespace bus_timing {
// Wait states are kept in 1/kWaitScale of a clock: the sprite controller's depend on
// its dot clock, and the fractions add up from access to access.
inline constexpr uint32_t kWaitScale = 256;
inline constexpr uint32_t kBusCycleClocks = 4;
// Text and graphic VRAM answer one clock after main memory: the 68000 sees a wait
// state. The HD63450 samples DTACK half a clock later than the 68000, so VRAM's
// answer is in time for it.
inline constexpr uint32_t kVramCpuWaits = 1;
inline constexpr uint32_t kVramDmaWaits = 0;
// SRAM and the ROMs answer later still: one wait state for either master.
inline constexpr uint32_t kSlowMemoryWaits = 1;
// The DMAC's registers: the chip's microcode serves a register access between its
// own channel work before it gives DTACK.
inline constexpr uint32_t kDmacRegisterWaits = 11;
// The sprite controller's RAMs (sprite attributes, BG and PCG) are the controller's:
// an access from the bus is synchronised to its dot clock (a dot) and takes one of
// its memory cycles (two dots); DTACK then comes back through the 68000's clock (one
// clock; the DMAC's later DTACK sampling absorbs it). While the controller fetches
// for the display it leaves the bus one memory slot in every 16 dots (one sprite
// pattern row's fetch), so an access first waits half that on average.
inline constexpr uint32_t kSpriteSyncDots = 1;
inline constexpr uint32_t kSpriteMemoryDots = 2;
inline constexpr uint32_t kSpriteSlotDots = 16;
inline constexpr uint32_t kSpriteCpuSyncClocks = 1;
// Main memory is dynamic RAM: every 15.6 us (a row of 256 in 4 ms) a refresh takes it
// for one memory cycle, and the access waiting behind it is synchronised again, five
// clocks in all, whoever wanted the bus.
inline constexpr uint32_t kRefreshInterval = 156;  // 100 ns units
inline constexpr uint32_t kRefreshClocks = 5;

// Wait states of one area, for the CPU and for the DMAC, in 1/kWaitScale clock.
struct Waits {
    uint32_t cpu = 0;
    uint32_t dma = 0;
    bool operator==(const Waits&) const = default;
};
constexpr Waits whole(uint32_t cpu, uint32_t dma) { return Waits{cpu * kWaitScale, dma * kWaitScale}; }

// The sprite controller's wait states for a dot of `dot_units_q8` (in 1/256 of a
// 100 ns clock), with its display on or off.
constexpr Waits sprite_waits(bool display_on, uint32_t dot_units_q8) {
    uint32_t dots2 = 2 * (kSpriteSyncDots + kSpriteMemoryDots);  // in half dots
    if (display_on) dots2 += kSpriteSlotDots;                    // half the slot period, on average
    const uint32_t dma = dots2 * dot_units_q8 / 2;
    return Waits{dma + kSpriteCpuSyncClocks * kWaitScale, dma};
}
}  // namespace bus_timing

class Bus {
public:
    // The bus carries 24 address bits; higher bits are ignored.
    static constexpr uint32_t kAddressMask = 0xFFFFFF;
    static constexpr uint32_t kMainRamSize = 0xC00000;
    static constexpr uint32_t kMainRamData = 0xA00000;  // data accesses end here
    // Graphic VRAM, C00000-DFFFFF, decoded by the graphic VRAM itself.
    static constexpr uint32_t kGvramBase = 0xC00000;
    static constexpr uint32_t kGvramBytes = 0x200000;
    static constexpr uint32_t kIplRomSize = 0x40000;
    static constexpr uint32_t kCgRomSize = 0xC0000;
    static constexpr uint32_t kExpansionRomSize = 0x2000;
    // The I/O space: 256 pages of 8 KB from E00000, each served by one handler.
    static constexpr uint32_t kIoBase = 0xE00000;
    static constexpr uint32_t kPageBytes = 0x2000;
    // An address's offset within its page: what a device's page handler decodes.
    static constexpr uint32_t kPageMask = kPageBytes - 1;
    static constexpr uint32_t kPageShift = 13;
    static constexpr int kPages = 256;
    static constexpr int page_of(uint32_t address) { return int(((address & kAddressMask) - kIoBase) >> kPageShift); }
    static_assert(kPageBytes == 1u << kPageShift);
    // Main memory, graphic VRAM and the I/O space follow one another.
    static_assert(kMainRamSize == kGvramBase && kGvramBase + kGvramBytes == kIoBase);
    // The I/O space ends the address space, so the page number of an I/O address
    // is also its page bits alone.
    static_assert(kIoBase + kPages * kPageBytes == kAddressMask + 1);

    // Every I/O page starts as a bus error; the bus maps its own ROM pages and the
    // open pages, the machine the devices, the graphic VRAM's handler and the
    // stores that can be executed in place.
    Bus();

    // The handler of every access to C00000-DFFFFF (a bus error until set).
    void map_graphic_vram(PageHandler handler) { graphic_vram_ = handler; }

    // Device stores the CPU may run code from in place. Each is read as
    // store[offset ^ 1] (byte pairs swapped); `size` bytes of it from its first
    // address can be executed. A store not given is never executed in place.
    struct FetchStore {
        const uint8_t* store = nullptr;
        uint32_t size = 0;
    };
    void map_fetch_stores(FetchStore graphic_vram, FetchStore text_vram, FetchStore sram) {
        graphic_vram_store_ = graphic_vram;
        text_vram_store_ = text_vram;
        sram_store_ = sram;
    }

    // At start-up: allocates the main RAM (zero-filled), IPL ROM and CG ROM stores.
    // Returns false when any allocation fails; nothing stays allocated then.
    bool allocate_stores();
    void free_stores();
    bool stores_allocated() const { return main_ram_ != nullptr; }

    // Builds the expansion ROM stub (every full reset).
    void build_expansion_rom_stub();
    // Hands every page of `range` to `handler`.
    void map(IoRange range, PageHandler handler);

    void set_fault_sink(CpuFaultSink* sink) { fault_sink_ = sink; }

    // Shows every CPU-side access outside main memory, and those within it from
    // `ram_from` on, to `observer`; none: nothing is shown and main memory takes its
    // fast path whole again. Only the observed accesses leave the fast path.
    void observe(BusObserver* observer, uint32_t ram_from = kMainRamData);

    // Stores, byte-pair swapped except CgRom.
    uint8_t* main_ram() { return main_ram_.get(); }
    uint8_t* ipl_rom() { return ipl_rom_.get(); }
    uint8_t* cg_rom() { return cg_rom_.get(); }
    uint8_t* expansion_rom_stub() { return expansion_rom_.data(); }

    // BusStatus: CPU-side operations reset it; DMA-side operations only record.
    uint8_t status = kBusOk;

    // ---- CPU side ----
    uint8_t read8(uint32_t address) {
        address &= kAddressMask;
        if (address < ram_fast_end_) return main_ram_[address ^ 1];
        return read8_slow(address);
    }
    uint16_t read16(uint32_t address) {
        address &= kAddressMask;
        if (address < ram_fast_end_ && !(address & 1)) return load16(address);
        return read16_slow(address);
    }
    uint32_t read32(uint32_t address) {
        address &= kAddressMask;
        if (address < ram_fast_end32_ && !(address & 1)) return (uint32_t(load16(address)) << 16) | load16(address + 2);
        return read32_slow(address);
    }
    void write8(uint32_t address, uint8_t value) {
        address &= kAddressMask;
        if (address < ram_fast_end_) {
            main_ram_[address ^ 1] = value;
            return;
        }
        write8_slow(address, value);
    }
    void write16(uint32_t address, uint16_t value) {
        address &= kAddressMask;
        if (address < ram_fast_end_ && !(address & 1)) {
            store16(address, value);
            return;
        }
        write16_slow(address, value);
    }
    void write32(uint32_t address, uint32_t value) {
        address &= kAddressMask;
        if (address < ram_fast_end32_ && !(address & 1)) {
            store16(address, uint16_t(value >> 16));
            store16(address + 2, uint16_t(value));
            return;
        }
        write32_slow(address, value);
    }

    // Fetch region for pc (the CPU calls this on a change of flow into another
    // 64 KB bank and when it runs off the current window). A fetch fault sets
    // status 3 (not for F00000-FBFFFF) and enters the bus error with pc.
    FetchWindow rebase_pc(uint32_t pc);

    // ---- DMA side: never raise and leave `status` as it was; each returns the
    // access's own BusStatus. An odd word or long access does nothing. A word or
    // long read reads every byte even after a fault; a write stops at the first
    // byte that fails.
    DmaRead dma_read8(uint32_t address);
    DmaRead dma_read16(uint32_t address);
    DmaRead dma_read32(uint32_t address);
    uint8_t dma_write8(uint32_t address, uint8_t value);
    uint8_t dma_write16(uint32_t address, uint16_t value);
    uint8_t dma_write32(uint32_t address, uint32_t value);

    // The plain byte access through the page tables, for the CPU and DMA paths.
    uint8_t access_read(uint32_t address);
    void access_write(uint32_t address, uint8_t value);

    // ---- Bus timing (see bus_timing) ----
    // Wait states of every I/O page of `range`, and of the graphic VRAM.
    void set_waits(IoRange range, bus_timing::Waits waits);
    void set_graphic_vram_waits(bus_timing::Waits waits) { gvram_waits_ = waits; }
    // The sprite controller's pages as its display and dot clock stand: a scanline
    // of `line_units` (100 ns) holds `line_dots` dots. A change sets them again.
    void set_sprite_timing(bool display_on, uint32_t line_units, uint32_t line_dots) {
        if (display_on == sprite_timing_.display_on && line_units == sprite_timing_.line_units &&
            line_dots == sprite_timing_.line_dots)
            return;
        sprite_timing_ = {display_on, line_units, line_dots};
        const uint32_t dot_q8 = line_dots ? line_units * bus_timing::kWaitScale / line_dots : 0;
        set_waits(io_map::kSprite, bus_timing::sprite_waits(display_on, dot_q8));
    }
    // The wait states of an access at `address`; main memory has none.
    bus_timing::Waits waits(uint32_t address) const {
        address &= kAddressMask;
        if (address < kGvramBase) return {};
        if (address < kIoBase) return gvram_waits_;
        return page_waits_[(address >> kPageShift) & (kPages - 1)];
    }
    // The CPU that pays for its accesses' wait states and loses the bus time others
    // take, and the clock that says whether it is running a scanline. Without one
    // (a bus on its own) accesses take no time.
    void attach_cpu(CpuContext& cpu, const Clock& clock) {
        cpu_ = &cpu;
        clock_ = &clock;
    }
    // Another master (the DMAC) holds the bus for `units` (100 ns): the CPU loses that
    // time. During a scanline's run it pays at once, up to the end of the line; the
    // rest, and what is taken between lines, it pays at the start of the next lines.
    void steal(uint32_t units);
    // A scanline of `units` (100 ns) begins, its budget given to the CPU: the main
    // memory's refreshes in the line and the bus time carried from before are taken
    // from it, as time the line runs.
    void begin_line(uint32_t units) {
        if (cpu_ == nullptr) return;
        // The refreshes due in the line, counted on the clock, so that none is lost or
        // counted twice from line to line.
        const uint64_t start = clock_->line_start();
        const uint32_t refreshes =
            uint32_t((start + units) / bus_timing::kRefreshInterval - start / bus_timing::kRefreshInterval);
        cpu_->cycles -= int32_t(clock_->cpu_cycles(refreshes * bus_timing::kRefreshClocks));
        if (stall_owed_ != 0) pay_stall();
    }
    // CPU cycles still owed to the bus from before.
    uint64_t stall_owed() const { return stall_owed_; }
    // More than the DMAC can take in any one transfer's worth of runs: a bound for states.
    static constexpr uint64_t kMaxStallOwed = uint64_t(1) << 32;

    const std::array<PageHandler, kPages>& page_table() const { return pages_; }
    void set_page(int page, PageHandler handler) { pages_[page] = handler; }

    // The handlers of the pages the bus serves itself, for comparison with the map.
    PageHandler fault_page();
    PageHandler open_page();  // reads 0, ignores writes
    PageHandler expansion_rom_page();
    PageHandler cg_rom_page();
    PageHandler ipl_rom_page();

    // Save state: main memory and the status byte. The ROMs are the program
    // directory's, the expansion ROM stub is rebuilt at every reset, and the page
    // table is the machine's wiring. The stores must be allocated.
    template <class S>
    void serialize(S& s) {
        s.io_bytes(main_ram_.get(), kMainRamSize);
        s.io(status, uint8_t(kBusOddWrite));
        s.io(stall_owed_, kMaxStallOwed, Since{7}, uint64_t{0});
        s.io(wait_fraction_, bus_timing::kWaitScale - 1, Since{7}, 0u);
    }

private:
    uint16_t load16(uint32_t offset) const {
        uint16_t v;
        std::memcpy(&v, main_ram_.get() + offset, 2);
        return v;
    }
    void store16(uint32_t offset, uint16_t v) { std::memcpy(main_ram_.get() + offset, &v, 2); }

    // The CPU pays what it owes the bus, up to the end of its line.
    void pay_stall();
    // The CPU's wait states for `cycles` bus cycles at `address`, the fractions carried.
    void charge_waits(uint32_t address, uint32_t cycles = 1) {
        const uint32_t w = waits(address).cpu;
        if (w == 0 || cpu_ == nullptr) return;
        wait_fraction_ += w * cycles;
        cpu_->cycles -= int32_t(wait_fraction_ / bus_timing::kWaitScale);
        wait_fraction_ %= bus_timing::kWaitScale;
    }

    uint8_t read8_slow(uint32_t address);
    uint16_t read16_slow(uint32_t address);
    uint32_t read32_slow(uint32_t address);
    void write8_slow(uint32_t address, uint8_t value);
    void write16_slow(uint32_t address, uint16_t value);
    void write32_slow(uint32_t address, uint32_t value);
    void write_bytes(uint32_t address, uint32_t value, int count);
    uint32_t dma_read_bytes(uint32_t address, int count, uint8_t& result);
    uint8_t dma_write_bytes(uint32_t address, uint32_t value, int count);
    // The observed accesses: the access as the unobserved bus makes it, then the report.
    template <int S>
    uint32_t observed_read(uint32_t address);
    template <int S>
    void observed_write(uint32_t address, uint32_t value);

    // Main memory below these takes the inline path (a byte or word access starting
    // below ram_fast_end_, a long one below ram_fast_end32_); beyond them it goes
    // to the observer. Without one they are the end of main memory's data.
    uint32_t ram_fast_end_ = kMainRamData;
    uint32_t ram_fast_end32_ = kMainRamData - 3;
    BusObserver* observer_ = nullptr;
    PageHandler graphic_vram_;
    FetchStore graphic_vram_store_;
    FetchStore text_vram_store_;
    FetchStore sram_store_;
    CpuFaultSink* fault_sink_ = nullptr;
    CpuContext* cpu_ = nullptr;
    const Clock* clock_ = nullptr;
    std::array<bus_timing::Waits, kPages> page_waits_{};
    bus_timing::Waits gvram_waits_{};
    uint32_t wait_fraction_ = 0;  // of a clock, in 1/kWaitScale
    struct SpriteTiming {
        bool display_on = false;
        uint32_t line_units = 0, line_dots = 0;
    } sprite_timing_;
    uint64_t stall_owed_ = 0;  // CPU cycles the bus has taken and the CPU not yet paid
    // The large stores come zeroed from calloc: the host maps them as zero pages and
    // gives each page its memory only when the machine first touches it, instead of
    // every byte being written at start-up.
    struct FreeStore {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    using Store = std::unique_ptr<uint8_t[], FreeStore>;
    static Store zeroed_store(size_t bytes) { return Store(static_cast<uint8_t*>(std::calloc(bytes, 1))); }
    Store main_ram_;
    Store ipl_rom_;
    Store cg_rom_;
    std::array<uint8_t, kExpansionRomSize> expansion_rom_{};
    std::array<PageHandler, kPages> pages_{};
};

}  // namespace mivoda
