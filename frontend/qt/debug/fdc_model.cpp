/*
 * Lays out the floppy controller's phase and sector, then one section per drive. capture takes the
 * values from the machine's Fdc and FloppyDrives into members, and sections reads nothing else.
 * Mode, image type and lamp values index the string tables, with a bound check that falls back to
 * the first entry.
 */
#include "frontend/qt/debug/fdc_model.h"

#include "frontend/qt/debug/debug_format.h"
#include "machine/machine.h"

namespace mivoda {

namespace {

// Indexed by the numeric value of Fdc::Mode, so the order has to follow that enum.
constexpr const char* kModes[5] = {
    QT_TRANSLATE_NOOP("mivoda::FdcModel", "idle"),     QT_TRANSLATE_NOOP("mivoda::FdcModel", "reading"),
    QT_TRANSLATE_NOOP("mivoda::FdcModel", "writing"),  QT_TRANSLATE_NOOP("mivoda::FdcModel", "formatting"),
    QT_TRANSLATE_NOOP("mivoda::FdcModel", "scanning"),
};
// Indexed by the value of ImageType; the dash also stands for a value past the table.
constexpr const char* kTypes[4] = {"-", QT_TRANSLATE_NOOP("mivoda::FdcModel", "raw"), "D88", "DIM"};
constexpr const char* kLamps[3] = {
    QT_TRANSLATE_NOOP("mivoda::FdcModel", "off"),
    QT_TRANSLATE_NOOP("mivoda::FdcModel", "green"),
    QT_TRANSLATE_NOOP("mivoda::FdcModel", "red"),
};

}  // namespace

void FdcModel::capture(Machine& machine) {
    const Fdc& fdc = machine.fdc;
    mode_ = fdc.mode();
    sector_ = fdc.sector_address();
    sector_length_ = fdc.sector_length();
    const FloppyDrives& drives = machine.floppy_drives;
    for (int d = 0; d < FloppyDrives::kDrives; ++d) {
        const FloppyDrive& f = drives.drive(d);
        Drive& out = drives_[size_t(d)];
        // The destination is a fixed char array, so the characters themselves are copied and a
        // later disk change cannot alter the text being laid out.
        out.image = f.image_path;
        out.pending = f.pending_path;
        out.type = f.image_type;
        out.write_protect = f.write_protect;
        out.eject_inhibit = f.eject_inhibit;
        out.led_blink = f.led_blink;
        out.access_lamp = f.access_lamp;
        out.eject_lamp = f.eject_lamp;
    }
    access_drive_ = drives.access_drive();
    countdown_ = drives.insertion_countdown();
}

std::vector<DeviceSection> FdcModel::sections() const {
    std::vector<DeviceSection> out;
    DeviceSection c{tr("Controller")};
    // Example: a mode of 5 is past the five entries and shows as "idle" instead of reading outside
    // the table.
    c.add(tr("Phase"), tr(kModes[size_t(mode_) < std::size(kModes) ? size_t(mode_) : 0]));
    c.add(tr("Sector"), QString("C=%1 H=%2 R=%3 N=%4").arg(sector_.c).arg(sector_.h).arg(sector_.r).arg(sector_.n),
          tr("%1 bytes").arg(sector_length_));
    c.add(tr("Head"), QString::number(sector_.hd));
    c.add("PCN", QString::number(sector_.pcn), tr("present cylinder"));
    // A number of kDrives or more counts as no drive selected.
    c.add(tr("Access drive"), access_drive_ < FloppyDrives::kDrives ? QString::number(access_drive_) : tr("none"));
    c.add(tr("Insertion"), countdown_ ? tr("a disk goes in after %1 frames").arg(countdown_) : tr("none waiting"));
    out.push_back(c);
    for (int d = 0; d < FloppyDrives::kDrives; ++d) {
        const Drive& f = drives_[size_t(d)];
        DeviceSection s{tr("Drive %1").arg(d)};
        // Read up to the first NUL, so the stored path has to be terminated. An empty path shows
        // as no disk, and the type note is left out.
        const QString image = QString::fromUtf8(f.image.data());
        s.add(tr("Disk"), image.isEmpty() ? tr("none") : image,
              image.isEmpty() ? QString() : tr(kTypes[size_t(f.type) < std::size(kTypes) ? size_t(f.type) : 0]));
        const QString pending = QString::fromUtf8(f.pending.data());
        // This row comes and goes, which moves the rows after it by one place; the window rewrites
        // them by position.
        if (!pending.isEmpty()) s.add(tr("Going in"), pending);
        s.add(tr("Write protected"), yes_no(f.write_protect));
        s.add(tr("Eject locked"), yes_no(f.eject_inhibit));
        s.add(tr("Access lamp"), tr(kLamps[f.access_lamp < std::size(kLamps) ? f.access_lamp : 0]),
              f.led_blink ? tr("blinking") : QString());
        s.add(tr("Eject lamp"), on_off(f.eject_lamp));
        out.push_back(s);
    }
    return out;
}

}  // namespace mivoda
