/*
 * Takes a copy of the interrupt and timer chip's state and turns it into rows of text. The capture
 * must come first, since the sections and the timer sums are worked out from the copy alone and do
 * not touch the machine. The timer rows decode the control bits and scale the raw counters; the
 * interrupt rows join the paired A and B registers into 16-bit words with one bit per channel.
 */
#include "frontend/qt/debug/mfp_model.h"

#include "frontend/qt/debug/debug_format.h"
#include "machine/machine.h"

namespace mivoda {

namespace {

// Indexed by register number, so the order must be that of Mfp::Reg.
constexpr const char* kRegisterNames[Mfp::Reg::Count] = {
    "GPIP", "AER",  "DDR",   "IERA", "IERB", "IPRA", "IPRB", "ISRA", "ISRB", "IMRA", "IMRB", "VR",
    "TACR", "TBCR", "TCDCR", "TADR", "TBDR", "TCDR", "TDDR", "SCR",  "UCR",  "RSR",  "TSR",  "UDR"};
// Register n is at E88001 + 2n: the chip sits on the low data byte of its page.
constexpr uint32_t kFirstRegister = io_map::kMfp.first + 1;

// The channels by number, as the board uses them.
constexpr const char* kChannelNames[16] = {
    QT_TRANSLATE_NOOP("mivoda::MfpModel", "GPIP0 (RTC alarm)"),
    QT_TRANSLATE_NOOP("mivoda::MfpModel", "GPIP1 (EXPON)"),
    QT_TRANSLATE_NOOP("mivoda::MfpModel", "GPIP2 (POW SW)"),
    QT_TRANSLATE_NOOP("mivoda::MfpModel", "GPIP3 (OPM)"),
    QT_TRANSLATE_NOOP("mivoda::MfpModel", "Timer D"),
    QT_TRANSLATE_NOOP("mivoda::MfpModel", "Timer C"),
    QT_TRANSLATE_NOOP("mivoda::MfpModel", "GPIP4 (V-DISP)"),
    QT_TRANSLATE_NOOP("mivoda::MfpModel", "GPIP5"),
    QT_TRANSLATE_NOOP("mivoda::MfpModel", "Timer B"),
    QT_TRANSLATE_NOOP("mivoda::MfpModel", "Transmit error"),
    QT_TRANSLATE_NOOP("mivoda::MfpModel", "Transmit buffer empty"),
    QT_TRANSLATE_NOOP("mivoda::MfpModel", "Receive error"),
    QT_TRANSLATE_NOOP("mivoda::MfpModel", "Receive buffer full"),
    QT_TRANSLATE_NOOP("mivoda::MfpModel", "Timer A"),
    QT_TRANSLATE_NOOP("mivoda::MfpModel", "GPIP6 (CRTC raster)"),
    QT_TRANSLATE_NOOP("mivoda::MfpModel", "GPIP7 (H-SYNC)"),
};

}  // namespace

// Copies all the fields in one call, so that the rows drawn from them later belong together.
void MfpModel::capture(Machine& machine) {
    const Mfp& m = machine.mfp;
    regs_ = m.mfp_regs;
    counter_ = m.timer_counter;
    receive_byte_ = m.receive_byte;
    byte_waiting_ = m.byte_waiting;
    key_queue_empty_ = m.key_queue_empty;
}

// Timers A and B have a control register each, while C and D share TCDCR, C in the upper half. A
// TCDCR of 35 gives 3 for C and 5 for D. Any number other than A, B or C is taken as D.
uint8_t MfpModel::timer_control(int t) const {
    switch (t) {
    case Mfp::kTimerA: return regs_[Mfp::Reg::TACR] & 0x0F;
    case Mfp::kTimerB: return regs_[Mfp::Reg::TBCR] & 0x0F;
    case Mfp::kTimerC: return (regs_[Mfp::Reg::TCDCR] >> 4) & Mfp::kTimerModeBits;
    default: return regs_[Mfp::Reg::TCDCR] & Mfp::kTimerModeBits;
    }
}

uint32_t MfpModel::counts_left(int t) const {
    const uint8_t c = timer_control(t);
    if (c == 0) return 0;
    // In event count mode the counter holds whole counts, with no prescale to divide out.
    if (c == Mfp::kTimerEventCount) return uint32_t(counter_[size_t(t)]);
    // In the other modes the counter runs in finer units, so it is divided by the units in one
    // count and rounded up: if a count were 40 units, 41 left would show as 2 and 40 as 1. A count
    // under way thus still shows, and 0 appears only once nothing is left.
    const int32_t unit = Mfp::kUnitsPerPrescale * Mfp::kPrescale[c & Mfp::kTimerModeBits];
    return uint32_t((counter_[size_t(t)] + unit - 1) / unit);
}

std::vector<DeviceSection> MfpModel::sections() const {
    std::vector<DeviceSection> out;
    static constexpr const char* kTimerNames[4] = {"A", "B", "C", "D"};
    static constexpr int kDataRegister[4] = {Mfp::Reg::TADR, Mfp::Reg::TBDR, Mfp::Reg::TCDR, Mfp::Reg::TDDR};
    DeviceSection timers{tr("Timers")};
    for (int t = 0; t < 4; ++t) {
        const uint8_t c = timer_control(t);
        QString mode;
        // The order of the tests matters: pulse width modes also have the event count bit set,
        // together with prescale bits, so the exact match has to come before the bit test.
        if (c == 0)
            mode = tr("stopped");
        else if (c == Mfp::kTimerEventCount)
            mode = tr("event count");
        else if (c & Mfp::kTimerEventCount)
            mode = tr("pulse width, prescale %1").arg(Mfp::kPrescale[c & Mfp::kTimerModeBits]);
        else
            mode = tr("delay, prescale %1").arg(Mfp::kPrescale[c & Mfp::kTimerModeBits]);
        // The reload value is 8 bits and 0 stands for a full 256 counts.
        const uint8_t reload = regs_[size_t(kDataRegister[t])];
        timers.add(tr("Timer %1").arg(kTimerNames[t]), mode,
                   c ? tr("reload %1, %2 counts left").arg(reload ? reload : 256).arg(counts_left(t))
                     : tr("reload %1").arg(reload ? reload : 256));
    }
    out.push_back(timers);

    DeviceSection irq{tr("Interrupts")};
    const uint8_t vr = regs_[Mfp::Reg::VR];
    // The upper bits of VR are the base and the channel number fills the low four, so a base of 40
    // gives vectors 40-4F.
    irq.add("VR", hex_text(vr, 2),
            tr("vectors %1-%2, %3")
                .arg(hex_text(vr & Mfp::kVrVector, 2), hex_text((vr & Mfp::kVrVector) | 0x0F, 2))
                .arg((vr & Mfp::kVrSoftwareEoi) ? tr("end of interrupt by software") : tr("automatic end of interrupt")));
    // Puts the A register in the high byte and the B register, which must follow it directly in
    // the numbering, in the low one. IERA = 20 becomes bit 13, which is Timer A in kChannelNames.
    auto pair = [this](int a_reg) { return uint16_t(regs_[size_t(a_reg)] << 8 | regs_[size_t(a_reg + 1)]); };
    const uint16_t ier = pair(Mfp::Reg::IERA), ipr = pair(Mfp::Reg::IPRA), isr = pair(Mfp::Reg::ISRA),
                   imr = pair(Mfp::Reg::IMRA);
    // From 15 down, the chip's order of priority, highest first.
    for (int ch = 15; ch >= 0; --ch) {
        const uint16_t bit = uint16_t(1u << ch);
        QStringList state;
        if (ipr & bit) state << tr("pending");
        if (isr & bit) state << tr("in service");
        // Masked is said of an enabled channel only, as a disabled one cannot raise an interrupt
        // anyway.
        if ((ier & bit) && !(imr & bit)) state << tr("masked");
        irq.add(tr(kChannelNames[ch]), (ier & bit) ? tr("enabled") : tr("disabled"), state.join(", "));
    }
    out.push_back(irq);

    DeviceSection serial{tr("Keyboard receiver")};
    serial.add(tr("Received byte"), hex_text(receive_byte_, 2), byte_waiting_ ? tr("not yet read") : tr("read"));
    serial.add(tr("Keyboard queue"), key_queue_empty_ ? tr("empty") : tr("holds bytes"));
    out.push_back(serial);

    DeviceSection regs{tr("Registers")};
    for (int n = 0; n < Mfp::Reg::Count; ++n)
        regs.add(kRegisterNames[n], hex_text(regs_[size_t(n)], 2), hex_text(kFirstRegister + 2 * uint32_t(n), 6));
    out.push_back(regs);
    return out;
}

}  // namespace mivoda
