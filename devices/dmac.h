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

namespace mivoda {

class Bus;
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
    static constexpr uint8_t kOcrChain = 0x08;
    static constexpr uint8_t kOcrLinked = 0x04;  // with kOcrChain: linked array
    static constexpr uint8_t kOcrREQG = 0x03;
    static constexpr uint8_t kReqgAuto = 0x01;  // auto-request at full rate
    // DCR: device port 16 bits wide.
    static constexpr uint8_t kDcrDPS = 0x08;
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

    // The scheduler's pace: one unit on each of channels 0-2 per this much device
    // time (100 ns units), one unit every 3.2 us.
    static constexpr int32_t kUnitTime = 32;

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

    Dmac(Bus& bus, Irq& irq, Diagnostics& diagnostics) : bus_(bus), irq_(irq), diagnostics_(diagnostics) {}

    // Channel 0's hand-shake with the floppy controller, wired by the machine: a
    // unit moves only while the controller requests data, and the end of the count
    // is its terminal count. The sound devices pull their channels through
    // `mercury_step`, `adpcm_step` and `adpcm_dry`.
    InputLine<bool> fdc_request_line;
    OutputLine<> fdc_terminal_count_line;

    // Clears irq_channel, GCR and every channel's CSR and CCR; the other registers
    // keep their values.
    void reset();

    // Page handlers for E84000-E85FFF (E84100 and above read 0, ignore writes).
    uint8_t read(uint32_t address);
    void write(uint32_t address, uint8_t value);

    // `units` iterations of one unit on channel 0 and one on channel 1, then
    // `units` on channel 2 unless it points at the Mercury unit's port (REQG 01:
    // each of those a whole block).
    void step(int32_t units);
    // The scanline's device time t (100 ns units): whole units of kUnitTime.
    void tick(uint32_t t) { step(int32_t(t) / kUnitTime); }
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
    void step_channel2(int32_t units);
    void mercury_transfer(int32_t units);

    // Guards the nesting of steps: a transfer may write the DMAC's own CCR, which
    // starts a channel and steps again.
    bool enter();
    void leave();

    Bus& bus_;
    Irq& irq_;
    Diagnostics& diagnostics_;
    // Channel 2's PCS alternates on every read of its CSR; never reset.
    uint8_t pcs_toggle_ = 0;
    // The unsupported-mode message of channels 0 and 1 is reported once per start.
    std::array<bool, 2> mode_reported_{};
    int depth_ = 0;
};

}  // namespace mivoda
