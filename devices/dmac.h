// HD63450 DMA controller (E84000): four channels tied to fixed devices (0 floppy
// controller, 1 SASI, 2 general use and the Mercury unit, 3 ADPCM), moving data
// through the DMA-side bus operations in steps paced by the scheduler or pulled by
// the sound devices, and interrupting on level 3.
#pragma once

#include <array>
#include <cstdint>

#include "core/language.h"
#include "core/line.h"
#include "core/cpu_context.h"
#include "core/serializer.h"

namespace mivoda {

class Bus;
class Clock;
class Diagnostics;
class Irq;

// One channel's registers, as the data sheet names them. All 32 bits of the address
// registers are kept; the bus ignores the top byte.
struct DmacChannel {
    uint8_t CSR = 0;   // channel status
    uint8_t CER = 0;   // error code
    uint8_t DCR = 0;   // device control
    uint8_t OCR = 0;   // operation control
    uint8_t SCR = 0;   // sequence control (address count directions)
    uint8_t CCR = 0;   // channel control
    uint16_t MTC = 0;  // memory transfer counter
    uint32_t MAR = 0;  // memory address
    uint32_t DAR = 0;  // device address
    uint16_t BTC = 0;  // base transfer counter
    uint32_t BAR = 0;  // base address
    uint8_t NIV = 0;   // normal interrupt vector
    uint8_t EIV = 0;   // error interrupt vector
    uint8_t MFC = 0;   // function codes and priority: stored only
    uint8_t CPR = 0;
    uint8_t DFC = 0;
    uint8_t BFC = 0;

    bool operator==(const DmacChannel&) const = default;

    template <class S>
    void serialize(S& s) {
        s.io(CSR);
        s.io(CER);
        s.io(DCR);
        s.io(OCR);
        s.io(SCR);
        s.io(CCR);
        s.io(MTC);
        s.io(MAR);
        s.io(DAR);
        s.io(BTC);
        s.io(BAR);
        s.io(NIV);
        s.io(EIV);
        s.io(MFC);
        s.io(CPR);
        s.io(DFC);
        s.io(BFC);
    }
};

class Dmac {
public:
    // CSR bits.
    static constexpr uint8_t kCsrCOC = 0x80;
    static constexpr uint8_t kCsrBLC = 0x40;
    static constexpr uint8_t kCsrERR = 0x10;
    static constexpr uint8_t kCsrACT = 0x08;
    static constexpr uint8_t kCsrPCS = 0x01;
    // CCR bits.
    static constexpr uint8_t kCcrSTR = 0x80;
    static constexpr uint8_t kCcrCNT = 0x40;
    static constexpr uint8_t kCcrHLT = 0x20;
    static constexpr uint8_t kCcrSAB = 0x10;
    static constexpr uint8_t kCcrINT = 0x08;
    // OCR fields.
    static constexpr uint8_t kOcrDIR = 0x80;  // device to memory
    static constexpr uint8_t kOcrSIZE = 0x30;
    static constexpr unsigned kOcrSizeShift = 4;
    static constexpr uint8_t kOcrChain = 0x08;
    static constexpr uint8_t kOcrLinked = 0x04;  // with kOcrChain: linked array
    static constexpr uint8_t kOcrREQG = 0x03;
    static constexpr uint8_t kReqgAuto = 0x01;  // auto-request at full rate
    // DCR: device port 16 bits wide.
    static constexpr uint8_t kDcrDPS = 0x08;
    // SCR: MAC (bits 3-2) and DAC (bits 1-0), how the memory and device addresses
    // count: 01 up, 10 down, otherwise they stay.
    static constexpr unsigned kScrMacShift = 2;
    static constexpr uint8_t kScrCount = 0x03;
    // The transfer's mode: DPS as 4, plus OCR's operand size (0 byte, 1 word,
    // 2 long, 3 unpacked byte).
    static constexpr unsigned transfer_mode(const DmacChannel& ch) {
        return ((ch.DCR & kDcrDPS) ? 4u : 0u) | unsigned((ch.OCR & kOcrSIZE) >> kOcrSizeShift);
    }
    // CER codes.
    static constexpr uint8_t kCerConfiguration = 0x01;
    static constexpr uint8_t kCerTiming = 0x02;
    static constexpr uint8_t kCerDeviceBusError = 0x0A;
    static constexpr uint8_t kCerSoftwareAbort = 0x11;

