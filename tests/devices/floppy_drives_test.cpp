// The floppy drives behind the controller, alone: the drive option port, the access
// drive select and its lamps, insertion and ejection, and what the front end is
// shown; and a state of the layout before the drives had a part of their own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/irq.h"
#include "machine/machine.h"
#include "machine/save_state.h"
#include "devices/floppy_drives.h"
#include "devices/floppy_fixtures.h"
#include "devices/ioc.h"
#include "support/machine_fixture.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

constexpr uint32_t kData = 0xE94003, kOption = 0xE94005, kSelect = 0xE94007;
constexpr uint8_t kEject = FloppyDrives::kOptionEject, kInhibit = FloppyDrives::kOptionEjectInhibit;

// The drives with nothing but the I/O controller they report drive events to.
struct DrivesAlone {
    CpuContext cpu;
    Irq irq{cpu};
    Ioc ioc{irq};
    FloppyDrives drives{ioc};
    test::TempDir dir;

    DrivesAlone() {
        ioc.reset();
        drives.reset();
    }
    std::string image(const std::string& name) {
        const std::string p = (dir.path() / name).string();
        test::write_file(p, test::pattern_bytes(kRawImageSize));
        return p;
    }
    // A disk in `drive`, the insertion delay run out.
    void put_disk(int drive) {
        ASSERT_TRUE(drives.insert(drive, image("d" + std::to_string(drive) + ".xdf"), false, ImageType::Raw));
        for (int f = 0; f < FloppyDrives::kInsertionFrames; ++f) drives.disk_change_countdown();
    }
    // The guest latches `options` for drive 0 by raising and dropping its select bit.
    void latch0(uint8_t options) {
        drives.write(kOption, uint8_t(options | FloppyDrives::kOptionSelect0));
        drives.write(kOption, 0x00);
    }
};

TEST(FloppyDrivesAlone, TheDrivePortsWorkWithoutAController) {
    DrivesAlone d;
    EXPECT_TRUE(FloppyDrives::decodes(kOption));
    EXPECT_TRUE(FloppyDrives::decodes(kSelect));
    for (const uint32_t a : {0xE94001u, 0xE94003u, 0xE94000u, 0xE95FFFu}) EXPECT_FALSE(FloppyDrives::decodes(a)) << a;
    d.ioc.write(0xE9C001, 0x02);  // drive events on
    d.put_disk(0);
    EXPECT_TRUE(d.irq.pending(1)) << "the disk's arrival is a drive event";
    d.drives.write(kOption, FloppyDrives::kOptionSelect0);
    EXPECT_EQ(d.drives.read(kOption), FloppyDrives::kStatusDiskIn);
    d.drives.write(kSelect, FloppyDrives::kAccessSelect | 0);
    EXPECT_EQ(d.drives.access_drive(), 0);
    EXPECT_EQ(d.drives.access(), &d.drives.drive(0));
    EXPECT_EQ(d.drives.drive_status(0).access_lamp, FloppyDrive::kLampAccess);
    d.drives.write(kSelect, 0x00);
    EXPECT_EQ(d.drives.access(), nullptr);
    EXPECT_EQ(d.drives.drive_status(0).access_lamp, FloppyDrive::kLampDisk);
    // Eject through the option port: the disk goes at once.
    d.cpu.irq_ack(1);
    d.latch0(kEject);
    EXPECT_FALSE(d.drives.drive(0).has_disk());
    EXPECT_TRUE(d.irq.pending(1));
    EXPECT_EQ(d.drives.drive_status(0).access_lamp, FloppyDrive::kLampOff);
}

// A reset while a disk is on its way in does not take it back: it arrives when the
// insertion delay runs out, as a drive event, and the drive reports it.
TEST(FloppyDrivesAlone, AResetDuringTheInsertionDelayKeepsTheDiskGoingIn) {
    for (const int frames_before_reset : {0, FloppyDrives::kInsertionFrames - 1}) {
        SCOPED_TRACE(frames_before_reset);
        DrivesAlone d;
        d.ioc.write(0xE9C001, 0x02);  // drive events on
        ASSERT_TRUE(d.drives.insert(1, d.image("b.xdf"), false, ImageType::Raw));
        for (int f = 0; f < frames_before_reset; ++f) d.drives.disk_change_countdown();
        d.ioc.reset();
        d.drives.reset();
        d.ioc.write(0xE9C001, 0x02);
        EXPECT_FALSE(d.drives.drive(1).has_disk());
        for (int f = frames_before_reset; f < FloppyDrives::kInsertionFrames; ++f) d.drives.disk_change_countdown();
        EXPECT_TRUE(d.drives.drive(1).has_disk());
        EXPECT_TRUE(d.irq.pending(1)) << "the arrival is a drive event";
        d.drives.write(kOption, uint8_t(FloppyDrives::kOptionSelect0 << 1));
        EXPECT_EQ(d.drives.read(kOption), FloppyDrives::kStatusDiskIn);
    }
}

