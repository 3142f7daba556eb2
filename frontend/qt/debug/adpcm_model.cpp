/*
 * Takes a snapshot of the ADPCM voice and its DMAC channel, then turns it into labelled rows.
 * capture is the only step that reads the machine; sections works from the copies alone, so its
 * rows all belong to the last capture and show the members' defaults before the first.
 */
#include "frontend/qt/debug/adpcm_model.h"

#include "frontend/qt/debug/debug_format.h"
#include "machine/machine.h"

namespace mivoda {

void AdpcmModel::capture(Machine& machine) {
    const Adpcm& a = machine.adpcm;
    playing_ = a.playing();
    predictor_ = a.predictor();
    step_index_ = a.step_index();
    rate12_ = a.rate12();
    buffered_ = a.buffered();
    output_rate_ = machine.output_sample_rate;
    output_ = a.output();
    // The whole channel is copied, so the register rows stay consistent with one another.
    channel_ = machine.dmac.channel[Dmac::kChannelAdpcm];
}

std::vector<DeviceSection> AdpcmModel::sections() const {
    std::vector<DeviceSection> out;
    DeviceSection voice{tr("Voice")};
    voice.add(tr("State"), playing_ ? tr("playing") : tr("stopped"));
    // rate12_ holds twelve times the rate, which keeps fractions in an integer: 187500 gives
    // 15625.0 Hz.
    voice.add(tr("Sample rate"), tr("%1 Hz").arg(rate(), 0, 'f', 1));
    voice.add(tr("Predictor"), QString::number(predictor_));
    voice.add(tr("Step index"), QString::number(step_index_));
    voice.add(tr("Waiting for the mixer"), tr("%1 frames").arg(buffered_), tr("at %1 Hz").arg(output_rate_));
    voice.add(tr("Output"), QString("%1, %2").arg(output_.left).arg(output_.right), tr("left, right"));
    out.push_back(voice);
    DeviceSection dma{tr("DMAC channel 3")};
    dma.add("CSR", hex_text(channel_.CSR, 2), (channel_.CSR & Dmac::kCsrACT) ? tr("active") : tr("idle"));
    dma.add("MTC", hex_text(channel_.MTC, 4), tr("%1 bytes left").arg(channel_.MTC));
    dma.add("MAR", hex_text(channel_.MAR, 8));
    dma.add("BTC", hex_text(channel_.BTC, 4));
    dma.add("BAR", hex_text(channel_.BAR, 8));
    out.push_back(dma);
    return out;
}

}  // namespace mivoda
