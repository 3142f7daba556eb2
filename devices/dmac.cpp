#include "devices/dmac.h"

#include "core/bus.h"
#include "core/clock.h"
#include "core/diagnostics.h"
#include "core/irq.h"

namespace mivoda {

namespace {

// Deep enough for a transfer into a device that pulls a step of its own, shallow
// enough that transfers into the DMAC's own control registers cannot recurse
// without end.
constexpr int kMaxDepth = 4;

// A whole-block iteration (REQG 01) stops here even if the guest keeps rewriting
// MTC through the transfer itself.
constexpr int kMaxBlockUnits = 0x10000;

// Bursts one catch-up runs at most: more than the scanlines between two catch-ups
// hold, a bound for a clock that jumped.
constexpr int kMaxBurstsPerCatchUp = 0x1000;

constexpr uint8_t kCsrBusy = 0xF8;  // COC, BLC, bit 5, ERR, ACT: status not cleared

// Address step for a count field of SCR: 01 up, 10 down, otherwise none.
uint32_t count_step(unsigned field, uint32_t size) {
    switch (field & 3) {
    case 1: return size;
    case 2: return uint32_t(0) - size;
    default: return 0;
    }
}

// Multi-byte registers are big-endian: index 0 is the most significant byte.
template <class T>
uint8_t get_byte(T reg, unsigned index) {
    return uint8_t(reg >> (8 * (sizeof(T) - 1 - index)));
}

template <class T>
void set_byte(T& reg, unsigned index, uint8_t value) {
    const unsigned shift = 8 * (sizeof(T) - 1 - index);
    reg = T((uint32_t(reg) & ~(uint32_t(0xFF) << shift)) | (uint32_t(value) << shift));
}

DmaRead bus_read(Bus& bus, uint32_t address, uint32_t width) {
    switch (width) {
    case 1: return bus.dma_read8(address);
    case 2: return bus.dma_read16(address);
    default: return bus.dma_read32(address);
    }
}

uint8_t bus_write(Bus& bus, uint32_t address, uint32_t value, uint32_t width) {
    switch (width) {
    case 1: return bus.dma_write8(address, uint8_t(value));
    case 2: return bus.dma_write16(address, uint16_t(value));
    default: return bus.dma_write32(address, value);
    }
}

}  // namespace

void Dmac::reset() {
    irq_channel = 0;
    GCR = 0;
    for (DmacChannel& ch : channel) {
        ch.CSR = 0;
        ch.CCR = 0;
    }
    mode_reported_.fill(false);
    next_request_ = kNever;
}

// ---- registers ----

uint8_t Dmac::read(uint32_t address) {
    register_access();
    if (address & 0x1F00) return 0;  // E84100-E85FFF
    const int c = int(address >> 6) & 3;
    const unsigned off = address & 0x3F;
    DmacChannel& ch = channel[size_t(c)];
    switch (off) {
    case 0x00:
        if (c == kChannelGeneral) {
            ch.CSR = uint8_t((ch.CSR & ~kCsrPCS) | pcs_toggle_);
            pcs_toggle_ ^= 1;
        }
        return ch.CSR;
    case 0x01: return ch.CER;
    case 0x04: return ch.DCR;
    case 0x05: return ch.OCR;
    case 0x06: return ch.SCR;
    case 0x07: return ch.CCR;
    // clang-format off
    case 0x0A: case 0x0B: return get_byte(ch.MTC, off - 0x0A);
    case 0x0C: case 0x0D: case 0x0E: case 0x0F: return get_byte(ch.MAR, off - 0x0C);
    case 0x14: case 0x15: case 0x16: case 0x17: return get_byte(ch.DAR, off - 0x14);
    case 0x1A: case 0x1B: return get_byte(ch.BTC, off - 0x1A);
    case 0x1C: case 0x1D: case 0x1E: case 0x1F: return get_byte(ch.BAR, off - 0x1C);
    // clang-format on
    case 0x25: return ch.NIV;
    case 0x27: return ch.EIV;
    case 0x29: return ch.MFC;
    case 0x2D: return ch.CPR;
    case 0x31: return ch.DFC;
    case 0x39: return ch.BFC;
    case 0x3F: return c == kChannelAdpcm ? GCR : 0xFF;
    default: return 0xFF;
    }
}

void Dmac::write(uint32_t address, uint8_t value) {
    register_access();
    if (address & 0x1F00) return;
    const int c = int(address >> 6) & 3;
    const unsigned off = address & 0x3F;
    DmacChannel& ch = channel[size_t(c)];
    switch (off) {
    case 0x00: ch.CSR = uint8_t(ch.CSR & (~value | (kCsrACT | kCsrPCS))); break;
    case 0x01: ch.CER = uint8_t(ch.CER & ~value); break;
    case 0x04: ch.DCR = value; break;
    case 0x05: ch.OCR = value; break;
    case 0x06: ch.SCR = value; break;
    // Starting runs transfers; their faults are their own (the DMA side of the bus
    // never touches the CPU's status), so the CPU's access to CCR stays clean.
    case 0x07: write_ccr(c, value); break;
    // clang-format off
    case 0x0A: case 0x0B: set_byte(ch.MTC, off - 0x0A, value); break;
    case 0x0C: case 0x0D: case 0x0E: case 0x0F: set_byte(ch.MAR, off - 0x0C, value); break;
    case 0x14: case 0x15: case 0x16: case 0x17: set_byte(ch.DAR, off - 0x14, value); break;
    case 0x1A: case 0x1B: set_byte(ch.BTC, off - 0x1A, value); break;
    case 0x1C: case 0x1D: case 0x1E: case 0x1F: set_byte(ch.BAR, off - 0x1C, value); break;
    // clang-format on
    case 0x25: ch.NIV = value; break;
    case 0x27: ch.EIV = value; break;
    case 0x29: ch.MFC = value; break;
    case 0x2D: ch.CPR = value; break;
    case 0x31: ch.DFC = value; break;
    case 0x39: ch.BFC = value; break;
    case 0x3F:
        if (c == kChannelAdpcm) GCR = value;
        break;
    default: break;
    }
}

void Dmac::write_ccr(int c, uint8_t value) {
    DmacChannel& ch = channel[size_t(c)];
    // STR stays set once set; SAB acts but is never stored.
    const uint8_t now = uint8_t((value | (ch.CCR & (kCcrSTR | kCcrSAB))) & ~kCcrSAB);
    ch.CCR = now;
    if ((value & kCcrSAB) && (now & kCcrSTR)) {
        error_ending(c, kCerSoftwareAbort);
    } else if (value & kCcrHLT) {
        ch.CSR &= uint8_t(~kCsrACT);
    } else if (value & kCcrSTR) {
        start(c);
    } else if ((value & kCcrCNT) && ch.MTC == 0) {
        continue_block(c);
    }
}

void Dmac::start(int c) {
    DmacChannel& ch = channel[size_t(c)];
    if (ch.CSR & kCsrBusy) {
        error_ending(c, kCerTiming);
        return;
    }
    ch.CSR |= kCsrACT;
    if (c <= kChannelSasi) mode_reported_[size_t(c)] = false;
    if (ch.OCR & kOcrChain) {
        const uint32_t table = ch.BAR;
        ch.MAR = bus_.dma_read32(table).value & 0xFFFFFF;
        ch.MTC = uint16_t(bus_.dma_read16(table + 4).value);
        if (ch.OCR & kOcrLinked) {
            ch.BAR = bus_.dma_read32(table + 6).value;
        } else {
            ch.BAR = table + 6;
            if (ch.BTC == 0) {
                ch.CSR = uint8_t((ch.CSR & ~kCsrACT) | kCsrCOC);
                if (ch.CCR & kCcrINT) interrupt(c);
            }
        }
    }
    ch.CER = 0;
    if (c == kChannelAdpcm)
        adpcm_step();
    else if (c == kChannelGeneral && timed())
        request_now();
    else
        step(1);
}

void Dmac::continue_block(int c) {
    DmacChannel& ch = channel[size_t(c)];
    if (!(ch.CCR & kCcrSTR)) {
        error_ending(c, kCerTiming);
        return;
    }
    if (ch.OCR & kOcrChain) {
        error_ending(c, kCerConfiguration);
        return;
    }
    ch.MAR = ch.BAR;
    ch.MTC = ch.BTC;
    ch.CSR |= kCsrACT;
    ch.BAR = 0;
    ch.BTC = 0;
    ch.CER = 0;
    if (c <= kChannelSasi) mode_reported_[size_t(c)] = false;
    if (ch.MAR == 0) {
        ch.CSR |= kCsrBLC;
        if (ch.CCR & kCcrINT) interrupt(c);
    }
    if (c == kChannelAdpcm) {
        adpcm_step();
    } else if (c == kChannelGeneral && timed()) {
        request_now();
    } else {
        step(1);
        mercury_step(2);
    }
}

void Dmac::error_ending(int c, uint8_t code) {
    DmacChannel& ch = channel[size_t(c)];
    ch.CSR = uint8_t((ch.CSR & ~kCsrACT) | kCsrERR);
    ch.CER = code;
    ch.CCR &= uint8_t(~kCcrSTR);
    if (ch.CCR & kCcrINT) interrupt(c);
}

void Dmac::complete(int c) {
    DmacChannel& ch = channel[size_t(c)];
    ch.CSR = uint8_t((ch.CSR & ~kCsrACT) | kCsrCOC);
    // Channel 0 tells the floppy controller instead of interrupting: its own
    // result-phase interrupt follows.
    if (c == kChannelFdc)
        fdc_terminal_count_line();
    else if (ch.CCR & kCcrINT)
        interrupt(c);
}

void Dmac::load_entry(DmacChannel& ch) {
    const uint32_t table = ch.BAR;
    ch.MAR = bus_.dma_read32(table).value;
    ch.MTC = uint16_t(bus_.dma_read16(table + 4).value);
    if (ch.OCR & kOcrLinked)
        ch.BAR = bus_.dma_read32(table + 6).value;
    else
        ch.BAR = table + 6;
}

void Dmac::interrupt(int c) {
    irq_channel = uint8_t(c);
    irq_.raise(kIrqLevel, ack_routine());
}

int Dmac::irq_ack(int level) {
    irq_.clear(level);
    if (level != kIrqLevel) return -1;
    const DmacChannel& ch = channel[irq_channel & 3];
    return (ch.CSR & kCsrERR) ? ch.EIV : ch.NIV;
}

// ---- transfers ----

Dmac::Unit Dmac::unit(int c) {
    DmacChannel& ch = channel[size_t(c)];
    if (!(ch.CSR & kCsrACT) || (ch.CSR & kCsrCOC) || ch.MTC == 0) return Unit::None;
    if (c == kChannelFdc && !fdc_request_line()) return Unit::None;
    if (c == kChannelSasi && !sasi_request_line()) return Unit::None;
    const uint8_t status = move(c);
    if (c == kChannelAdpcm && status != kBusOk) {
        error_ending(kChannelAdpcm, kCerDeviceBusError);
        return Unit::BlockEnd;
    }
    if (--ch.MTC != 0) return Unit::Moved;
    end_block(c);
    return Unit::BlockEnd;
}

uint8_t Dmac::move(int c) {
    DmacChannel& ch = channel[size_t(c)];
    const unsigned mode = transfer_mode(ch);
    // Channels 0, 1 and 3 are wired to byte-wide ports and run only the byte modes.
    if (c != kChannelGeneral && mode != 0 && mode != 3) {
        if (c <= kChannelSasi && !mode_reported_[size_t(c)]) {
            mode_reported_[size_t(c)] = true;
            diagnostics_.report(c == kChannelFdc ? kMsgUnknownFdc : kMsgUnknownHdd);
        }
        return kBusOk;
    }
    // Bytes per access, accesses per unit, and the device address step per access
    // (an 8-bit port sits on every other address).
    uint32_t width = 1, count = 1, dar_size = 2;
    switch (mode) {
    case 0:
    case 3: break;
    case 1: count = 2; break;
    case 2: count = 4; break;
    case 4: dar_size = 1; break;
    // clang-format off
    case 5: width = 2; dar_size = 2; break;
    case 6: width = 4; dar_size = 4; break;
    // clang-format on
    default: return kBusOk;  // 7: nothing
    }
    // Once an access of the unit fails, its later writes are not attempted.
    uint8_t status = kBusOk;
    const unsigned mem_count = (ch.SCR >> kScrMacShift) & kScrCount;
    const unsigned dev_count = ch.SCR & kScrCount;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t mar_step = count_step(mem_count, width);
        const uint32_t dar_step = count_step(dev_count, dar_size);
        if (ch.OCR & kOcrDIR) {
            const DmaRead r = bus_read(bus_, ch.DAR, width);
            if (r.status != kBusOk) status = r.status;
            ch.DAR += dar_step;
            if (status == kBusOk) status = bus_write(bus_, ch.MAR, r.value, width);
            ch.MAR += mar_step;
        } else {
            const DmaRead r = bus_read(bus_, ch.MAR, width);
            if (r.status != kBusOk) status = r.status;
            ch.MAR += mar_step;
            if (status == kBusOk) status = bus_write(bus_, ch.DAR, r.value, width);
            ch.DAR += dar_step;
        }
    }
    return status;
}

