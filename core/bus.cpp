/*
 * Routes byte accesses by address: below A00000 to the main memory store, C00000-DFFFFF to one
 * graphic VRAM handler, from E00000 to the handler of the 8 KB page. Failure shows only in the
 * shared `status`, so an operation clears it, moves its bytes through access_read or access_write,
 * then tests it. The CPU side passes a failure to the fault sink and charges wait states on
 * success; the DMA side restores the old status and returns the outcome. The stores must be
 * allocated, and a fault sink set, before the CPU runs.
 */
#include "core/bus.h"

#include <algorithm>

#include "core/scsi_rom_stub.h"

namespace mivoda {

namespace {

// The ROM stores are their windows' size and aligned to it, so a window offset is
// the address's low bits.
static_assert(io_map::kIplRom.last - io_map::kIplRom.first + 1 == Bus::kIplRomSize);
static_assert((io_map::kIplRom.first & (Bus::kIplRomSize - 1)) == 0);
static_assert(io_map::kExpansionRom.last - io_map::kExpansionRom.first + 1 == Bus::kExpansionRomSize);
static_assert((io_map::kExpansionRom.first & (Bus::kExpansionRomSize - 1)) == 0);
// The CG ROM's 768 KB start on a 1 MB boundary: its offset is the low 20 bits.
constexpr uint32_t kCgRomOffsetMask = 0xFFFFF;
static_assert((io_map::kCgRom.first & kCgRomOffsetMask) == 0);
static_assert(io_map::kCgRom.last - io_map::kCgRom.first + 1 == Bus::kCgRomSize);

// The expansion board's SCSI ROM stub: its bytes begin at EA0020, under its name.
constexpr uint32_t kStubOffset = 0x20;
constexpr auto kExpansionStub = scsi_rom_stub(io_map::kExpansionRom.first + kStubOffset, "SCSIEX");
static_assert(kStubOffset + kExpansionStub.size() <= Bus::kExpansionRomSize);

// Pages with a fixed behaviour of their own; `device` is the Bus.
uint8_t zero_read(void*, uint32_t) { return 0; }
void ignore_write(void*, uint32_t, uint8_t) {}

// The returned 0 is only a filler: the fault is known by `status` alone, which nothing here
// clears, so one failing byte marks a whole word or long access.
uint8_t fault_read(void* bus, uint32_t) {
    static_cast<Bus*>(bus)->status = kBusReadFault;
    return 0;
}
void fault_write(void* bus, uint32_t, uint8_t) { static_cast<Bus*>(bus)->status = kBusWriteFault; }

uint8_t expansion_rom_read(void* bus, uint32_t address) {
    // The store holds each byte pair swapped, hence the ^ 1: EA0020 reads index 21 hex, where
    // build_expansion_rom_stub put the stub's first byte.
    return static_cast<Bus*>(bus)->expansion_rom_stub()[(address ^ 1) & (Bus::kExpansionRomSize - 1)];
}
uint8_t cg_rom_read(void* bus, uint32_t address) {
    // No ^ 1 here, as this store is in bus order: F00000-FBFFFF index 0-BFFFF directly.
    return static_cast<Bus*>(bus)->cg_rom()[address & kCgRomOffsetMask];
}
uint8_t ipl_rom_read(void* bus, uint32_t address) {
    return static_cast<Bus*>(bus)->ipl_rom()[(address & (Bus::kIplRomSize - 1)) ^ 1];
}

}  // namespace

// The fill must come first, since the map calls then replace single pages of it. The handlers keep
// `this` as their device, so a Bus has to stay at the address where it was constructed.
Bus::Bus() {
    pages_.fill(fault_page());
    graphic_vram_ = fault_page();
    map(io_map::kAreaSet, open_page());  // not implemented
    map(io_map::kPrinter, open_page());
    map(io_map::kExpansionRom, expansion_rom_page());
    map(io_map::kCgRom, cg_rom_page());
    map(io_map::kIplRom, ipl_rom_page());
}

PageHandler Bus::fault_page() { return PageHandler{fault_read, fault_write, this}; }
PageHandler Bus::open_page() { return PageHandler{zero_read, ignore_write, this}; }
// A write to the expansion ROM is silently dropped, while one to the CG ROM or IPL ROM below is a
// write fault.
PageHandler Bus::expansion_rom_page() { return PageHandler{expansion_rom_read, ignore_write, this}; }
PageHandler Bus::cg_rom_page() { return PageHandler{cg_rom_read, fault_write, this}; }
PageHandler Bus::ipl_rom_page() { return PageHandler{ipl_rom_read, fault_write, this}; }

void Bus::map(IoRange range, PageHandler handler) {
    // Both ends must lie in the I/O space, and a range touching part of a page takes the whole
    // page. EB0000-EBFFFF, for instance, covers pages 88 to 95.
    for (int page = page_of(range.first); page <= page_of(range.last); ++page) pages_[size_t(page)] = handler;
}

bool Bus::allocate_stores() {
    ipl_rom_ = zeroed_store(kIplRomSize);
    main_ram_ = zeroed_store(kMainRamSize);
    cg_rom_ = zeroed_store(kCgRomSize);
    // All or nothing: stores_allocated looks only at main_ram_, so a partial success has to be
    // released or it would pass for a complete one.
    if (!ipl_rom_ || !main_ram_ || !cg_rom_) {
        free_stores();
        return false;
    }
    return true;
}

void Bus::free_stores() {
    ipl_rom_.reset();
    main_ram_.reset();
    cg_rom_.reset();
}

void Bus::build_expansion_rom_stub() {
    // The store is byte-pair swapped, the stub in bus order.
    expansion_rom_.fill(0);
    for (uint32_t i = 0; i < kExpansionStub.size(); ++i) expansion_rom_[(kStubOffset + i) ^ 1] = kExpansionStub[i];
}

uint8_t Bus::access_read(uint32_t address) {
    // Masked again because callers add byte offsets to an already masked address: a long at FFFFFE
    // runs on to 000000 and 000001.
    address &= kAddressMask;
    if (address < kMainRamData) return main_ram_[address ^ 1];
    // A00000-BFFFFF faults for data, although rebase_pc lets code be fetched there.
    if (address < kGvramBase) {
        status = kBusReadFault;
        return 0;
    }
    if (address < kIoBase) return graphic_vram_.read(graphic_vram_.device, address);
    // The mask turns the shifted address into a page number: E82000 >> 13 is 741 hex, and its low
    // eight bits give page 41 hex, the same as page_of.
    const PageHandler& page = pages_[(address >> kPageShift) & (kPages - 1)];
    return page.read(page.device, address);
}

void Bus::access_write(uint32_t address, uint8_t value) {
    address &= kAddressMask;
    if (address < kMainRamData) {
        main_ram_[address ^ 1] = value;
        return;
    }
    if (address < kGvramBase) {
        status = kBusWriteFault;
        return;
    }
    if (address < kIoBase) {
        graphic_vram_.write(graphic_vram_.device, address, value);
        return;
    }
    const PageHandler& page = pages_[(address >> kPageShift) & (kPages - 1)];
    page.write(page.device, address, value);
}

// ---- Bus timing ----

void Bus::set_waits(IoRange range, bus_timing::Waits w) {
    // Waits sit in a table of their own beside the handlers, so mapping a page to another handler
    // leaves its waits as they were.
    for (int page = page_of(range.first); page <= page_of(range.last); ++page) page_waits_[size_t(page)] = w;
}

void Bus::steal(uint32_t units) {
    if (cpu_ == nullptr || units == 0) return;
    uint64_t cycles = clock_->cpu_cycles(units);
    if (clock_->in_line()) {
        // Up to the end of the line, and one past it so that the run ends there.
        const int64_t room = std::max<int64_t>(0, int64_t(cpu_->cycles) + cpu_->parked_cycles) + 1;
        // With 100 cycles left and none parked, room is 101: a theft of 150 takes 101 now, leaving
        // the CPU at -1, and 49 go to stall_owed_. A CPU already past its budget still pays one
        // cycle here.
        const int32_t now = int32_t(std::min<uint64_t>(cycles, uint64_t(room)));
        cpu_->cycles -= now;
        cycles -= uint64_t(now);
    }
    // The cap keeps the debt within the limit that serialize gives for this field.
    stall_owed_ = std::min(stall_owed_ + cycles, kMaxStallOwed);
}

void Bus::pay_stall() {
    // The caller must have checked cpu_, and begin_line takes the refresh cycles off first, so the
    // room is what they leave. A debt of 49 against 30 remaining cycles pays 31 and carries 18 to
    // the next line.
    const int64_t room = std::max<int64_t>(0, int64_t(cpu_->cycles) + cpu_->parked_cycles) + 1;
    const int32_t now = int32_t(std::min<uint64_t>(stall_owed_, uint64_t(room)));
    cpu_->cycles -= now;
    stall_owed_ -= uint64_t(now);
}

// ---- CPU side, away from main memory ----

uint8_t Bus::read8_slow(uint32_t address) {
    // observed_read clears observer_ before it calls back into this function, so the second entry
    // falls through to the normal path instead of recursing.
    if (observer_ != nullptr) [[unlikely]]
        return uint8_t(observed_read<1>(address));
    status = kBusOk;
    uint8_t v = access_read(address);
    // bus_error may not return, so nothing after it can be relied on; a faulting access is charged
    // no wait states.
    if (status == kBusReadFault) {
        fault_sink_->bus_error(address);
        return 0;
    }
    charge_waits(address);
    return v;
}

uint16_t Bus::read16_slow(uint32_t address) {
    if (observer_ != nullptr) [[unlikely]]
        return uint16_t(observed_read<2>(address));
    // Odd addresses are refused before `status` is reset or a handler runs, so an address error
    // has no side effects on devices. Odd words in main memory arrive here too, as the inline path
    // declines them.
    if (address & 1) {
        fault_sink_->address_error(address);
        return 0;
    }
    status = kBusOk;
    // Both bytes are read even after a fault; the fault names the last byte.
    uint16_t v = uint16_t(access_read(address) << 8);
    v |= access_read(address + 1);
    if (status == kBusReadFault) {
        fault_sink_->bus_error((address + 1) & kAddressMask);
        return 0;
    }
    charge_waits(address);
    return v;
}

uint32_t Bus::read32_slow(uint32_t address) {
    if (observer_ != nullptr) [[unlikely]]
        return observed_read<4>(address);
    if (address & 1) {
        fault_sink_->address_error(address);
        return 0;
    }
    status = kBusOk;
    uint32_t v = 0;
    for (uint32_t i = 0; i < 4; ++i) v = (v << 8) | access_read(address + i);
    if (status == kBusReadFault) {
        // A long at 9FFFFE gets two bytes from main memory, then faults at A00000; the address
        // reported is A00001, its last byte.
        fault_sink_->bus_error((address + 3) & kAddressMask);
        return 0;
    }
    charge_waits(address, 2);  // two word cycles
    return v;
}

void Bus::write_bytes(uint32_t address, uint32_t value, int count) {
    // Most significant byte first; once a byte fails the rest are not attempted.
    for (int i = 0; i < count && status == kBusOk; ++i)
        access_write(address + uint32_t(i), uint8_t(value >> (8 * (count - 1 - i))));
}

void Bus::write8_slow(uint32_t address, uint8_t value) {
    if (observer_ != nullptr) [[unlikely]]
        return observed_write<1>(address, value);
    status = kBusOk;
    access_write(address, value);
    if (status == kBusWriteFault) {
        fault_sink_->bus_error(address);
        return;
    }
    charge_waits(address);
}

void Bus::write16_slow(uint32_t address, uint16_t value) {
    if (observer_ != nullptr) [[unlikely]]
        return observed_write<2>(address, value);
    if (address & 1) {
        fault_sink_->address_error(address);
        return;
    }
    status = kBusOk;
    write_bytes(address, value, 2);
    if (status == kBusWriteFault) {
        // The last byte's address is reported even when the first byte was the one that failed.
        fault_sink_->bus_error((address + 1) & kAddressMask);
        return;
    }
    charge_waits(address);
}

void Bus::write32_slow(uint32_t address, uint32_t value) {
    if (observer_ != nullptr) [[unlikely]]
        return observed_write<4>(address, value);
    if (address & 1) {
        fault_sink_->address_error(address);
        return;
    }
    status = kBusOk;
    write_bytes(address, value, 4);
    if (status == kBusWriteFault) {
        fault_sink_->bus_error((address + 3) & kAddressMask);
        return;
    }
    charge_waits(address, 2);
}

// ---- Instruction fetch ----

FetchWindow Bus::rebase_pc(uint32_t pc) {
    pc &= kAddressMask;
    // Subtracting lo lets the fetcher index by bus address: for the IPL ROM, base[FC0000] is the
    // store's first byte. The windows handed out keep the byte pairs swapped, and they point into
    // the stores, so freeing a store invalidates them.
    auto window = [](const uint8_t* store, uint32_t lo, uint32_t hi) { return FetchWindow{store - lo, lo, hi}; };
    // A window over the whole of an I/O range: hi is one past its last address.
    auto range_window = [&](const uint8_t* store, IoRange range) { return window(store, range.first, range.last + 1); };
    auto inside = [pc](IoRange range) { return pc >= range.first && pc <= range.last; };
    // The window spans the full 12 MB, beyond the A00000 limit of data accesses.
    if (pc < kMainRamSize) return window(main_ram_.get(), 0, kMainRamSize);
    if (pc < kIoBase) {
        // Only what the graphic VRAM store holds can be executed.
        if (graphic_vram_store_.store && pc < kGvramBase + graphic_vram_store_.size)
            return window(graphic_vram_store_.store, kGvramBase, kGvramBase + graphic_vram_store_.size);
    } else if (pc < io_map::kCgRom.first) {
        if (text_vram_store_.store && pc >= io_map::kTvram.first && pc < io_map::kTvram.first + text_vram_store_.size)
            return window(text_vram_store_.store, io_map::kTvram.first, io_map::kTvram.first + text_vram_store_.size);
        if (inside(io_map::kExpansionRom)) return range_window(expansion_rom_.data(), io_map::kExpansionRom);
        if (sram_store_.store && pc >= io_map::kSram.first && pc < io_map::kSram.first + sram_store_.size)
            return window(sram_store_.store, io_map::kSram.first, io_map::kSram.first + sram_store_.size);
    } else {
        if (inside(io_map::kIplRom)) return range_window(ipl_rom_.get(), io_map::kIplRom);
        // The CG ROM is never executed; this case leaves BusStatus alone.
        fault_sink_->bus_error(pc);
        return FetchWindow{};
    }
    // Set before the sink is called, because bus_error may abandon the instruction and never come
    // back.
    status = kBusOddRead;
    fault_sink_->bus_error(pc);
    return FetchWindow{};
}

// ---- DMA side ----

uint32_t Bus::dma_read_bytes(uint32_t address, int count, uint8_t& result) {
    // Handlers report through the same `status` the CPU side uses, so it is borrowed and put back.
    // No waits are charged and no observer is told on this path.
    const uint8_t saved = status;
    status = kBusOk;
    uint32_t v = 0;
    for (int i = 0; i < count; ++i) v = (v << 8) | access_read(address + uint32_t(i));
    result = status;
    status = saved;
    return v;
}

uint8_t Bus::dma_write_bytes(uint32_t address, uint32_t value, int count) {
    const uint8_t saved = status;
    status = kBusOk;
    write_bytes(address, value, count);
    const uint8_t result = status;
    status = saved;
    return result;
}

DmaRead Bus::dma_read8(uint32_t address) {
    DmaRead r;
    r.value = dma_read_bytes(address, 1, r.status);
    return r;
}

DmaRead Bus::dma_read16(uint32_t address) {
    // The refusal is only returned: no handler runs, `status` is untouched and the fault sink is
    // not called.
    if (address & 1) return DmaRead{0, kBusOddRead};
    DmaRead r;
    r.value = dma_read_bytes(address, 2, r.status);
    return r;
}

DmaRead Bus::dma_read32(uint32_t address) {
    if (address & 1) return DmaRead{0, kBusOddRead};
    DmaRead r;
    r.value = dma_read_bytes(address, 4, r.status);
    return r;
}

uint8_t Bus::dma_write8(uint32_t address, uint8_t value) { return dma_write_bytes(address, value, 1); }

uint8_t Bus::dma_write16(uint32_t address, uint16_t value) {
    if (address & 1) return kBusOddWrite;
    return dma_write_bytes(address, value, 2);
}

uint8_t Bus::dma_write32(uint32_t address, uint32_t value) {
    if (address & 1) return kBusOddWrite;
    return dma_write_bytes(address, value, 4);
}

// ---- Observed CPU accesses ----

void Bus::observe(BusObserver* observer, uint32_t ram_from) {
    observer_ = observer;
    // Whole accesses below the first observed address stay inline; an access that
    // reaches into it does not.
    const uint32_t end = observer ? (ram_from < kMainRamData ? ram_from : kMainRamData) & ~3u : kMainRamData;
    // Rounding down to a multiple of 4 can widen the observed area by up to three bytes: a
    // ram_from of 1003 hex gives 1000.
    ram_fast_end_ = end;
    // With an end of 1000 hex this is FFD: a long at FFC ends at FFF and stays inline, one at FFE
    // reaches 1001 and does not. An end of 0 would wrap below zero, hence the test.
    ram_fast_end32_ = end >= 3 ? end - 3 : 0;
}

namespace {
// The observer is set aside while the access runs its usual course, and is back
// however the access ends (a fault abandons the instruction by an exception).
struct ObserverAside {
    // Do not call observe while one of these is in scope, since the destructor writes the old
    // pointer back over any change.
    explicit ObserverAside(BusObserver*& slot) : slot_(slot), observer(slot) { slot = nullptr; }
    ~ObserverAside() { slot_ = observer; }
    BusObserver*& slot_;
    BusObserver* const observer;
};
}  // namespace

// S is the access size in bytes. Main memory is served here directly because only the observer
// kept it off the inline path; going through the slow path would reset `status` and make observing
// visible to the machine. A long at 9FFFFE fails the range test and faults in read32_slow as it
// would unobserved.
template <int S>
uint32_t Bus::observed_read(uint32_t address) {
    ObserverAside aside(observer_);
    uint32_t v;
    // Main memory as the inline path reads it (BusStatus untouched), the rest as usual.
    if (S == 1 && address < kMainRamData)
        v = main_ram_[address ^ 1];
    else if (S == 2 && address < kMainRamData && !(address & 1))
        v = load16(address);
    else if (S == 4 && address <= kMainRamData - 4 && !(address & 1))
        v = (uint32_t(load16(address)) << 16) | load16(address + 2);
    else if constexpr (S == 1)
        v = read8_slow(address);
    else if constexpr (S == 2)
        v = read16_slow(address);
    else
        v = read32_slow(address);
    // Reached only if the access returns: a sink that throws skips the report, and the aside's
    // destructor still restores the observer.
    aside.observer->cpu_access(address, S, false, v);
    return v;
}

template <int S>
void Bus::observed_write(uint32_t address, uint32_t value) {
    ObserverAside aside(observer_);
    if (S == 1 && address < kMainRamData) {
        main_ram_[address ^ 1] = uint8_t(value);
    } else if (S == 2 && address < kMainRamData && !(address & 1)) {
        store16(address, uint16_t(value));
    } else if (S == 4 && address <= kMainRamData - 4 && !(address & 1)) {
        store16(address, uint16_t(value >> 16));
        store16(address + 2, uint16_t(value));
    } else if constexpr (S == 1) {
        write8_slow(address, uint8_t(value));
    } else if constexpr (S == 2) {
        write16_slow(address, uint16_t(value));
    } else {
        write32_slow(address, value);
    }
    // Reported after the store, so an observer that looks at main memory finds the new value
    // there.
    aside.observer->cpu_access(address, S, true, value);
}

}  // namespace mivoda
