/*
 * Turns the DMA controller's registers into text, one section per channel and a general one last.
 * capture copies the four channels, GCR and the interrupt channel; sections works on those copies
 * alone and touches no live register. The tables hold untranslated strings, which tr() looks up
 * each time the sections are laid out.
 */
#include "frontend/qt/debug/dmac_model.h"

#include "frontend/qt/debug/debug_format.h"
#include "machine/machine.h"

namespace mivoda {

namespace {

// Indexed by channel number. The macro only marks the text for translation; its context has to
// match that of the class's tr(), or the lookup finds no translation.
constexpr const char* kDevices[4] = {
    QT_TRANSLATE_NOOP("mivoda::DmacModel", "floppy disk controller"),
    QT_TRANSLATE_NOOP("mivoda::DmacModel", "SASI hard disk"),
    QT_TRANSLATE_NOOP("mivoda::DmacModel", "general use, Mercury unit"),
    QT_TRANSLATE_NOOP("mivoda::DmacModel", "ADPCM"),
};
constexpr const char* kRequestModes[4] = {
    QT_TRANSLATE_NOOP("mivoda::DmacModel", "auto request, limited rate"),
    QT_TRANSLATE_NOOP("mivoda::DmacModel", "auto request, maximum rate"),
    QT_TRANSLATE_NOOP("mivoda::DmacModel", "external request"),
    QT_TRANSLATE_NOOP("mivoda::DmacModel", "auto request first, then external"),
};
// Indexed by SIZE once shifted down: an OCR of 0x20 gives 2, so "32". The plain numbers pass
// through tr() too and come back unchanged.
constexpr const char* kSizes[4] = {"8", "16", "32", QT_TRANSLATE_NOOP("mivoda::DmacModel", "8, unpacked")};
// OCR: SIZE (bits 5-4), CHAIN (bits 3-2); SCR: MAC (bits 3-2), DAC (bits 1-0).
constexpr const char* kCounts[4] = {
    QT_TRANSLATE_NOOP("mivoda::DmacModel", "stays"),
    QT_TRANSLATE_NOOP("mivoda::DmacModel", "counts up"),
    QT_TRANSLATE_NOOP("mivoda::DmacModel", "counts down"),
    QT_TRANSLATE_NOOP("mivoda::DmacModel", "stays"),
};

}  // namespace

void DmacModel::capture(Machine& machine) {
    channels_ = machine.dmac.channel;
    gcr_ = machine.dmac.GCR;
    irq_channel_ = machine.dmac.irq_channel;
}

std::vector<DeviceSection> DmacModel::sections() const {
    std::vector<DeviceSection> out;
    for (int c = 0; c < 4; ++c) {
        const DmacChannel& ch = channels_[size_t(c)];
        DeviceSection s{tr("Channel %1: %2").arg(c).arg(tr(kDevices[c]))};
        QStringList status;
        // The bits are tested independently, so several can be listed together; CER is quoted only
        // when the error bit is set.
        if (ch.CSR & Dmac::kCsrACT) status << tr("active");
        if (ch.CSR & Dmac::kCsrCOC) status << tr("operation complete");
        if (ch.CSR & Dmac::kCsrBLC) status << tr("block complete");
        if (ch.CSR & Dmac::kCsrERR) status << tr("error %1").arg(hex_text(ch.CER, 2));
        // Idle means that none of the four bits above is set; the hex value still shows the
        // others.
        s.add("CSR", hex_text(ch.CSR, 2), status.isEmpty() ? tr("idle") : status.join(", "));
        QStringList control;
        if (ch.CCR & Dmac::kCcrSTR) control << tr("start");
        if (ch.CCR & Dmac::kCcrCNT) control << tr("continue");
        if (ch.CCR & Dmac::kCcrHLT) control << tr("halt");
        if (ch.CCR & Dmac::kCcrSAB) control << tr("software abort");
        if (ch.CCR & Dmac::kCcrINT) control << tr("interrupts on");
        s.add("CCR", hex_text(ch.CCR, 2), control.join(", "));
        QString chain = tr("no chaining");
        // kOcrLinked only picks between the two kinds of chaining, so it is looked at once a
        // kOcrChain bit is found set.
        if (ch.OCR & Dmac::kOcrChain)
            chain = (ch.OCR & Dmac::kOcrLinked) ? tr("linked array chain") : tr("array chain");
        // Example: OCR 0x12 has SIZE 1, request field 2 and both chain bits clear, which reads as
        // 16 bits, no chaining, external request.
        s.add("OCR", hex_text(ch.OCR, 2),
              tr("%1, %2 bits, %3, %4")
                  .arg((ch.OCR & Dmac::kOcrDIR) ? tr("device to memory") : tr("memory to device"))
                  .arg(tr(kSizes[(ch.OCR & Dmac::kOcrSIZE) >> Dmac::kOcrSizeShift]))
                  .arg(chain)
                  .arg(tr(kRequestModes[ch.OCR & Dmac::kOcrREQG])));
        s.add("DCR", hex_text(ch.DCR, 2),
              (ch.DCR & Dmac::kDcrDPS) ? tr("16-bit device port") : tr("8-bit device port"));
        // Example: SCR 0x04 has MAC 1 and DAC 0, so the memory address counts up and the device
        // address stays.
        s.add("SCR", hex_text(ch.SCR, 2),
              tr("memory address %1, device address %2")
                  .arg(tr(kCounts[(ch.SCR >> Dmac::kScrMacShift) & Dmac::kScrCount]), tr(kCounts[ch.SCR & Dmac::kScrCount])));
        s.add("MTC", hex_text(ch.MTC, 4), tr("%1 transfers left").arg(ch.MTC));
        s.add("MAR", hex_text(ch.MAR, 8));
        s.add("DAR", hex_text(ch.DAR, 8));
        s.add("BTC", hex_text(ch.BTC, 4));
        s.add("BAR", hex_text(ch.BAR, 8));
        s.add("NIV", hex_text(ch.NIV, 2));
        s.add("EIV", hex_text(ch.EIV, 2));
        out.push_back(s);
    }
    DeviceSection general{tr("General")};
    // The clock counts come from Dmac's own functions, so GCR is not decoded a second time here.
    general.add(
        "GCR", hex_text(gcr_, 2),
        tr("burst %1 clocks, sample interval %2 clocks").arg(Dmac::burst_time(gcr_)).arg(Dmac::sample_interval(gcr_)));
    general.add(tr("Last interrupt"), tr("channel %1").arg(irq_channel_));
    out.push_back(general);
    return out;
}

}  // namespace mivoda
