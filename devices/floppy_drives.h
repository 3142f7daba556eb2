// The board's floppy drives behind the controller (E94005, E94007): the four drive
// slots with their disk images, the drive option port that ejects, locks and blinks
// drives 0 and 1, the access drive select, the drives' lamps, and the insertion
// delay after which a new disk becomes visible to the guest. The uPD72065 itself
// is devices/fdc; it reads and writes the access drive's image through here.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/bus.h"
#include "core/serializer.h"
#include "devices/floppy_image.h"

namespace mivoda {

class Ioc;

struct FloppyDrive {
    // The access lamp's states.
    static constexpr uint8_t kLampOff = 0;     // no disk (or the blink's dark phase)
    static constexpr uint8_t kLampDisk = 1;    // a disk is in (or the blink's lit phase)
    static constexpr uint8_t kLampAccess = 2;  // the drive is selected for access

    std::array<char, kImagePathMax> image_path{};    // empty: no disk
    std::array<char, kImagePathMax> pending_path{};  // drives 0-1: being inserted
    ImageType image_type = ImageType::None;
    bool write_protect = false;
    bool eject_inhibit = false;  // drives 0-1, latched from the option port
    bool led_blink = false;      // drives 0-1, latched from the option port
    uint8_t access_lamp = kLampOff;
    bool eject_lamp = false;  // lit while a disk is in and may be ejected
    FloppyImage image;

    bool has_disk() const { return image_path[0] != '\0'; }
    bool inserting() const { return pending_path[0] != '\0'; }

    // Save state: the drive record without its paths (the state file names them
    // apart, and FloppyDrives::restore_image puts them back) and without the image
    // tables, which are read from the image again. States before version 3 also
    // held whether the drive's menu command was enabled, which is now worked out
    // from the record (FloppyDrives::drive_status).
    template <class S>
    void serialize(S& s) {
        s.io(image_type, ImageType::Dim);
        s.io(write_protect);
        s.io(eject_inhibit);
        s.io(led_blink);
        s.io(access_lamp, kLampAccess);
        s.io(eject_lamp);
        s.removed(true, Until{3});  // the menu command's state; older layouts get "enabled"
    }
};

class FloppyDrives {
public:
    static constexpr int kDrives = 4;
    // Drives 0 and 1 are the machine's own; 2 and 3 never hold a disk.
    static constexpr int kBuiltInDrives = 2;
    static constexpr int kInsertionFrames = 3;
    static constexpr uint8_t kNoDrive = 0xFF;
    static constexpr uint8_t kResetAccessDrive = 2;

    // Ports in the controller's page (the address's low 13 bits).
    static constexpr uint32_t kOptionPort = 0x0005;       // read: drive status; write: drive option
    static constexpr uint32_t kAccessDrivePort = 0x0007;  // write: access drive select; reads 0

    // Drive option bits. Bits 0-1 select drives 0 and 1; the others act on a drive
    // when its select bit falls, as they stood before.
    static constexpr uint8_t kOptionSelect0 = 0x01;
    static constexpr uint8_t kOptionEject = 0x20;
    static constexpr uint8_t kOptionEjectInhibit = 0x40;
    static constexpr uint8_t kOptionLedBlink = 0x80;
    // Drive status: a selected drive 0 or 1 holds a disk.
    static constexpr uint8_t kStatusDiskIn = 0x80;
    // Access drive select: bit 7 selects the drive in bits 0-1, clear selects none.
    static constexpr uint8_t kAccessSelect = 0x80;
    static constexpr uint8_t kAccessDriveMask = 0x03;

    // Drive events (a disk in or out) go to the I/O controller.
    explicit FloppyDrives(Ioc& ioc) : ioc_(ioc) {}

    // Whether a page address is one of these ports; the rest of the page is the
    // controller's.
    static bool decodes(uint32_t address) {
        const uint32_t port = address & Bus::kPageMask;
        return port == kOptionPort || port == kAccessDrivePort;
    }

    // The machine reset, after the controller's: the option latches and the access
    // drive; disks in drives 0 and 1 stay in, pending insertions are dropped.
    void reset();
    // The two ports (other addresses read 0 and ignore writes).
    uint8_t read(uint32_t address);
    void write(uint32_t address, uint8_t value);

    // The insertion countdown, once at the end of every frame: a pending disk
    // becomes visible to the guest when it runs out.
    void disk_change_countdown();

    // Puts an image into drive 0 or 1: type and write protect at once (a D88 header
    // may add write protect), the path after the insertion delay. False, with the
    // drive untouched, for another drive or a path that is empty or too long.
    bool insert(int drive, std::string_view path, bool write_protect, ImageType type);
    // Empties a drive at once.
    void eject(int drive);

    // The status display's 500 ms timer: an empty drive asked to blink flashes.
    void blink_tick();

    // What the status display and the menu show for a drive.
    struct DriveStatus {
        uint8_t access_lamp = FloppyDrive::kLampOff;
        bool eject_lamp = false;
        std::string_view name;  // the image's file name, empty without a disk; valid
                                // until the drive's next insertion or ejection
        // The guest inhibits ejecting the disk that is in, or going in: the user
        // cannot change it either.
        bool locked = false;
    };
    DriveStatus drive_status(int drive) const;
    // Advances whenever the status display or the menu bar needs redrawing.
    uint32_t status_generation() const { return status_generation_; }

    const FloppyDrive& drive(int d) const { return drives_[size_t(d & 3)]; }
    uint8_t access_drive() const { return access_drive_; }
    uint8_t insertion_countdown() const { return countdown_; }
    // The drive the controller works on; none while no drive is selected.
    FloppyDrive* access() { return access_drive_ < kDrives ? &drives_[access_drive_] : nullptr; }
    const FloppyDrive* access() const { return access_drive_ < kDrives ? &drives_[access_drive_] : nullptr; }

    // Save state: the drive records, the access drive, the option latch, the
    // countdown and the blink phase; the image paths travel on their own
    // (restore_image).
    template <class S>
    void serialize(S& s) {
        s.io(drives_);
        s.io(access_drive_);
        s.io(option_);
        s.io(countdown_, uint8_t(kInsertionFrames));
        s.io(blink_phase_);
    }
    // Puts an image path and a pending path back into drive 0 or 1 and reads the
    // image's tables again; the rest of the record comes from the state, except
    // that a read-only file or a D88 header marked protected makes the drive write
    // protected whatever the state says. Paths that do not fit a drive are refused
    // with the drive left as it was. The caller has checked the files.
    bool restore_image(int drive, std::string_view image_path, std::string_view pending_path);
    void after_load();

private:
    void write_option(uint8_t value);
    void select_access_drive(uint8_t value);
    void status_changed() { ++status_generation_; }

    Ioc& ioc_;
    std::array<FloppyDrive, kDrives> drives_{};
    uint8_t access_drive_ = kResetAccessDrive;
    uint8_t option_ = 0;
    uint8_t countdown_ = 0;
    bool blink_phase_ = false;
    uint32_t status_generation_ = 0;
};

}  // namespace mivoda