    // The devices the channels are wired to.
    static constexpr int kChannelFdc = 0;
    static constexpr int kChannelSasi = 1;
    static constexpr int kChannelGeneral = 2;  // general use, and the Mercury unit
    static constexpr int kChannelAdpcm = 3;

    // The scheduler's pace for the channels their devices pace: one unit on each of
    // channels 0-2 per this much device time (100 ns units), one unit every 3.2 us.
    static constexpr int32_t kUnitTime = 32;

    // The chip's timing on the bus, in clocks of the machine's 10 MHz bus (100 ns
    // units). Channel 2's auto-requested transfers (memory to memory) run on it: the
    // DMAC takes the bus from the CPU for them, which loses that time.
    // A bus cycle is the 68000's four clocks plus the area's wait states as the DMAC
    // sees them (bus_timing); between two operands the microcode counts, steps the
    // addresses and decides on the next.
    static constexpr uint32_t kOperandClocks = 5;
    // Taking the bus: the request is synchronised by the 68000, which grants it once
    // its cycle in progress ends; the DMAC then acknowledges. Giving it back, the
    // 68000 sees the acknowledge go and starts its next cycle.
    static constexpr uint32_t kGrantClocks = 3;
    static constexpr uint32_t kReleaseClocks = 1;
    // After a burst at limited rate the microcode turns round before its sample
    // interval's count begins.
    static constexpr uint32_t kTurnaroundClocks = 12;
    // A register access by the CPU: the bus cycle and the microcode's wait states.
    // The microcode serves it between its own steps, so a limited-rate channel's count
    // towards its next burst stands still meanwhile.
    static constexpr uint32_t kRegisterAccessClocks = 4 + 11;
    // A maximum-rate run takes at most this many operands (or ends at a block end
    // once it has) before the next catch-up goes on with it, so that a guest's endless
    // chain still hands control back.
    static constexpr uint32_t kMaxRunOperands = 0x10000;
    // GCR: BT (burst time, 16 << BT clocks) and BR (band-width ratio, 1 / 2^(BR+1)).
    static constexpr uint8_t kGcrBT = 0x0C;
    static constexpr uint8_t kGcrBR = 0x03;
    static constexpr uint32_t burst_time(uint8_t gcr) { return 16u << ((gcr & kGcrBT) >> 2); }
    // The sample interval: the burst time over the band-width ratio.
    static constexpr uint32_t sample_interval(uint8_t gcr) { return burst_time(gcr) << ((gcr & kGcrBR) + 1); }

    static constexpr int kIrqLevel = 3;
    // Channel 2's DAR with bits 0 and 7 cleared: the Mercury unit's port.
    static constexpr uint32_t kMercuryPort = 0x00ECC000;
    static constexpr uint32_t kMercuryPortMask = ~uint32_t(0x81);

    static constexpr Text kMsgUnknownFdc{"The DMA controller was set up for an unknown transfer with the floppy "
                                         "disk controller.",
                                         "FDCアクセスで不明なDMA転送が指定されました。"};
    static constexpr Text kMsgUnknownHdd{"The DMA controller was set up for an unknown transfer with the hard "
                                         "disk interface.",
                                         "HDDアクセスで不明なDMA転送が指定されました。"};

    Dmac(Bus& bus, Irq& irq, const Clock& clock, Diagnostics& diagnostics)
        : bus_(bus), irq_(irq), clock_(clock), diagnostics_(diagnostics) {}

    // Channel 0's hand-shake with the floppy controller, wired by the machine: a
    // unit moves only while the controller requests data, and the end of the count
    // is its terminal count. The sound devices pull their channels through
    // `mercury_step`, `adpcm_step` and `adpcm_dry`.
    InputLine<bool> fdc_request_line;
    OutputLine<> fdc_terminal_count_line;
    // Channel 1's request from the SASI interface, wired by the machine: a unit
    // moves only while the bus is in a data phase. When a command ends early (a
    // sector it cannot read) the channel waits with its count left, and the status
    // and message bytes stay for the driver to read.
    InputLine<bool> sasi_request_line;

    // Clears irq_channel, GCR and every channel's CSR and CCR; the other registers
    // keep their values.
    void reset();

    // Page handlers for E84000-E85FFF (E84100 and above read 0, ignore writes).
    uint8_t read(uint32_t address);
    void write(uint32_t address, uint8_t value);

