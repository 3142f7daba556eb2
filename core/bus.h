// The 24-bit bus: main memory, the ROM stores, the I/O page decode, and the CPU-side
// and DMA-side access operations. Word and long accesses to devices are split into
// byte accesses here, most significant byte first.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

namespace mivoda {

class Machine;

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
enum : uint8_t {
    kBusOk = 0,
    kBusReadFault = 1,
    kBusWriteFault = 2,
    kBusOddRead = 3,   // DMA odd word/long read; also a fetch from an unmapped address
    kBusOddWrite = 4,  // DMA odd word/long write
};

class Bus {
public:
    static constexpr uint32_t kMainRamSize = 0xC00000;
    static constexpr uint32_t kMainRamData = 0xA00000;  // data accesses end here
    static constexpr uint32_t kIplRomSize = 0x40000;
    static constexpr uint32_t kCgRomSize = 0xC0000;
    static constexpr uint32_t kExpansionRomSize = 0x2000;

    explicit Bus(Machine& machine);

    // At start-up: allocates MainRam (zero-filled), IplRom and CgRom.
    // Returns false when any allocation fails; nothing stays allocated then.
    bool allocate_stores();
    void free_stores();
    bool stores_allocated() const { return main_ram_ != nullptr; }

    // Builds ExpansionRomStub (every full reset).
    void build_expansion_rom_stub();
    // Wires the I/O page tables to the machine's devices.
    void build_page_tables();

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
        address &= 0xFFFFFF;
        if (address < kMainRamData) return main_ram_[address ^ 1];
        return read8_slow(address);
    }
    uint16_t read16(uint32_t address) {
        address &= 0xFFFFFF;
        if (address < kMainRamData && !(address & 1)) return load16(address);
        return read16_slow(address);
    }
    uint32_t read32(uint32_t address) {
        address &= 0xFFFFFF;
        if (address <= kMainRamData - 4 && !(address & 1))
            return (uint32_t(load16(address)) << 16) | load16(address + 2);
        return read32_slow(address);
    }
    void write8(uint32_t address, uint8_t value) {
        address &= 0xFFFFFF;
        if (address < kMainRamData) {
            main_ram_[address ^ 1] = value;
            return;
        }
        write8_slow(address, value);
    }
    void write16(uint32_t address, uint16_t value) {
        address &= 0xFFFFFF;
        if (address < kMainRamData && !(address & 1)) {
            store16(address, value);
            return;
        }
        write16_slow(address, value);
    }
    void write32(uint32_t address, uint32_t value) {
        address &= 0xFFFFFF;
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

    // ---- DMA side: never raise, only record in `status` ----
    uint8_t dma_read8(uint32_t address);
    uint16_t dma_read16(uint32_t address);
    uint32_t dma_read32(uint32_t address);
    void dma_write8(uint32_t address, uint8_t value);
    void dma_write16(uint32_t address, uint16_t value);
    void dma_write32(uint32_t address, uint32_t value);

    // The plain byte access through the page tables, for the CPU and DMA paths.
    uint8_t access_read(uint32_t address);
    void access_write(uint32_t address, uint8_t value);

    const std::array<PageHandler, 256>& page_table() const { return pages_; }
    void set_page(int page, PageHandler handler) { pages_[page] = handler; }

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

    Machine& machine_;
    CpuFaultSink* fault_sink_ = nullptr;
    std::unique_ptr<uint8_t[]> main_ram_;
    std::unique_ptr<uint8_t[]> ipl_rom_;
    std::unique_ptr<uint8_t[]> cg_rom_;
    std::array<uint8_t, kExpansionRomSize> expansion_rom_{};
    std::array<PageHandler, 256> pages_{};
};

}  // namespace mivoda
