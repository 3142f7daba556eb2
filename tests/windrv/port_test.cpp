// The port, the unit table and the commands on whole drives.
#include <sys/statvfs.h>

#include "bridge_fixture.h"

namespace mivoda {
namespace {

class WinDrvPort : public test::Bridge {};

TEST_F(WinDrvPort, SignatureAndTheUndecodedHalf) {
    // A fault shows in the bus status, not in the value returned, and it stays there until
    // cleared. The status is therefore set to OK before each access whose outcome matters.
    bus().status = kBusOk;
    EXPECT_EQ(bridge->read(0xE9F000), 'W');
    EXPECT_EQ(bridge->read(0xE9FFFF), 'W');
    EXPECT_EQ(bus().status, kBusOk);
    EXPECT_EQ(bridge->read(0xE9E800), 0);
    EXPECT_EQ(bus().status, kBusReadFault);
    bus().status = kBusOk;
    bridge->write(0xE9E000, 0);
    EXPECT_EQ(bus().status, kBusWriteFault);
    // Through the machine's own page table as well.
    EXPECT_EQ(m->bus.access_read(0xE9F001), 'W');
}

TEST_F(WinDrvPort, LeadingRemovableMediaAreHidden) {
    const struct {
        // Hiding works from the front of the list and stops at the first fixed directory or after
        // two. RFR hides A but keeps the later removable C, and RRRF hides A and B but keeps C.
        const char* removable;  // one letter per configured directory: R removable, F fixed
        bool hide;
        const char* units;  // the directories that become units
    } cases[] = {
        {"RRFF", true, "CD"}, {"RFFR", true, "BCD"},   {"RFR", true, "BC"},
        {"RRRF", true, "CD"},  // at most two are hidden
        {"FRR", true, "ABC"}, {"RRFF", false, "ABCD"}, {"", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.removable);
        Settings s;
        s.WinDrvFDD = c.hide;
        test::FakeDrives fake;
        const std::string kinds = c.removable;
        for (size_t i = 0; i < kinds.size(); ++i) {
            // The last letter of each path marks its place in the list, so the unit roots can be
            // read back as a short string: /host/C and /host/D give "CD".
            s.WinDrvDir[i] = std::string("/host/") + char('A' + i);
            if (kinds[i] == 'R') fake.removable.insert(s.WinDrvDir[i]);
        }
        // A separate bridge with its own settings is used for each row. It must be reset after the
        // list is filled, since that is when the units are formed.
        WinDrv table(bus(), cpu, s, fake, rec);
        table.reset();
        std::string units;
        for (int u = 0; u < table.unit_count(); ++u) units += table.unit_root(u).back();
        EXPECT_EQ(units, c.units);
    }
}

// Slot 0 is the fixture's own directory and slot 2 stays empty, so /d in slot 3 is never reached
// and the count is 2.
TEST_F(WinDrvPort, ListEndsAtTheFirstEmptyKey) {
    settings.WinDrvDir[1] = "/b";
    settings.WinDrvDir[3] = "/d";
    bridge->reset();
    EXPECT_EQ(bridge->unit_count(), 2);
}

// The answer is the smaller of the configured units and the drive letters left, counting A as 0.
// From 24 only Y and Z remain, so five units become 2; from 26 upwards the answer is 0.
TEST_F(WinDrvPort, InitialiseReportsUnitsThatFitBeforeZ) {
    for (int i = 0; i < 5; ++i) settings.WinDrvDir[i] = (dir / ("u" + std::to_string(i))).string();
    bridge->reset();
    const struct {
        uint8_t first_drive;
        uint8_t units;
    } cases[] = {{2, 5}, {21, 5}, {24, 2}, {25, 1}, {26, 0}, {200, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.first_drive));
        // The first drive number travels in the top byte of the operand. The byte that takes the
        // answer starts as 0xEE, so a command that wrote nothing would be noticed.
        request(WinDrv::kInitialise, 0xEE, 0, 0, uint32_t(c.first_drive) << 24);
        EXPECT_EQ(bus().read8(kRequest + WinDrv::kReqByte), c.units);
    }
}

TEST_F(WinDrvPort, InitialiseClosesEveryFile) {
    test::write_text(root() / "A.TXT", "abc");
    ASSERT_EQ(open_file("\\", "A", "TXT", WinDrv::kModeRead), 0);
    request(WinDrv::kInitialise);
    // The guest's control block still looks open after the command, but the bridge no longer has a
    // file for it. The second open uses another control block to show that no earlier opening is
    // left to conflict with.
    EXPECT_EQ(read(3), WinDrv::kErrFailed);
    EXPECT_EQ(open_file("\\", "A", "TXT", WinDrv::kModeRead, kFcb + 0x100), 0);
}

TEST_F(WinDrvPort, BitSevenOfTheCommandIsIgnored) {
    std::filesystem::create_directory(root() / "HERE");
    // Both an existing and a missing directory are asked for, so a command that was skipped, or
    // one that gave a fixed answer, could not pass.
    for (uint8_t code : {uint8_t(WinDrv::kCheckDirectory), uint8_t(WinDrv::kCheckDirectory | 0x80)}) {
        SCOPED_TRACE(int(code));
        put_name(kName, "\\HERE\\", "", "");
        EXPECT_EQ(request(code, 0, kName), 0);
        put_name(kName, "\\GONE\\", "", "");
        EXPECT_EQ(request(code, 0, kName), WinDrv::kErrNotFound);
    }
    test::write_text(root() / "A.TXT", "abc");
    ASSERT_EQ(open_file("\\", "A", "TXT", WinDrv::kModeRead), 0);
    EXPECT_EQ(request(WinDrv::kClose | 0x80, 0, 0, 0, kFcb), 0);
    EXPECT_EQ(open_file("\\", "A", "TXT", WinDrv::kModeRead, kFcb + 0x100), 0);  // closed, so no -33
}

TEST_F(WinDrvPort, DriveCommandsAndUnknownCodes) {
    cpu.d[0] = 0x12345678;
    request(WinDrv::kDriveControl, WinDrv::kDriveStatusQuery);
    EXPECT_EQ(bus().read8(kRequest + WinDrv::kReqByte), WinDrv::kDriveStatusReady);
    // The whole register must be zero, not just its low byte, hence the wide value put there
    // beforehand.
    EXPECT_EQ(cpu.d[0], 0u);
    request(WinDrv::kDriveControl, 1);
    EXPECT_EQ(bus().read8(kRequest + WinDrv::kReqByte), 1);
    // The 77 is placed where the result comes back, which tells three outcomes apart: an error,
    // success as 0, and a code that is not handled, which leaves 77 in place.
    EXPECT_EQ(request(WinDrv::kDriveParameters, 0, 0, 77), WinDrv::kErrFailed);
    for (uint8_t code : {WinDrv::kFlush, WinDrv::kMediaCheck, WinDrv::kLock})
        EXPECT_EQ(request(code, 0, 0, 77), 0) << int(code);
    for (uint8_t code : {uint8_t(WinDrv::kDiskRead), uint8_t(WinDrv::kDiskWrite), uint8_t(WinDrv::kIoControl),
                         uint8_t(0x3F), uint8_t(0x59), uint8_t(0x00)})
        EXPECT_EQ(request(code, 0, 0, 77), 77) << int(code);  // the header is left alone
}

TEST_F(WinDrvPort, AnOutOfRangeUnitKeepsTheCurrentDrive) {
    const auto second = dir / "second";
    std::filesystem::create_directory(second);
    // ONLYB exists in the second directory alone, so finding it tells which unit answered.
    std::filesystem::create_directory(second / "ONLYB");
    settings.WinDrvDir[1] = second.string();
    bridge->reset();
    put_name(kName, "\\ONLYB\\", "", "");
    EXPECT_EQ(request(WinDrv::kCheckDirectory, 0, kName, 0, 0, 0), WinDrv::kErrNotFound);
    EXPECT_EQ(request(WinDrv::kCheckDirectory, 0, kName, 0, 0, 1), 0);
    // Unit 9 does not exist, so the request runs on the unit chosen last, here unit 1. The result
    // depends on the request before it; the order of these four lines matters.
    EXPECT_EQ(request(WinDrv::kCheckDirectory, 0, kName, 0, 0, 9), 0);
    EXPECT_EQ(request(WinDrv::kCheckDirectory, 0, kName, 0, 0, 0), WinDrv::kErrNotFound);
}

TEST_F(WinDrvPort, FreeSpaceRecordAgreesWithTheHost) {
    constexpr uint32_t kRecord = 0x5000;
    const int32_t bytes = request(WinDrv::kFreeSpace, 0, kRecord);
    const uint32_t free_clusters = peek16(kRecord), total = peek16(kRecord + 2);
    const uint32_t sectors = peek16(kRecord + 4), sector_bytes = peek16(kRecord + 6);
    // The record holds four 16-bit words: free clusters, total clusters, sectors per cluster and
    // bytes per sector. The result is the product of the first, third and fourth, and must stay
    // positive as a signed number: 65535 clusters of 32768 bytes, for example, make 2,147,450,880,
    // just below the limit.
    EXPECT_EQ(uint32_t(bytes), free_clusters * sectors * sector_bytes);
    EXPECT_LE(free_clusters, total);
    EXPECT_GE(bytes, 0);
    struct statvfs vfs {};
    ASSERT_EQ(::statvfs(root().c_str(), &vfs), 0);
    const uint64_t host_free = uint64_t(vfs.f_bavail) * vfs.f_frsize;
    // The clamp at 65535 clusters only ever reports less than the host has.
    EXPECT_LE(uint64_t(bytes), host_free);
    // A count of 65535 may have been clamped, so equality with the host is required only below it.
    if (free_clusters < 0xFFFF) {
        EXPECT_EQ(uint64_t(bytes), host_free);
    }

    // With no unit at all there is nothing to ask.
    Settings none;
    // This bridge is not the one the fixture's request() drives, so the call is made by hand:
    // header in memory, its address in A5, the code in D0, and then a write to the port, which
    // runs the command.
    WinDrv empty(bus(), cpu, none, drives, rec);
    empty.reset();
    EXPECT_EQ(empty.unit_count(), 0);
    poke32(kRecord, 0xAAAAAAAA);
    poke(kRequest, std::string(WinDrv::kRequestSize, '\0'));
    poke32(kRequest + WinDrv::kReqOperand1, kRecord);
    cpu.a[5] = kRequest;
    cpu.d[0] = WinDrv::kFreeSpace;
    empty.write(kPort, 0);
    EXPECT_EQ(peek32(kRequest + WinDrv::kReqOperand2), 0u);
    EXPECT_EQ(peek32(kRecord), 0xAAAAAAAAu);
}

}  // namespace
}  // namespace mivoda