void Dmac::end_block(int c) {
    DmacChannel& ch = channel[size_t(c)];
    if (c == kChannelSasi) {
        complete(kChannelSasi);
        return;
    }
    if (ch.OCR & kOcrChain) {
        if (ch.OCR & kOcrLinked) {
            if (ch.BAR == 0) {
                complete(c);
                return;
            }
        } else if (--ch.BTC == 0) {
            if (c == kChannelAdpcm) ch.CCR &= uint8_t(~kCcrSTR);
            complete(c);
            return;
        }
        load_entry(ch);
        return;
    }
    if (c >= kChannelGeneral && (ch.CCR & kCcrCNT)) {
        ch.CSR |= kCsrBLC;
        if (ch.CCR & kCcrINT) interrupt(c);
        if (ch.BAR != 0 && ch.BTC != 0) {
            ch.MAR = ch.BAR;
            ch.MTC = ch.BTC;
            ch.CSR |= kCsrACT;
            ch.BAR = 0;
            ch.BTC = 0;
        } else if (c == kChannelGeneral) {
            complete(kChannelGeneral);
        }
        // Channel 3 stays active with MTC 0 until the guest continues it.
        return;
    }
    complete(c);
}

bool Dmac::enter() {
    if (depth_ >= kMaxDepth) return false;
    ++depth_;
    return true;
}

