#include "devices/floppy_drives.h"

#include <cstring>

#include "devices/ioc.h"

namespace mivoda {

namespace {

void copy_path(std::array<char, kImagePathMax>& to, const char* from) {
    std::strncpy(to.data(), from, to.size() - 1);
    to.back() = '\0';
}

uint8_t select_bit(int drive) { return uint8_t(FloppyDrives::kOptionSelect0 << drive); }

}  // namespace

void FloppyDrives::reset() {
    // A disk on its way into a drive keeps going in: the drive's mechanism does not
    // see the machine's reset, and the IPL boots from it when it arrives.
    for (int d = 0; d < kBuiltInDrives; ++d) {
        FloppyDrive& drive = drives_[size_t(d)];
        drive.eject_inhibit = false;
        drive.led_blink = false;
    }
    for (int d = kBuiltInDrives; d < kDrives; ++d) drives_[size_t(d)].image_path[0] = '\0';
    option_ = 0;
    access_drive_ = kResetAccessDrive;
    status_changed();
}

uint8_t FloppyDrives::read(uint32_t address) {
    if ((address & Bus::kPageMask) != kOptionPort) return 0;
    for (int d = 0; d < kBuiltInDrives; ++d)
        if ((option_ & select_bit(d)) && drives_[size_t(d)].has_disk()) return kStatusDiskIn;
    return 0;
}

void FloppyDrives::write(uint32_t address, uint8_t value) {
    switch (address & Bus::kPageMask) {
    case kOptionPort: write_option(value); break;
    case kAccessDrivePort: select_access_drive(value); break;
    default: break;
    }
}

void FloppyDrives::write_option(uint8_t value) {
    // The options of the previous value act when a drive's select bit falls.
    const uint8_t previous = option_;
    for (int d = 0; d < kBuiltInDrives; ++d) {
        const uint8_t bit = select_bit(d);
        if (!(previous & bit) || (value & bit)) continue;
        FloppyDrive& drive = drives_[size_t(d)];
        if (previous & kOptionEject) eject(d);
        const bool inhibit = (previous & kOptionEjectInhibit) != 0;
        if (inhibit != drive.eject_inhibit) {
            drive.eject_inhibit = inhibit;
            drive.eject_lamp = drive.has_disk() && !inhibit;
            status_changed();
        }
        drive.led_blink = (previous & kOptionLedBlink) != 0;
    }
    option_ = value;
}

void FloppyDrives::select_access_drive(uint8_t value) {
    access_drive_ = (value & kAccessSelect) ? uint8_t(value & kAccessDriveMask) : kNoDrive;
    // The selected one of drives 0 and 1 shows access; the other, and both while
    // another drive or none is selected, show whether they hold a disk.
    uint8_t lamp[kBuiltInDrives] = {drives_[0].access_lamp, drives_[1].access_lamp};
    for (int d = 0; d < kBuiltInDrives; ++d) {
        if (!drives_[size_t(d)].has_disk()) continue;
        lamp[d] = d == access_drive_ ? FloppyDrive::kLampAccess : FloppyDrive::kLampDisk;
    }
    for (int d = 0; d < kBuiltInDrives; ++d) {
        if (drives_[size_t(d)].access_lamp == lamp[d]) continue;
        drives_[size_t(d)].access_lamp = lamp[d];
        status_changed();
    }
}

bool FloppyDrives::insert(int drive, std::string_view path, bool write_protect, ImageType type) {
    if (drive < 0 || drive >= kBuiltInDrives) return false;
    if (path.empty() || path.size() >= kImagePathMax || path.find('\0') != std::string_view::npos) return false;
    FloppyDrive& d = drives_[size_t(drive)];
    d.image_type = type;
    d.write_protect = write_protect;
    std::memcpy(d.pending_path.data(), path.data(), path.size());
    d.pending_path[path.size()] = '\0';
    countdown_ = kInsertionFrames;
    // A locked drive's menu command goes off with the disk on its way in.
    if (d.eject_inhibit) status_changed();
    if (d.image.load(d.pending_path.data(), type)) d.write_protect = true;
    return true;
}

bool FloppyDrives::restore_image(int drive, std::string_view image_path, std::string_view pending_path) {
    if (drive < 0 || drive >= kBuiltInDrives) return false;
    auto fits = [](std::string_view p) { return p.size() < kImagePathMax && p.find('\0') == std::string_view::npos; };
    if (!fits(image_path) || !fits(pending_path)) return false;
    FloppyDrive& d = drives_[size_t(drive)];
    d.image_path.fill('\0');
    d.pending_path.fill('\0');
    std::memcpy(d.image_path.data(), image_path.data(), image_path.size());
    std::memcpy(d.pending_path.data(), pending_path.data(), pending_path.size());
    d.image.clear();
    // The tables belong to the image being inserted when there is one.
    const char* source = d.inserting() ? d.pending_path.data() : d.image_path.data();
    // Write protection is the stored flag or what the file says now, whichever is
    // stricter: a file made read-only since the save stays unwritten.
    if (source[0] && (d.image.load(source, d.image_type) || image_file_read_only(source))) d.write_protect = true;
    status_changed();
    return true;
}

void FloppyDrives::after_load() {
    for (int d = kBuiltInDrives; d < kDrives; ++d) {
        drives_[size_t(d)].image_path[0] = '\0';
        drives_[size_t(d)].pending_path[0] = '\0';
        drives_[size_t(d)].image.clear();
    }
    status_changed();
}

void FloppyDrives::eject(int drive) {
    if (drive < 0 || drive >= kDrives) return;
    FloppyDrive& d = drives_[size_t(drive)];
    const bool had_disk = d.has_disk();
    d.write_protect = false;
    d.image_type = ImageType::None;
    d.image_path[0] = '\0';
    if (had_disk) ioc_.drive_event();
    d.access_lamp = FloppyDrive::kLampOff;
    d.eject_lamp = false;
    status_changed();
}

void FloppyDrives::disk_change_countdown() {
    if (countdown_ == 0 || --countdown_ != 0) return;
    for (int i = 0; i < kBuiltInDrives; ++i) {
        FloppyDrive& d = drives_[size_t(i)];
        if (!d.inserting()) continue;
        copy_path(d.image_path, d.pending_path.data());
        d.pending_path[0] = '\0';
        d.access_lamp = FloppyDrive::kLampDisk;
        d.eject_lamp = !d.eject_inhibit;
        status_changed();
    }
    ioc_.drive_event();
}

void FloppyDrives::blink_tick() {
    blink_phase_ = !blink_phase_;
    for (int i = 0; i < kBuiltInDrives; ++i) {
        FloppyDrive& d = drives_[size_t(i)];
        if (d.has_disk() || !d.led_blink) continue;
        d.access_lamp = blink_phase_ ? FloppyDrive::kLampDisk : FloppyDrive::kLampOff;
        status_changed();
    }
}

FloppyDrives::DriveStatus FloppyDrives::drive_status(int drive) const {
    const FloppyDrive& d = drives_[size_t(drive & 3)];
    DriveStatus s;
    s.access_lamp = d.access_lamp;
    s.eject_lamp = d.eject_lamp;
    s.name = d.has_disk() ? shown_file_name(std::string_view(d.image_path.data())) : std::string_view();
    s.locked = d.eject_inhibit && (d.has_disk() || d.inserting());
    return s;
}

}  // namespace mivoda