    // `units` iterations of one unit on channel 0 and one on channel 1, then
    // `units` on channel 2 unless it points at the Mercury unit's port (REQG 01:
    // each of those a whole block). This pulls units whatever the request mode, and
    // takes no bus time.
    void step(int32_t units);
    // The scanline's device time t (100 ns units): whole units of kUnitTime on the
    // channels their devices pace, and channel 2's auto-requested transfers up to
    // the present.
    void tick(uint32_t t) {
        step_units(int32_t(t) / kUnitTime, false);
        catch_up();
    }
    // Channel 2's auto-requested transfers (REQG 00 limited rate, 01 maximum rate,
    // away from the Mercury unit's port) run on the clock: every burst due by now
    // takes the bus for its operands, which the CPU loses.
    void catch_up() {
        if (channel[kChannelGeneral].CSR & kCsrACT) run_due();
    }
    // Whether channel 2 runs on the clock (auto-request, not the Mercury unit).
    bool timed() const;
    // The bus clocks of channel c's next operand as its registers stand: its read and
    // write cycles with their areas' wait states, and the microcode's step.
    uint32_t operand_clocks(int c) const;
    // Whether channel 2 points at the Mercury unit's port.
    bool mercury_port() const { return (channel[kChannelGeneral].DAR & kMercuryPortMask) == kMercuryPort; }
    // `units` units on channel 2, only when it points at the Mercury unit's port.
    void mercury_step(int32_t units) {
        if (units > 0 && mercury_port()) mercury_transfer(units);
    }
    // One unit on channel 3, each time the ADPCM wants a byte.
    void adpcm_step();
    // The ADPCM ran dry while playing: one unit on channel 3 at once, unless the
    // channel runs in continue mode, where the guest feeds each block itself.
    void adpcm_dry() {
        if (!(channel[kChannelAdpcm].CCR & kCcrCNT)) adpcm_step();
    }

    // Level-3 acknowledge: clears the level; EIV of the last raising channel if its
    // CSR has ERR, else its NIV; -1 (autovector) for any other level.
    int irq_ack(int level);
    IrqAck ack_routine() { return IrqAck{&Dmac::ack_fn, this}; }

    std::array<DmacChannel, 4> channel{};
    uint8_t GCR = 0;          // kept in channel 3's block at E840FF, no effect
    uint8_t irq_channel = 0;  // the channel that raised level 3 last

    // Save state, between steps (no transfer is nested then).
    template <class S>
    void serialize(S& s) {
        s.io(channel);
        s.io(GCR);
        s.io(irq_channel, uint8_t(3));
        s.io(pcs_toggle_, kCsrPCS);
        s.io(mode_reported_);
        s.io(next_request_, Since{7}, uint64_t{0});
    }

private:
    enum class Unit { None, Moved, BlockEnd };

    static int ack_fn(void* self, int level) { return static_cast<Dmac*>(self)->irq_ack(level); }

    void write_ccr(int c, uint8_t value);
    void start(int c);
    void continue_block(int c);
    void error_ending(int c, uint8_t code);
    void complete(int c);
    void load_entry(DmacChannel& ch);
    void interrupt(int c);

    Unit unit(int c);
    uint8_t move(int c);  // the unit's BusStatus
    void end_block(int c);
    void step_units(int32_t units, bool timed_too);
    void step_channel2(int32_t units);
    // One burst of channel 2 from its request time: the operands it may move, the bus
    // time they take from the CPU, and when it asks again. False: nothing moved.
    bool burst();
    // The bursts due by now of an active channel 2.
    void run_due();
    // Before every register access: the clock's transfers up to now, and the
    // microcode's time for the access.
    void register_access();
    // A start or continue of channel 2: a timed channel asks for the bus at once.
    void request_now();
    void mercury_transfer(int32_t units);

    // Guards the nesting of steps: a transfer may write the DMAC's own CCR, which
    // starts a channel and steps again.
    bool enter();
    void leave();

    Bus& bus_;
    Irq& irq_;
    const Clock& clock_;
    Diagnostics& diagnostics_;
    // When timed channel 2 asks for the bus next (clock time, 100 ns units); never
    // until a start or continue asks.
    static constexpr uint64_t kNever = ~uint64_t(0);
    uint64_t next_request_ = kNever;
    // Channel 2's PCS alternates on every read of its CSR; never reset.
    uint8_t pcs_toggle_ = 0;
    // The unsupported-mode message of channels 0 and 1 is reported once per start.
    std::array<bool, 2> mode_reported_{};
    int depth_ = 0;
};

}  // namespace mivoda