void Dmac::leave() { --depth_; }

void Dmac::step(int32_t units) { step_units(units, true); }

void Dmac::step_units(int32_t units, bool timed_too) {
    // Called every scanline: with no channel of 0-2 active nothing can move.
    if (!((channel[kChannelFdc].CSR | channel[kChannelSasi].CSR | channel[kChannelGeneral].CSR) & kCsrACT)) return;
    if (units <= 0 || !enter()) return;
    for (int32_t i = 0; i < units; ++i) {
        const bool moved0 = unit(kChannelFdc) != Unit::None;
        const bool moved1 = unit(kChannelSasi) != Unit::None;
        // A unit that did nothing changed nothing, so the rest would not either.
        if (!moved0 && !moved1) break;
    }
    if (!mercury_port() && (timed_too || !timed())) step_channel2(units);
    leave();
}

// ---- channel 2 on the clock ----

bool Dmac::timed() const {
    const uint8_t reqg = channel[kChannelGeneral].OCR & kOcrREQG;
    return (reqg == 0 || reqg == kReqgAuto) && !mercury_port();
}

uint32_t Dmac::operand_clocks(int c) const {
    const DmacChannel& ch = channel[size_t(c)];
    const unsigned mode = transfer_mode(ch);
    // Bus cycles on each side: a word or long of an 8-bit port is two or four byte
    // cycles, a long of a 16-bit port two word cycles.
    uint32_t cycles = 1;
    switch (mode) {
    case 1: cycles = 2; break;
    case 2: cycles = 4; break;
    case 6: cycles = 2; break;
    case 7: cycles = 0; break;
    default: break;
    }
    const uint32_t source = (ch.OCR & kOcrDIR) ? ch.DAR : ch.MAR;
    const uint32_t destination = (ch.OCR & kOcrDIR) ? ch.MAR : ch.DAR;
    constexpr uint32_t kScale = bus_timing::kWaitScale;
    const uint32_t read = bus_timing::kBusCycleClocks * kScale + bus_.waits(source).dma;
    const uint32_t write = bus_timing::kBusCycleClocks * kScale + bus_.waits(destination).dma;
    return (cycles * (read + write) + kScale / 2) / kScale + kOperandClocks;
}

