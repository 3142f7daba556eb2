/*
 * Copies the sound chip's channels, operators and flags, then describes them as rows of text. The
 * chip keeps its operator settings in forms suited to making sound, such as table offsets and
 * shifts, so the work here is to run those conversions backwards to the register fields. The
 * sustain level table is captured with the rest because one of those conversions searches it, and
 * so the rows can be built without the machine.
 */
#include "frontend/qt/debug/opm_model.h"

#include "frontend/qt/debug/debug_format.h"
#include "machine/machine.h"

namespace mivoda {

namespace {

// The order must match channel_slots in sections(), as one index serves both.
constexpr const char* kSlotNames[4] = {"M1", "M2", "C1", "C2"};
// KC's low nibble: the note (values 3, 7, 11 and 15 are not used).
constexpr const char* kNotes[16] = {"C#", "D",  "D#", "-", "E",  "F", "F#", "-",
                                    "G",  "G#", "A",  "-", "A#", "B", "C",  "-"};
constexpr unsigned kKeyNoteMask = 0x0F;
constexpr unsigned kKeyOctaveShift = 4;

// The register value a rate kept as 32 + 2 x rate (0 for rate 0) had.
uint32_t rate_of(uint32_t index) { return index ? (index - 32) / 2 : 0; }

// Indexed by env_state, from off at 0 to attack at 4.
constexpr const char* kEnvelopeStates[5] = {
    QT_TRANSLATE_NOOP("mivoda::OpmModel", "off"),     QT_TRANSLATE_NOOP("mivoda::OpmModel", "release"),
    QT_TRANSLATE_NOOP("mivoda::OpmModel", "sustain"), QT_TRANSLATE_NOOP("mivoda::OpmModel", "decay"),
    QT_TRANSLATE_NOOP("mivoda::OpmModel", "attack"),
};

}  // namespace

void OpmModel::capture(Machine& machine) {
    const Opm& opm = machine.opm;
    for (int ch = 0; ch < Opm::kChannels; ++ch) channels_[size_t(ch)] = opm.channel(ch);
    for (int slot = 0; slot < Opm::kOperators; ++slot) ops_[size_t(slot)] = opm.op(slot);
    for (size_t i = 0; i < sustain_levels_.size(); ++i) sustain_levels_[i] = opm.tables().sustain_level[i];
    status_ = opm.status();
    ct1_ = opm.ct1();
    ct2_ = opm.ct2();
}

// Undoes the chip's scaling field by field. Whole division does part of the work: a kept
// multiplier of 1 gives MUL 0, and 6 gives MUL 3.
OpmModel::Fields OpmModel::fields(int slot) const {
    const OpmOperator& o = op(slot);
    Fields f;
    f.dt1 = o.dt1_row / 32;
    f.mul = o.multiplier / 2;
    f.tl = o.tl / 8;
    f.ks = 5 - o.key_scale_shift;
    f.ar = rate_of(o.ar_index);
    f.d1r = rate_of(o.d1r_index);
    f.d2r = rate_of(o.d2r_index);
    // The release rate is kept as 34 + 4 x RR, so 94 gives 15. Smaller values, such as the 0 of an
    // operator not yet captured, give 0 instead of wrapping below zero.
    f.rr = o.rr_index >= 34 ? (o.rr_index - 34) / 4 : 0;
    // No formula is used for D1L: the level's place in the captured table is the field. A level
    // not found leaves it 0.
    for (uint32_t i = 0; i < sustain_levels_.size(); ++i)
        if (sustain_levels_[i] == o.sustain_level) {
            f.d1l = i;
            break;
        }
    // The operator keeps the DT2 offset itself, so the field is again its place in the table.
    for (uint32_t i = 0; i < Opm::kDt2Offset.size(); ++i)
        if (Opm::kDt2Offset[i] == o.dt2) f.dt2 = i;
    f.ams_en = o.am_enable != 0;
    return f;
}

// The M1 of channel ch is slot ch. FB is kept as FB + 6, so a shift of 13 gives 7; a shift of 0
// means no feedback and is passed on as 0.
uint32_t OpmModel::feedback(int ch) const {
    const uint32_t shift = op(ch).feedback_shift;
    return shift ? shift - 6 : 0;
}

std::vector<DeviceSection> OpmModel::sections() const {
    std::vector<DeviceSection> out;
    DeviceSection chip{tr("Chip")};
    chip.add(
        tr("Timer flags"), hex_text(status_, 2),
        tr("timer A %1, timer B %2").arg(on_off(status_ & Opm::kStatusTimerA), on_off(status_ & Opm::kStatusTimerB)));
    chip.add("CT1", on_off(ct1_), tr("ADPCM clock %1 MHz").arg(ct1_ ? 4 : 8));
    chip.add("CT2", on_off(ct2_), ct2_ ? tr("floppy drives forced ready") : QString());
    out.push_back(chip);
    for (int ch = 0; ch < Opm::kChannels; ++ch) {
        const OpmChannel& c = channels_[size_t(ch)];
        DeviceSection s{tr("Channel %1").arg(ch)};
        QString outputs;
        if (c.left_mask) outputs += tr("L");
        if (c.right_mask) outputs += tr("R");
        s.add(tr("Algorithm"), QString::number(c.connection),
              tr("feedback %1, output %2").arg(feedback(ch)).arg(outputs.isEmpty() ? tr("none") : outputs));
        // KC holds the octave above the note: 4A is octave 4 and note 10, an A.
        s.add("KC", hex_text(c.key_code, 2),
              tr("octave %1 %2").arg(c.key_code >> kKeyOctaveShift).arg(kNotes[c.key_code & kKeyNoteMask]));
        s.add("KF", QString::number(c.key_fraction));
        s.add("PMS / AMS", QString("%1 / %2").arg(c.pms).arg(c.ams));
        const int channel_slots[4] = {Opm::slot_m1(ch), Opm::slot_m2(ch), Opm::slot_c1(ch), Opm::slot_c2(ch)};
        for (int k = 0; k < 4; ++k) {
            const int slot = channel_slots[k];
            const Fields f = fields(slot);
            const OpmOperator& o = op(slot);
            // A state beyond attack is shown as "off", which keeps the index inside the table. The
            // level drops its low 16 bits, the fraction, so 00800000 shows as 128.
            s.add(kSlotNames[k],
                  QString("DT1=%1 MUL=%2 TL=%3 KS=%4 AR=%5 D1R=%6 D2R=%7 D1L=%8 RR=%9")
                          .arg(f.dt1)
                          .arg(f.mul)
                          .arg(f.tl)
                          .arg(f.ks)
                          .arg(f.ar)
                          .arg(f.d1r)
                          .arg(f.d2r)
                          .arg(f.d1l)
                          .arg(f.rr) +
                      QString(" DT2=%1%2").arg(f.dt2).arg(f.ams_en ? " AMS-EN" : ""),
                  tr("%1, level %2, key %3")
                      .arg(tr(kEnvelopeStates[o.env_state <= OpmOperator::kAttack ? o.env_state : 0]))
                      .arg(o.env_level >> 16)
                      .arg(on_off(o.key_flag)));
        }
        out.push_back(s);
    }
    return out;
}

}  // namespace mivoda