// The guest's eject inhibit locks the drive for the user too: the disk that is in
// or on its way in cannot be changed from the menu. The lock follows the drive, in
// whatever order the disk and the inhibit came.
TEST(FloppyDrivesAlone, EjectInhibitLocksTheDiskThatIsInOrGoingIn) {
    struct Case {
        const char* what;
        bool inhibit_first;  // the inhibit latched before the disk was inserted
        int frames;          // of the insertion delay run afterwards
        bool locked, eject_lamp;
    };
    const Case cases[] = {
        {"inhibit, then a disk going in", true, 0, true, false},
        {"inhibit, then a disk that arrived", true, FloppyDrives::kInsertionFrames, true, false},
        {"a disk going in, then inhibit", false, 0, true, false},
        {"a disk going in, then inhibit, then it arrives", false, FloppyDrives::kInsertionFrames, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DrivesAlone d;
        if (c.inhibit_first) d.latch0(kInhibit);
        ASSERT_TRUE(d.drives.insert(0, d.image("x.xdf"), false, ImageType::Raw));
        if (!c.inhibit_first) d.latch0(kInhibit);
        for (int f = 0; f < c.frames; ++f) d.drives.disk_change_countdown();
        const FloppyDrives::DriveStatus s = d.drives.drive_status(0);
        EXPECT_EQ(s.locked, c.locked);
        EXPECT_EQ(s.eject_lamp, c.eject_lamp);
        // Releasing the inhibit unlocks it.
        d.latch0(0x00);
        EXPECT_FALSE(d.drives.drive_status(0).locked);
        EXPECT_EQ(d.drives.drive_status(0).eject_lamp, c.frames > 0);
    }
    // An empty drive under inhibit is not locked: a disk may go in.
    DrivesAlone d;
    d.latch0(kInhibit);
    EXPECT_TRUE(d.drives.drive(0).eject_inhibit);
    EXPECT_FALSE(d.drives.drive_status(0).locked);
    EXPECT_FALSE(d.drives.drive_status(1).locked);
}

TEST(FloppyDrivesAlone, ChangesTheFrontEndShowsAdvanceTheStatusGeneration) {
    DrivesAlone d;
    struct Step {
        const char* what;
        void (*act)(DrivesAlone&);
        bool changes;
    };
    const Step steps[] = {
        {"insert", [](DrivesAlone& x) { ASSERT_TRUE(x.drives.insert(0, x.image("a.xdf"), false, ImageType::Raw)); },
         false},
        {"a frame of the delay", [](DrivesAlone& x) { x.drives.disk_change_countdown(); }, false},
        {"the disk arrives",
         [](DrivesAlone& x) {
             for (int f = 1; f < FloppyDrives::kInsertionFrames; ++f) x.drives.disk_change_countdown();
         },
         true},
        {"inhibit", [](DrivesAlone& x) { x.latch0(kInhibit); }, true},
        {"inhibit again", [](DrivesAlone& x) { x.latch0(kInhibit); }, false},
        {"a locked drive takes a disk on its way in",
         [](DrivesAlone& x) { ASSERT_TRUE(x.drives.insert(0, x.image("b.xdf"), false, ImageType::Raw)); }, true},
        {"select drive 0", [](DrivesAlone& x) { x.drives.write(kSelect, 0x80); }, true},
        {"select it again", [](DrivesAlone& x) { x.drives.write(kSelect, 0x80); }, false},
        {"eject", [](DrivesAlone& x) { x.drives.eject(0); }, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        const uint32_t before = d.drives.status_generation();
        s.act(d);
        EXPECT_EQ(d.drives.status_generation() != before, s.changes);
    }
}

// ---- save states ----

class FloppyDrivesState : public test::MachineTest {};

// A state of format version 2 held the drive records inside the controller's part,
// with the menu command's state after each; they load into the drives, and the
// lock is the drive's own whatever that stored flag said.
TEST_F(FloppyDrivesState, AVersion2StatePutsTheDriveRecordsIntoTheDrives) {
    const std::string p = (dir / "a.xdf").string();
    test::write_file(p, test::pattern_bytes(kRawImageSize));
    ASSERT_TRUE(m->floppy_drives.insert(0, p, false, ImageType::Raw));
    for (int f = 0; f < FloppyDrives::kInsertionFrames; ++f) m->floppy_drives.disk_change_countdown();
    m->bus.write8(kOption, uint8_t(kInhibit | 0x81));  // drive 0 latches inhibit and blink ...
    m->bus.write8(kOption, 0x02);                      // ... and drive 1 stays selected
    m->bus.write8(kSelect, 0x80);
    for (const uint8_t b : {0x0F, 0x00, 0x07}) m->bus.write8(kData, b);  // SEEK to cylinder 7
    ASSERT_TRUE(m->floppy_drives.insert(1, p, true, ImageType::Raw));    // on its way in
    const std::vector<uint8_t> v2 = capture_state(*m, 2);

    rebuild();
    ASSERT_TRUE(apply_state(*m, v2.data(), v2.size(), 2));
    const FloppyDrive& d0 = m->floppy_drives.drive(0);
    EXPECT_EQ(d0.image_type, ImageType::Raw);
    EXPECT_TRUE(d0.eject_inhibit);
    EXPECT_TRUE(d0.led_blink);
    EXPECT_EQ(d0.access_lamp, FloppyDrive::kLampAccess);
    EXPECT_FALSE(d0.eject_lamp);
    EXPECT_TRUE(m->floppy_drives.drive(1).write_protect);
    EXPECT_EQ(m->floppy_drives.access_drive(), 0);
    EXPECT_EQ(m->fdc.pcn(), 7) << "the controller's part before the drives'";
    EXPECT_EQ(m->floppy_drives.insertion_countdown(), FloppyDrives::kInsertionFrames);
    EXPECT_EQ(m->bus.read8(kOption), 0x00) << "drive 1 is selected, its disk not in yet";
    // The paths travel in the file's header; put back, drive 0 is locked as the
    // guest left it.
    ASSERT_TRUE(m->floppy_drives.restore_image(0, p, ""));
    EXPECT_TRUE(m->floppy_drives.drive_status(0).locked);
}

}  // namespace
}  // namespace mivoda
