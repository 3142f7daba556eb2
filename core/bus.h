// The 24-bit bus: main memory, the ROM stores, the I/O page decode, and the CPU-side
// and DMA-side access operations. Word and long accesses to devices are split into
// byte accesses here, most significant byte first.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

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
        if (address < kMainRamData) return main_ram_[address ^ 1];
        return read8_slow(address);
    }
    uint16_t read16(uint32_t address) {
        address &= kAddressMask;
        if (address < kMainRamData && !(address & 1)) return load16(address);
        return read16_slow(address);
    }
    uint32_t read32(uint32_t address) {
        address &= kAddressMask;
        if (address <= kMainRamData - 4 && !(address & 1))
            return (uint32_t(load16(address)) << 16) | load16(address + 2);
        return read32_slow(address);
    }
    void write8(uint32_t address, uint8_t value) {
        address &= kAddressMask;
        if (address < kMainRamData) {
            main_ram_[address ^ 1] = value;
            return;
        }
        write8_slow(address, value);
    }
    void write16(uint32_t address, uint16_t value) {
        address &= kAddressMask;
        if (address < kMainRamData && !(address & 1)) {
            store16(address, value);
            return;
        }
        write16_slow(address, value);
    }
    void write32(uint32_t address, uint32_t value) {
        address &= kAddressMask;
        if (address <= kMainRamData - 4 && !(address & 1)) {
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
    }

private:
    uint16_t load16(uint32_t offset) const {
        uint16_t v;
        std::memcpy(&v, main_ram_.get() + offset, 2);
        return v;
    }
    void store16(uint32_t offset, uint16_t v) { std::memcpy(main_ram_.get() + offset, &v, 2); }

    uint8_t read8_slow(uint32_t address);
    uint16_t read16_slow(uint32_t address);
    uint32_t read32_slow(uint32_t address);
    void write8_slow(uint32_t address, uint8_t value);
    void write16_slow(uint32_t address, uint16_t value);
    void write32_slow(uint32_t address, uint32_t value);
    void write_bytes(uint32_t address, uint32_t value, int count);
    uint32_t dma_read_bytes(uint32_t address, int count, uint8_t& result);
    uint8_t dma_write_bytes(uint32_t address, uint32_t value, int count);

    PageHandler graphic_vram_;
    FetchStore graphic_vram_store_;
    FetchStore text_vram_store_;
    FetchStore sram_store_;
    CpuFaultSink* fault_sink_ = nullptr;
    std::unique_ptr<uint8_t[]> main_ram_;
    std::unique_ptr<uint8_t[]> ipl_rom_;
    std::unique_ptr<uint8_t[]> cg_rom_;
    std::array<uint8_t, kExpansionRomSize> expansion_rom_{};
    std::array<PageHandler, kPages> pages_{};
};

}  // namespace mivoda