void Dmac::request_now() {
    next_request_ = clock_.now();
    catch_up();
}

void Dmac::register_access() {
    catch_up();
    // The microcode serves the access instead of counting towards the next burst.
    const DmacChannel& ch = channel[kChannelGeneral];
    if (depth_ == 0 && timed() && (ch.OCR & kOcrREQG) != kReqgAuto && (ch.CSR & kCsrACT) &&
        next_request_ > clock_.now())
        next_request_ += kRegisterAccessClocks;
}

void Dmac::run_due() {
    // Inside a transfer (one into the DMAC's own registers) the run in progress goes on.
    if (depth_ != 0) return;
    for (int n = 0; n < kMaxBurstsPerCatchUp; ++n) {
        const DmacChannel& ch = channel[kChannelGeneral];
        if (!timed() || !(ch.CSR & kCsrACT) || (ch.CSR & kCsrCOC) || next_request_ > clock_.now()) return;
        if (!burst()) return;
    }
}

bool Dmac::burst() {
    DmacChannel& ch = channel[kChannelGeneral];
    const bool maximum = (ch.OCR & kOcrREQG) == kReqgAuto;
    const uint32_t limit = burst_time(GCR);
    uint32_t used = 0, moved = 0, in_block = 0;
    if (!enter()) return false;
    for (;;) {
        const uint32_t clocks = operand_clocks(kChannelGeneral);
        const Unit u = unit(kChannelGeneral);
        if (u == Unit::None) break;
        used += clocks;
        ++moved;
        in_block = u == Unit::BlockEnd ? 0 : in_block + 1;
        if (!timed() || !(ch.CSR & kCsrACT) || (ch.CSR & kCsrCOC)) break;
        if (!maximum) {
            // Limited rate: another operand only if it ends within the burst time.
            if (used + operand_clocks(kChannelGeneral) > limit) break;
        } else if ((u == Unit::BlockEnd && moved >= kMaxRunOperands) || in_block >= kMaxRunOperands) {
            break;
        }
    }
    leave();
    if (moved == 0) {
        // Nothing to move until the guest gives the channel more.
        next_request_ = clock_.now() + 1;
        return false;
    }
    // The CPU loses the bus from the grant to the release.
    const uint32_t held = kGrantClocks + used + kReleaseClocks;
    const uint64_t start = next_request_;
    bus_.steal(held);
    next_request_ = start + held + (maximum ? 0 : kTurnaroundClocks + sample_interval(GCR));
    return true;
}

void Dmac::step_channel2(int32_t units) {
    for (int32_t i = 0; i < units; ++i) {
        const bool whole_block = (channel[kChannelGeneral].OCR & kOcrREQG) == kReqgAuto;
        Unit u = unit(kChannelGeneral);
        if (u == Unit::None) break;
        for (int k = 1; whole_block && u == Unit::Moved && k < kMaxBlockUnits; ++k) u = unit(kChannelGeneral);
    }
}

void Dmac::mercury_transfer(int32_t units) {
    if (!enter()) return;
    for (int32_t i = 0; i < units; ++i) {
        if ((channel[kChannelGeneral].CCR & kCcrHLT) || unit(kChannelGeneral) == Unit::None) break;
    }
    leave();
}

void Dmac::adpcm_step() {
    if (!enter()) return;
    if (!(channel[kChannelAdpcm].CCR & kCcrHLT)) unit(kChannelAdpcm);
    leave();
}

}  // namespace mivoda
