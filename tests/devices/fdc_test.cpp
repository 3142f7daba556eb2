// uPD72065 floppy controller: command and result phases, data transfer by mode,
// abnormal ends, the drive ports, insertion and ejection, lamps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "devices/floppy_fixtures.h"
#include "support/machine_fixture.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

// The four registers sit at odd addresses. kMsr is the main status; kData takes commands,
// parameters and data and returns data and results; kOption reads the drive status and takes the
// eject, inhibit and blink controls; kSelect picks the access drive.
constexpr uint32_t kMsr = 0xE94001, kData = 0xE94003, kOption = 0xE94005, kSelect = 0xE94007;

// Command bytes (MFM bit set as drivers send them; MT is bit 7).
constexpr uint8_t kReadData = 0x46, kReadDataMt = 0xC6, kWriteData = 0x45, kReadId = 0x4A, kWriteId = 0x4D,
                  kSeek = 0x0F, kRecalibrate = 0x07, kSenseInt = 0x08, kSenseDrive = 0x04, kSpecify = 0x03,
                  kReadDiag = 0x42, kScanEqual = 0x51;

// Two heads of eight 1024-byte records per cylinder, with r counted from 1. (5,1,1) gives
// (11*8+0)*1024 = 90112.
size_t raw_offset(int c, int h, int r) { return size_t(((c * 2 + h) * 8 + (r - 1)) * 1024); }

// Commands go through the machine's bus as a guest would send them. The terminal count and the
// insertion countdown are called directly, since these tests run neither a DMA transfer nor
// frames.
class FdcTest : public test::MachineTest {
protected:
    // Runs before each test and again from fresh(), so a table case starts from the same reset
    // state as the test itself.
    void SetUp() override {
        m->ioc.reset();
        reset();
    }
    // The floppy part of the machine reset: the controller, then the drives.
    void reset() {
        m->fdc.reset();
        m->floppy_drives.reset();
    }
    // A new machine for the next case of a table.
    void fresh() {
        rebuild();
        SetUp();
    }

    uint8_t rd(uint32_t a) { return m->bus.read8(a); }
    void wr(uint32_t a, uint8_t v) { m->bus.write8(a, v); }
    uint8_t msr() { return rd(kMsr); }
    // Sends the bytes to the data port without looking at the main status in between. Also used
    // for the ID bytes that WRITE ID takes in its data phase.
    void cmd(std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) wr(kData, b);
    }
    // Each read takes the next byte, be it sector data or a result. Tests that don't care about a
    // result call this just to drain it.
    std::vector<uint8_t> read_data(size_t n) {
        std::vector<uint8_t> v(n);
        for (auto& b : v) b = rd(kData);
        return v;
    }
    void write_data(const uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; ++i) wr(kData, p[i]);
    }
    // Reads `n` result bytes; none may be left afterwards.
    std::vector<uint8_t> results(size_t n) {
        std::vector<uint8_t> v = read_data(n);
        // 0x80 is ready with no command in progress. With result bytes still waiting the status
        // would normally be 0xD0.
        EXPECT_EQ(msr(), 0x80) << "results left over";
        return v;
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    // Inserts a file into `drive` and lets the insertion delay run out.
    void put_disk(int drive, const std::string& name, const std::vector<uint8_t>& contents, bool wp = false) {
        test::write_file(path(name), contents);
        // The image type follows from the name, so `name` needs the right extension. A failing
        // ASSERT here leaves this helper but not the calling test, which goes on without the disk.
        ASSERT_TRUE(m->floppy_drives.insert(drive, path(name), wp, image_type_for_name(name)));
        // insert() only starts the countdown; the drive has no disk until it has been stepped
        // kInsertionFrames times.
        for (int f = 0; f < FloppyDrives::kInsertionFrames; ++f) m->floppy_drives.disk_change_countdown();
        ASSERT_TRUE(m->floppy_drives.drive(drive).has_disk());
    }
    // Returns the image contents as the reference to compare against. The file is disk<drive>.xdf,
    // the name under which tests read it back, and both drives get the same bytes.
    std::vector<uint8_t> put_raw(int drive = 0, bool wp = false) {
        std::vector<uint8_t> image = test::pattern_bytes(kRawImageSize, 11);
        put_disk(drive, "disk" + std::to_string(drive) + ".xdf", image, wp);
        return image;
    }
    // Bit 7 makes the selection valid and the low bits name the drive. With bit 7 clear no drive
    // is selected.
    void select(int drive) { wr(kSelect, uint8_t(0x80 | drive)); }
    bool fdc_request() { return (m->ioc.status() & Ioc::kFdcRequest) != 0; }
    void clear_request() { m->ioc.fdc_clear_request(); }
    // An n below 1024 gives the start of the sector, which is what a read with a smaller N
    // delivers from a raw image.
    std::vector<uint8_t> sector(const std::vector<uint8_t>& image, int c, int h, int r, size_t n = 1024) {
        const size_t at = raw_offset(c, h, r);
        return std::vector<uint8_t>(image.begin() + long(at), image.begin() + long(at + n));
    }
};

// ---- registers and phases ----

TEST_F(FdcTest, PageDecodesFourRegistersOnly) {
    put_raw();
    // Points the drive status at drive 0, which holds a disk, so that kOption has something other
    // than 0 to show.
    wr(kOption, 0x01);
    for (uint32_t a : {0xE94000u, 0xE94002u, 0xE94009u, 0xE95FFFu, 0xE94007u}) EXPECT_EQ(rd(a), 0) << std::hex << a;
    // Nonzero values from the two readable registers show that the zeros above come from the
    // decoding and not from a device that doesn't answer.
    EXPECT_EQ(rd(kMsr), 0x80);
    EXPECT_EQ(rd(kOption), 0x80);
    // Writes elsewhere in the page do nothing, not even start a command.
    wr(0xE94009, kSenseInt);
    // Had the status register taken this as a command, two result bytes would be waiting and the
    // status would read 0xD0.
    wr(kMsr, kSenseInt);
    EXPECT_EQ(msr(), 0x80);
}

TEST_F(FdcTest, MainStatusFollowsParametersAndResults) {
    put_raw();
    select(0);
    EXPECT_EQ(msr(), 0x80);
    wr(kData, kSeek);
    // 0x80 is ready for a byte, 0x10 is command in progress, and 0x40 means the controller has
    // data for the CPU. So 0x90 asks for a parameter and 0xD0 offers a result.
    EXPECT_EQ(msr(), 0x90);  // parameters awaited
    wr(kData, 0x00);
    EXPECT_EQ(msr(), 0x90);
    wr(kData, 10);
    EXPECT_EQ(msr(), 0x80);  // SEEK has no result bytes
    wr(kData, kSenseDrive);
    wr(kData, 0x00);
    EXPECT_EQ(msr(), 0xD0);
    rd(kData);
    EXPECT_EQ(msr(), 0x80);
    EXPECT_EQ(rd(kData), 0) << "no result left reads 0";
}

TEST_F(FdcTest, SenseInterruptStatusAfterSeekThenNothingPending) {
    put_raw();
    select(0);
    cmd({kSeek, 0x00, 10});
    EXPECT_TRUE(fdc_request());
    // SEEK sets the record register back to 1; the READ ID tests count from there.
    EXPECT_EQ(m->fdc.sector_address().r, 1);
    cmd({kSenseInt});
    // The command byte alone drops the request, before either result byte is read.
    EXPECT_FALSE(fdc_request());
    EXPECT_EQ(msr(), 0xD0);
    EXPECT_EQ(rd(kData), 0x20);
    // The last byte of SENSE INTERRUPT STATUS pending reads as an idle controller.
    EXPECT_EQ(msr(), 0x80);
    EXPECT_EQ(rd(kData), 10);
    cmd({kSenseInt});
    // With no interrupt left to report ST0 is 0x80, the code for an invalid command, while the
    // second byte still gives the present cylinder.
    EXPECT_EQ(results(2), (std::vector<uint8_t>{0x80, 10}));
}

TEST_F(FdcTest, SeekStatusByDiskUnitAndCylinder) {
    // ST0 is made of 0x40 abnormal end, 0x20 seek end, 0x10 equipment check, 0x08 not ready and
    // the unit in the low two bits. Unit 2 with a disk in drive 0 gives 0x40 + 0x10 + 2 = 0x52; an
    // empty drive 0 and unit 3 give 0x40 + 0x08 + 3 = 0x4B.
    struct Case {
        bool disk;
        uint8_t p0;
        uint8_t c_register;  // left by an earlier READ DATA
        uint8_t st0;
    } cases[] = {
        {true, 0x00, 0, 0x20},  {true, 0x01, 0, 0x21},  {true, 0x02, 0, 0x52}, {true, 0x03, 0, 0x53},
        {true, 0x00, 76, 0x20}, {true, 0x00, 77, 0x50}, {true, 0x04, 0, 0x20},  // P0's head bit is not taken by SEEK
        {false, 0x00, 0, 0x48}, {false, 0x03, 0, 0x4B},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "disk " << c.disk << " P0 " << int(c.p0) << " C " << int(c.c_register));
        fresh();
        if (c.disk) put_raw();
        select(0);
        // Loads the C register with the case's value. The cases for C 76 and 77 differ in nothing
        // else, yet one seek succeeds and the other ends with 0x50, although both go to cylinder
        // 33.
        cmd({kReadData, 0x00, c.c_register, 0, 1, 3, 1, 0x1B, 0xFF});
        m->fdc.terminal_count();
        // Drops the request left by READ DATA, so the one expected after the SEEK is the seek's
        // own. The read's seven result bytes are not fetched.
        cmd({kSenseInt});
        read_data(2);
        cmd({kSeek, c.p0, 33});
        EXPECT_TRUE(fdc_request());
        cmd({kSenseInt});
        // The target cylinder is reported even when ST0 says that the seek failed.
        EXPECT_EQ(results(2), (std::vector<uint8_t>{c.st0, 33}));
    }
}

TEST_F(FdcTest, RecalibrateStatusByDiskForceReadyAndAccessDrive) {
    // Forced ready lets drives 0 and 1 recalibrate without a disk. It does not help where there is
    // no such drive: select 0x82 with unit 2 ends with 0x52, and no selection at all ends with
    // 0x50 instead of the 0x48 seen without forcing.
    struct Case {
        bool disk;
        bool force_ready;
        uint8_t select;  // E94007 value
        uint8_t p0;
        uint8_t st0;
    } cases[] = {
        {true, false, 0x80, 0x00, 0x20}, {true, false, 0x80, 0x01, 0x21},  {false, false, 0x80, 0x00, 0x48},
        {false, true, 0x80, 0x00, 0x20}, {false, true, 0x81, 0x00, 0x20},  {false, true, 0x82, 0x02, 0x52},
        {false, true, 0x00, 0x00, 0x50}, {false, false, 0x00, 0x00, 0x48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "disk " << c.disk << " force " << c.force_ready << " select "
                                        << int(c.select));
        fresh();
        if (c.disk) put_raw();
        m->fdc.set_force_ready(c.force_ready);
        wr(kSelect, c.select);
        // Moves away from cylinder 0 first, so the 0 in the final result is the work of
        // RECALIBRATE and not the state after reset.
        cmd({kSeek, 0x00, 40});
        cmd({kSenseInt});
        read_data(2);
        cmd({kRecalibrate, c.p0});
        EXPECT_TRUE(fdc_request());
        cmd({kSenseInt});
        EXPECT_EQ(results(2), (std::vector<uint8_t>{c.st0, 0}));
    }
}

TEST_F(FdcTest, SenseDriveStatusReportsReadyAndWriteProtect) {
    // ST3 has 0x40 for write protected, 0x20 for ready and 0x10 in all these cases, with P0's low
    // three bits below. P0 0x05 on a protected disk gives 0x70 + 5 = 0x75; P0 0x0F gives 0x17
    // because its bit 3 is dropped.
    struct Case {
        bool disk, wp;
        uint8_t p0, st3;
    } cases[] = {
        {true, false, 0x00, 0x30},
        {true, true, 0x05, 0x75},
        {false, false, 0x02, 0x12},
        {false, false, 0x0F, 0x17},
    };
    for (const Case& c : cases) {
        fresh();
        if (c.disk) put_raw(0, c.wp);
        select(0);
        cmd({kSenseDrive, c.p0});
        EXPECT_EQ(results(1), (std::vector<uint8_t>{c.st3}));
        EXPECT_FALSE(fdc_request());
    }
}

TEST_F(FdcTest, UnimplementedCommandsTakeTheirParametersThenReport) {
    // The low five bits choose the command, so 0xE9 is reported as 09h. Commands differ in the
    // parameters they take and the result bytes they leave, and a guest would lose step with the
    // controller if either count were wrong.
    struct Case {
        uint8_t command;
        int parameters;
        const char* message;
        int results;
    } cases[] = {
        {0x09, 8, "Floppy disk controller: command 09h is not implemented.", 7},
        {0x0C, 8, "Floppy disk controller: command 0Ch is not implemented.", 7},
        {0x19, 8, "Floppy disk controller: command 19h is not implemented.", 7},
        {0x1D, 8, "Floppy disk controller: command 1Dh is not implemented.", 7},
        {0xE9, 8, "Floppy disk controller: command 09h is not implemented.", 7},
        {0x00, 0, "Floppy disk controller: command 00h is not implemented.", 0},
        {0x0E, 0, "Floppy disk controller: command 0Eh is not implemented.", 0},
        {0x14, 0, "Floppy disk controller: command 14h is not implemented.", 1},
        {0x1F, 0, "Floppy disk controller: command 1Fh is not implemented.", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.command));
        fresh();
        m->diagnostics.clear();
        wr(kData, c.command);
        for (int i = 0; i < c.parameters; ++i) {
            // The message must wait for the last parameter. A command without parameters skips
            // this loop and reports straight after its first byte.
            EXPECT_EQ(m->diagnostics.waiting(), 0u);
            EXPECT_EQ(msr(), 0x90);
            wr(kData, uint8_t(i));
        }
        EXPECT_EQ(m->diagnostics.take(), std::vector<std::string>{c.message});
        EXPECT_FALSE(fdc_request());
        EXPECT_FALSE(m->fdc.dma_request());
        EXPECT_EQ(msr(), c.results ? 0xD0 : 0x80);
    }
    // In the language the user reads.
    fresh();
    m->diagnostics.clear();
    m->diagnostics.set_language(Language::Japanese);
    wr(kData, 0x00);
    EXPECT_EQ(m->diagnostics.take(), std::vector<std::string>{"FDC - 未実装のコマンド : 00h"});
}

TEST_F(FdcTest, SpecifyHasNoResultAndNoInterrupt) {
    // Needs neither a disk nor a selected drive. The two parameters are taken and the controller
    // is idle again at once.
    cmd({kSpecify, 0xDF, 0x03});
    EXPECT_EQ(msr(), 0x80);
    EXPECT_FALSE(fdc_request());
    EXPECT_EQ(m->diagnostics.waiting(), 0u);
}

// ---- reading ----

TEST_F(FdcTest, ReadDataDeliversSectorLengthBytesPerSector) {
    // Each case reads `sectors` sectors by PIO from (C, H, R) and then either gives
    // the terminal count or reads one byte more.
    struct Case {
        // The result names the record after the last one delivered, and ST0 has 0x04 when the
        // transfer ends on side 1. Reading past EOT adds 0x40 to ST0 and 0x80 to ST1: record 3 on
        // side 1 with EOT 3 ends as 0x44, 0x80 with R 4.
        const char* what;
        uint8_t command, c, h, r, n, eot, dtl;
        std::vector<std::array<int, 3>> sectors;  // (C, H, R) delivered in turn
        // Bytes per sector, 128 << N. N 2 gives 512, and the next sector then starts at its own
        // beginning, not at the unread half of the last. For N 0 the length is DTL, here 0x80. N
        // 0x23 counts as 3 for the length but comes back unmasked in the result.
        size_t length;
        bool overrun;  // end by reading past EOT
        std::vector<uint8_t> result;
    } cases[] = {
        {"one sector, terminal count",
         kReadData,
         2,
         1,
         3,
         3,
         8,
         0xFF,
         {{2, 1, 3}},
         1024,
         false,
         {0x04, 0, 0, 2, 1, 4, 3}},
        {"last sector, read past",
         kReadData,
         2,
         1,
         3,
         3,
         3,
         0xFF,
         {{2, 1, 3}},
         1024,
         true,
         {0x44, 0x80, 0, 2, 1, 4, 3}},
        // clang-format off
        {"two sectors", kReadData, 0, 0, 1, 3, 8, 0xFF, {{0, 0, 1}, {0, 0, 2}}, 1024, false,
         {0x00, 0, 0, 0, 0, 3, 3}},
        {"multi-track crosses to side 1", kReadDataMt, 5, 0, 8, 3, 8, 0xFF, {{5, 0, 8}, {5, 1, 1}}, 1024, false,
         // clang-format on
         {0x04, 0, 0, 5, 1, 2, 3}},
        {"single track ends at EOT",
         kReadData,
         5,
         0,
         8,
         3,
         8,
         0xFF,
         {{5, 0, 8}},
         1024,
         true,
         {0x40, 0x80, 0, 5, 0, 9, 3}},
        {"multi-track past side 1",
         kReadDataMt,
         5,
         1,
         8,
         3,
         8,
         0xFF,
         {{5, 1, 8}},
         1024,
         true,
         {0x44, 0x80, 0, 5, 1, 9, 3}},
        // clang-format off
        {"head masked to one bit", kReadData, 1, 3, 1, 3, 1, 0xFF, {{1, 1, 1}}, 1024, false,
         {0x04, 0, 0, 1, 1, 2, 3}},
        {"N 2: 512 of the 1024", kReadData, 0, 0, 1, 2, 2, 0xFF, {{0, 0, 1}, {0, 0, 2}}, 512, true,
         // clang-format on
         {0x40, 0x80, 0, 0, 0, 3, 2}},
        {"N 0: DTL bytes", kReadData, 0, 0, 4, 0, 8, 0x80, {{0, 0, 4}}, 128, false, {0x00, 0, 0, 0, 0, 5, 0}},
        {"N low five bits", kReadData, 0, 0, 6, 0x23, 8, 0xFF, {{0, 0, 6}}, 1024, false, {0x00, 0, 0, 0, 0, 7, 0x23}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        const std::vector<uint8_t> image = put_raw();
        select(0);
        // The parameters are head and unit, C, H, R, N, EOT, gap length and DTL. An H of 3 gives
        // 0x0C in the first byte; the raw image case expects it to come back as head 1.
        cmd({c.command, uint8_t(c.h << 2), c.c, c.h, c.r, c.n, c.eot, 0x1B, c.dtl});
        // The data phase opens with the last parameter. The DMA request is raised as well, though
        // the bytes are fetched by the CPU here.
        EXPECT_TRUE(m->fdc.dma_request());
        EXPECT_EQ(msr(), 0xD0);
        EXPECT_FALSE(fdc_request());
        for (const auto& s : c.sectors) {
            EXPECT_EQ(read_data(c.length), sector(image, s[0], s[1], s[2], c.length)) << s[0] << s[1] << s[2];
        }
        if (c.overrun) {
            // The byte past EOT ends the command. Its value is not checked here.
            rd(kData);
        } else {
            // Taking the last byte of a sector doesn't end the command; it stays open until the
            // terminal count or one more read.
            EXPECT_FALSE(fdc_request());
            m->fdc.terminal_count();
        }
        EXPECT_FALSE(m->fdc.dma_request());
        EXPECT_TRUE(fdc_request());
        EXPECT_EQ(results(7), c.result);
    }
}

TEST_F(FdcTest, AMissingSectorStillTransfersTheClearedBuffer) {
    put_raw();
    select(0);
    cmd({kReadData, 0x00, 0, 0, 9, 3, 9, 0x1B, 0xFF});  // R 9 is not on a raw disk
    EXPECT_EQ(read_data(1024), std::vector<uint8_t>(1024, 0));
    m->fdc.terminal_count();
    // No error is flagged: ST0 and ST1 are 0, and R moves on to 10 as if record 9 had been read.
    EXPECT_EQ(results(7), (std::vector<uint8_t>{0x00, 0, 0, 0, 0, 10, 3}));
}

// The length is 128 << (N & 0x1F). N 4 and 0x24 ask for 2048 bytes and are accepted, N 5 and 0x25
// ask for 4096 and are refused. N 0 takes its length from DTL, so it fits even at 0xFF.
TEST_F(FdcTest, SectorsLongerThanTheBufferEndAsNotFound) {
    struct Case {
        uint8_t command, n, dtl;
        bool refused;
        uint8_t st1 = 0x04;
    } cases[] = {
        // clang-format off
        {kReadData, 4, 0, false},  {kReadData, 5, 0, true},   {kReadData, 8, 0, true},  {kReadData, 9, 0, true},
        {kReadData, 0x1F, 0, true}, {kReadData, 0x24, 0, false}, {kReadData, 0x25, 0, true},
        {kReadData, 0, 0xFF, false}, {kScanEqual, 6, 0, true}, {kWriteData, 5, 0, true},
        // clang-format on
        {kWriteData, 4, 0, false},
        // READ DIAGNOSTIC keeps the ID registers (C 3, H 0, R 2 from the READ DATA
        // below) and flags the parameters that differ from them.
        {kReadDiag, 7, 0, true, 0x24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "command " << int(c.command) << " N " << int(c.n));
        fresh();
        const std::vector<uint8_t> image = put_raw();
        select(0);
        // Leaves C 3, H 0, R 2 in the ID registers, which the READ DIAGNOSTIC case depends on.
        cmd({kReadData, 0x01, 3, 0, 1, 3, 8, 0x1B, 0xFF});
        m->fdc.terminal_count();
        // Without this the request left by the first read would be taken for a refusal of the
        // second command.
        clear_request();
        read_data(7);
        cmd({c.command, 0x01, 3, 0, 3, c.n, 8, 0x1B, c.dtl});
        EXPECT_EQ(m->fdc.dma_request(), !c.refused);
        EXPECT_EQ(fdc_request(), c.refused);
        if (c.refused) {
            // READ DIAGNOSTIC reports the record in the register, 2; the other commands report the
            // 3 they were given.
            const uint8_t r = c.command == kReadDiag ? 2 : 3;
            EXPECT_EQ(results(7), (std::vector<uint8_t>{0x41, c.st1, 0, 3, 0, r, c.n}));
        } else {
            EXPECT_LE(m->fdc.sector_length(), kSectorBufferSize);
        }
        EXPECT_EQ(test::read_file(path("disk0.xdf")), image);
    }
}

TEST_F(FdcTest, ReadsOfAFullBufferSectorStayInside) {
    // N 4 asks for 2048 bytes from a 1024-byte raw sector: the rest is what the
    // buffer held, and the byte after the sector is never taken from beyond it.
    const std::vector<uint8_t> image = put_raw();
    select(0);
    cmd({kReadData, 0x00, 0, 0, 1, 4, 1, 0x1B, 0xFF});
    const std::vector<uint8_t> got = read_data(2048);
    // Compares the sector's own 1024 bytes and leaves the second half open, as it depends on what
    // the buffer held before.
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 1024, image.begin()));
    EXPECT_EQ(rd(kData), 0);  // ends the command at EOT
    EXPECT_EQ(results(7), (std::vector<uint8_t>{0x40, 0x80, 0, 0, 0, 2, 4}));
}

TEST_F(FdcTest, ReadDiagnosticComparesTheIdRegisters) {
    const std::vector<uint8_t> image = put_raw();
    select(0);
    // Leaves C 1, H 0, R 4 in the registers.
    cmd({kReadData, 0x00, 1, 0, 3, 3, 8, 0x1B, 0xFF});
    m->fdc.terminal_count();
    read_data(7);
    // The first case matches the registers; each of the others differs in one of C, H and R and
    // sets ST1 to 0x24. ST0 stays 0 throughout, so a mismatch does not make the end abnormal.
    struct Case {
        uint8_t c, h, r, st1;
    } cases[] = {{1, 0, 4, 0x00}, {2, 0, 4, 0x24}, {1, 1, 4, 0x24}, {1, 0, 5, 0x24}};
    for (const Case& c : cases) {
        cmd({kReadDiag, 0x00, c.c, c.h, c.r, 3, 8, 0x1B, 0xFF});
        // The sector read is the one the registers name, whatever the parameters say.
        EXPECT_EQ(read_data(1024), sector(image, 1, 0, 4));
        m->fdc.terminal_count();
        EXPECT_EQ(results(7), (std::vector<uint8_t>{0x00, c.st1, 0, 1, 0, 5, 3}));
        // Back to R 4 for the next case.
        cmd({kReadData, 0x00, 1, 0, 3, 3, 8, 0x1B, 0xFF});
        m->fdc.terminal_count();
        read_data(7);
    }
}

TEST_F(FdcTest, ScanEqualComparesWithWildcards) {
    std::vector<uint8_t> image = test::pattern_bytes(kRawImageSize, 3);
    const size_t at = raw_offset(0, 0, 1);
    image[at + 0] = 0x10;
    // 0xFF on the disk matches whatever the CPU sends, so 0x99 and 0x00 both pass at this
    // position.
    image[at + 1] = 0xFF;
    image[at + 2] = 0x30;
    image[at + 3] = 0x40;
    put_disk(0, "scan.xdf", image);
    select(0);
    struct Case {
        // The terminal count may come before the sector is complete: three matching bytes are
        // already a hit, 0x08 in ST2. One wrong byte, such as 0x31 against 0x30, gives 0x04.
        std::vector<uint8_t> bytes;
        uint8_t st2;
    } cases[] = {
        {{0x10, 0x99, 0x30, 0x40}, 0x08},
        {{0x10, 0x00, 0x30}, 0x08},
        {{0x10, 0x20, 0x31, 0x40}, 0x04},
        {{0x11}, 0x04},
    };
    for (const Case& c : cases) {
        // N 0 with DTL 4 makes the sector four bytes long. R stays 1 when the terminal count ends
        // the scan.
        cmd({kScanEqual, 0x00, 0, 0, 1, 0, 1, 0x1B, 4});
        write_data(c.bytes.data(), c.bytes.size());
        m->fdc.terminal_count();
        EXPECT_EQ(results(7), (std::vector<uint8_t>{0x00, 0, c.st2, 0, 0, 1, 0}));
    }
    // Past the last sector the scan ends; the extra byte is dropped.
    cmd({kScanEqual, 0x00, 0, 0, 1, 0, 1, 0x1B, 4});
    const uint8_t five[] = {0x10, 0, 0x30, 0x40, 0x55};
    write_data(five, 5);
    // The fifth byte runs into EOT 1, so the end is abnormal, R has moved to 2 and ST2 shows
    // neither a hit nor a miss.
    EXPECT_EQ(results(7), (std::vector<uint8_t>{0x40, 0x80, 0, 0, 0, 2, 0}));
}

TEST_F(FdcTest, ReadIdOnRawImagesCountsRecordsOneToEight) {
    put_raw();
    select(0);
    // READ ID takes no address. The 12 in its results comes from this seek, and the head from P0.
    cmd({kSeek, 0x00, 12});
    cmd({kSenseInt});
    read_data(2);
    for (int i = 0; i < 10; ++i) {
        // The record returned wraps after 8: i = 7 expects 8 and i = 8 expects 1 again.
        const uint8_t want_r = uint8_t(1 + i % 8);
        cmd({kReadId, 0x04});
        EXPECT_TRUE(fdc_request());
        EXPECT_EQ(results(7), (std::vector<uint8_t>{0x04, 0, 0, 12, 1, want_r, 3})) << i;
        clear_request();
    }
    // With MT and the H register 0, passing R 8 moves to head 1.
    cmd({kSeek, 0x00, 12});  // R back to 1
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(m->fdc.sector_address().h, 0);
        cmd({0xCA, 0x00});
        read_data(7);
    }
    // The eighth READ ID passes R 8, so H becomes 1 and the count starts over at 1.
    EXPECT_EQ(m->fdc.sector_address().h, 1);
    EXPECT_EQ(m->fdc.sector_address().r, 1);
}

TEST_F(FdcTest, ReadIdOnD88ImagesReportsTheStoredIds) {
    // Track row 2 (C 1, H 0) with three odd IDs.
    const test::D88Track t{2, {{1, 0, 0x11, 2, 512}, {0x22, 1, 0x05, 1, 256}, {1, 0, 0xF0, 3, 1024}}};
    put_disk(0, "ids.d88", test::make_d88({test::d88_standard_track(0, 0), t}));
    select(0);
    cmd({kSeek, 0x00, 1});
    cmd({kSenseInt});
    read_data(2);
    const std::vector<std::vector<uint8_t>> ids = {{1, 0, 0x11, 2}, {0x22, 1, 0x05, 1}, {1, 0, 0xF0, 3}};
    for (int i = 0; i < 7; ++i) {
        cmd({kReadId, 0x00});
        // The IDs come round in stored order, so i = 3 expects the first again. ST0 to ST2 stay 0
        // although the second ID disagrees with the position.
        std::vector<uint8_t> want = {0x00, 0, 0};
        want.insert(want.end(), ids[size_t(i % 3)].begin(), ids[size_t(i % 3)].end());
        EXPECT_EQ(results(7), want) << i;
    }
}

TEST_F(FdcTest, D88SectorsAreFoundByTheirIdHeadUnmasked) {
    // On physical head 0: a sector whose ID head byte is 1 and one whose is 2.
    const test::D88Track t{0, {{0, 1, 1, 3, 1024}, {0, 0, 2, 3, 1024}, {0, 2, 3, 1, 256}}};
    const std::vector<uint8_t> file = test::make_d88({t});
    put_disk(0, "h.d88", file);
    select(0);
    struct Case {
        uint8_t h, r, n;
        // The data starts 16 bytes into each sector entry, and the track starts at 0x2B0. The
        // second sector is therefore one entry of 16 + 1024 = 1040 bytes further on.
        size_t position;  // of the data in the file
        size_t length;
    } cases[] = {
        {1, 1, 3, 0x2B0 + 16, 1024},
        {0, 2, 3, 0x2B0 + 1040 + 16, 1024},
        {2, 3, 1, 0x2B0 + 2 * 1040 + 16, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.r));
        // P0 is 0 throughout, so H alone tells the sectors apart. EOT equals R, which limits the
        // command to one sector.
        cmd({kReadData, 0x00, 0, c.h, c.r, c.n, c.r, 0x1B, 0xFF});
        const std::vector<uint8_t> got = read_data(c.length);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), file.begin() + long(c.position)));
        m->fdc.terminal_count();
        // H is carried into ST0 unmasked, so H 2 shows up there as 0x08.
        EXPECT_EQ(results(7), (std::vector<uint8_t>{uint8_t(c.h << 2), 0, 0, 0, c.h, uint8_t(c.r + 1), c.n}));
    }
}

// ---- writing ----

TEST_F(FdcTest, AWrittenSectorReachesTheImageOnTheNextByteOrTheTerminalCount) {
    // Written bytes collect in a buffer. The image file changes when the next sector's first byte
    // arrives or the command ends, so the loop below expects it to lag one sector behind.
    struct Case {
        const char* what;
        uint8_t eot;
        int sectors;      // sectors written from R 2 on
        bool extra_byte;  // end with one more byte instead of the terminal count
        std::vector<uint8_t> result;
    } cases[] = {
        {"one sector, terminal count", 8, 1, false, {0x00, 0, 0, 1, 0, 3, 3}},
        {"one sector, byte past EOT", 2, 1, true, {0x40, 0x80, 0, 1, 0, 3, 3}},
        {"three sectors, terminal count", 8, 3, false, {0x00, 0, 0, 1, 0, 5, 3}},
        {"two sectors, byte past EOT", 3, 2, true, {0x40, 0x80, 0, 1, 0, 4, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        const std::vector<uint8_t> original = put_raw();
        // Each sector gets its own seed, so sectors stored in the wrong order would show.
        auto data = [](int s, size_t i) { return test::pattern_byte(i, 500 + uint32_t(s)); };
        // The image with the first k sectors of the transfer written.
        auto expected = [&](int k) {
            std::vector<uint8_t> image = original;
            for (int s = 0; s < k; ++s)
                for (size_t i = 0; i < 1024; ++i) image[raw_offset(1, 0, 2 + s) + i] = data(s, i);
            return image;
        };
        select(0);
        cmd({kWriteData, 0x00, 1, 0, 2, 3, c.eot, 0x1B, 0xFF});
        EXPECT_TRUE(m->fdc.dma_request());
        for (int s = 0; s < c.sectors; ++s) {
            wr(kData, data(s, 0));
            // The first byte of a sector completes the one before it.
            EXPECT_EQ(test::read_file(path("disk0.xdf")), expected(s)) << "sector " << s;
            for (size_t i = 1; i < 1024; ++i) wr(kData, data(s, i));
            // All 1024 bytes are in, yet the file still lacks this sector. In the three-sector
            // case it holds two of them when the loop ends.
            EXPECT_EQ(test::read_file(path("disk0.xdf")), expected(s)) << "sector " << s;
        }
        EXPECT_FALSE(fdc_request());
        if (c.extra_byte) {
            // This byte stores the sector before it and ends the command at EOT; 0x99 itself
            // reaches no sector.
            wr(kData, 0x99);
        } else {
            m->fdc.terminal_count();
        }
        EXPECT_EQ(test::read_file(path("disk0.xdf")), expected(c.sectors));
        EXPECT_TRUE(fdc_request());
        EXPECT_EQ(results(7), c.result);
    }
}

TEST_F(FdcTest, WriteIdFormatsEightSectorsAndEndsByItself) {
    std::vector<uint8_t> image = put_raw();
    select(0);
    // No seek comes first: the track that gets formatted is named by the C and H of the IDs sent
    // below. 0x3C is the fill byte.
    cmd({kWriteId, 0x04, 3, 2, 0x54, 0x3C});  // P2 says two sectors; eight are taken
    EXPECT_TRUE(m->fdc.dma_request());
    for (int r = 1; r <= 8; ++r) {
        EXPECT_FALSE(fdc_request());
        // One ID per sector: C, H, R, N.
        cmd({5, 1, uint8_t(r), 3});
    }
    // The eighth ID ends the command without a terminal count.
    EXPECT_FALSE(m->fdc.dma_request());
    EXPECT_TRUE(fdc_request());
    EXPECT_EQ(results(7), (std::vector<uint8_t>{0x04, 0, 0, 5, 1, 9, 3}));
    for (int r = 1; r <= 8; ++r) std::fill_n(image.begin() + long(raw_offset(5, 1, r)), 1024, 0x3C);
    EXPECT_EQ(test::read_file(path("disk0.xdf")), image);
}

TEST_F(FdcTest, WriteProtectedAndEmptyDrivesRefuseWrites) {
    // A protected disk gives 0x02 in ST1. A drive that is not ready gives 0x08 in ST0, so WRITE
    // DATA to unit 1 with H 1 ends with 0x40 + 0x08 + 0x04 + 1 = 0x4D. No selection at all gives
    // 0xFF.
    struct Case {
        bool wp;
        uint8_t select;
        uint8_t command;
        std::vector<uint8_t> result;
    } cases[] = {
        {true, 0x80, kWriteData, {0x44, 0x02, 0, 7, 1, 3, 3}},  {true, 0x80, kWriteId, {0x40, 0x02, 0, 0, 0, 1, 3}},
        {false, 0x81, kWriteData, {0x4D, 0x00, 0, 7, 1, 3, 3}}, {false, 0x00, kWriteData, {0xFF, 0x00, 0, 7, 1, 3, 3}},
        {false, 0x83, kWriteId, {0x4B, 0x00, 0, 0, 0, 1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "command " << int(c.command) << " select " << int(c.select));
        fresh();
        const std::vector<uint8_t> image = put_raw(0, c.wp);
        wr(kSelect, c.select);
        if (c.command == kWriteData) {
            cmd({kWriteData, 0x00, 7, 1, 3, 3, 8, 0x1B, 0xFF});
        } else {
            cmd({kWriteId, 0x00, 3, 8, 0x54, 0x00});
        }
        // The refusal comes before the data phase, so the DMA channel is never asked for a byte
        // and the result is ready at once.
        EXPECT_FALSE(m->fdc.dma_request());
        EXPECT_TRUE(fdc_request());
        EXPECT_EQ(results(7), c.result);
        EXPECT_EQ(test::read_file(path("disk0.xdf")), image);
    }
}

TEST_F(FdcTest, ReadCommandsWithoutADiskEndNotReady) {
    // ST0 follows the selected drive and not P0, which is 0 in all these commands: select 0x81
    // gives 0x49, or 0x4D when H is 1, and select 0x82 gives 0x4A.
    struct Case {
        std::vector<uint8_t> command;
        uint8_t select;
        uint8_t st0;
    } cases[] = {
        {{kReadData, 0x00, 0, 1, 1, 3, 8, 0x1B, 0xFF}, 0x81, 0x4D},
        {{kReadData, 0x00, 0, 0, 1, 3, 8, 0x1B, 0xFF}, 0x00, 0xFF},
        {{kScanEqual, 0x00, 0, 0, 1, 3, 8, 0x1B, 0xFF}, 0x82, 0x4A},
        {{kReadDiag, 0x00, 0, 0, 1, 3, 8, 0x1B, 0xFF}, 0x81, 0x49},
        {{kReadId, 0x00}, 0x81, 0x49},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.command[0]));
        fresh();
        put_raw(0);  // drive 0 has a disk; the access drive is another one
        wr(kSelect, c.select);
        for (uint8_t b : c.command) wr(kData, b);
        EXPECT_FALSE(m->fdc.dma_request());
        EXPECT_TRUE(fdc_request());
        const std::vector<uint8_t> r = results(7);
        EXPECT_EQ(r[0], c.st0);
        EXPECT_EQ(r[1], 0);
    }
}

TEST_F(FdcTest, TerminalCountOutsideADataPhaseChangesNothing) {
    put_raw();
    select(0);
    cmd({kSeek, 0x00, 3});
    cmd({kSenseInt});
    // Arrives while two result bytes are waiting. It must neither raise a request nor disturb
    // them.
    m->fdc.terminal_count();
    EXPECT_FALSE(fdc_request());
    EXPECT_EQ(results(2), (std::vector<uint8_t>{0x20, 3}));
}

TEST_F(FdcTest, InterruptsUseLevelOneWhenEnabled) {
    put_raw();
    select(0);
    // The low two bits of the vector are replaced by the source: 0x43 is acknowledged as 0x40 for
    // the controller, and the drive event further down gives 0x41.
    m->ioc.write(0xE9C003, 0x43);
    for (bool enabled : {false, true}) {
        m->ioc.write(0xE9C001, enabled ? 0x04 : 0x00);
        cmd({kSeek, 0x00, 1});
        // The request shows in the IOC status even with the interrupt masked; the enable bit 0x04
        // only decides whether it reaches the CPU.
        EXPECT_TRUE(fdc_request());
        EXPECT_EQ(m->irq.pending(1), enabled);
        if (enabled) {
            EXPECT_EQ(int(m->cpu.ctx.irq_level), 1);
            EXPECT_EQ(m->cpu.ctx.irq_ack(1), 0x40);
            EXPECT_FALSE(m->irq.pending(1));
        }
        // Drops the request, so the next pass sees one raised by its own seek.
        cmd({kSenseInt});
        read_data(2);
    }
}

// ---- drives ----

TEST_F(FdcTest, ADiskBecomesVisibleThreeFramesAfterInsertion) {
    const std::string p = path("late.xdf");
    test::write_file(p, test::pattern_bytes(kRawImageSize));
    m->ioc.write(0xE9C003, 0x40);
    m->ioc.write(0xE9C001, 0x02);
    wr(kOption, 0x01);
    // Inserted directly because put_disk() would run the whole countdown, and the frames in
    // between are the point here.
    ASSERT_TRUE(m->floppy_drives.insert(0, p, false, ImageType::Raw));
    for (int f = 0; f < 2; ++f) {
        m->floppy_drives.disk_change_countdown();
        EXPECT_EQ(rd(kOption), 0x00) << f;
        EXPECT_FALSE(m->irq.pending(1));
    }
    m->floppy_drives.disk_change_countdown();
    EXPECT_EQ(rd(kOption), 0x80);
    EXPECT_TRUE(m->irq.pending(1));
    EXPECT_EQ(m->cpu.ctx.irq_ack(1), 0x41);
    // Lamp value 1 means that a disk is in the drive but the drive is not the selected one.
    const FloppyDrives::DriveStatus s = m->floppy_drives.drive_status(0);
    EXPECT_EQ(s.access_lamp, 1);
    EXPECT_TRUE(s.eject_lamp);
    EXPECT_EQ(s.name, "late.xdf");
    // The status bit follows the option port's drive bits.
    wr(kOption, 0x02);
    EXPECT_EQ(rd(kOption), 0x00);
}

TEST_F(FdcTest, InsertRefusesOtherDrivesAndUnusablePaths) {
    // Only the drive number and the path are judged here; no test file is created at these paths.
    // A path must be shorter than kImagePathMax, be non-empty and contain no NUL. The explicit
    // length 7 keeps the string from ending at its NUL.
    struct Case {
        int drive;
        std::string path;
        bool ok;
    } cases[] = {
        // clang-format off
        {0, "/x/a.xdf", true},  {1, "/x/a.xdf", true},     {2, "/x/a.xdf", false},
        {3, "/x/a.xdf", false}, {-1, "/x/a.xdf", false},  {0, "", false},
        {0, std::string(kImagePathMax - 1, 'a'), true},   {0, std::string(kImagePathMax, 'a'), false},
        // clang-format on
        {0, std::string("a\0b.xdf", 7), false},
    };
    for (const Case& c : cases) {
        fresh();
        EXPECT_EQ(m->floppy_drives.insert(c.drive, c.path, false, ImageType::Raw), c.ok)
            << c.drive << " " << c.path.size();
        EXPECT_EQ(m->floppy_drives.insertion_countdown(), c.ok ? FloppyDrives::kInsertionFrames : 0);
    }
}

// Bits 0 and 1 of the port name the drives; 0x20 is eject, 0x40 inhibit and 0x80 blink. They act
// when a drive bit goes from 1 to 0 and are taken from the value before the fall: 0x21 then 0x00
// ejects drive 0, while 0x01 then 0x20 does nothing.
TEST_F(FdcTest, TheOptionPortActsWhenADriveBitFalls) {
    struct Case {
        const char* what;
        std::vector<uint8_t> writes;
        bool disk0, disk1;
        bool inhibit0, blink0;
    } cases[] = {
        {"eject drive 0", {0x21, 0x00}, false, true, false, false},
        {"eject drive 1", {0x22, 0x00}, true, false, false, false},
        {"eject both", {0x23, 0x00}, false, false, false, false},
        {"eject bit without a select bit", {0x20, 0x00}, true, true, false, false},
        {"select bit still set", {0x21, 0x21}, true, true, false, false},
        {"eject bit set only in the new value", {0x01, 0x20}, true, true, false, false},
        {"inhibit", {0x41, 0x00}, true, true, true, false},
        {"blink", {0x81, 0x00}, true, true, false, true},
        {"inhibit then release", {0x41, 0x00, 0x01, 0x00}, true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        put_raw(0);
        put_raw(1);
        for (uint8_t v : c.writes) wr(kOption, v);
        EXPECT_EQ(m->floppy_drives.drive(0).has_disk(), c.disk0);
        EXPECT_EQ(m->floppy_drives.drive(1).has_disk(), c.disk1);
        EXPECT_EQ(m->floppy_drives.drive(0).eject_inhibit, c.inhibit0);
        EXPECT_EQ(m->floppy_drives.drive(0).led_blink, c.blink0);
        const FloppyDrives::DriveStatus s = m->floppy_drives.drive_status(0);
        // The eject lamp needs a disk and no inhibit; `locked` is a disk under inhibit. An empty
        // drive has neither.
        EXPECT_EQ(s.eject_lamp, c.disk0 && !c.inhibit0);
        EXPECT_EQ(s.locked, c.disk0 && c.inhibit0);
        EXPECT_EQ(s.name.empty(), !c.disk0);
    }
}

TEST_F(FdcTest, EjectRaisesTheDriveEventOnlyForADisk) {
    m->ioc.write(0xE9C001, 0x02);
    m->floppy_drives.eject(0);
    EXPECT_FALSE(m->irq.pending(1));
    put_raw(0);
    // Acknowledges the event that the insertion raised, so what is pending after eject() belongs
    // to the ejection.
    m->cpu.ctx.irq_ack(1);
    ASSERT_FALSE(m->irq.pending(1));
    // Kept to be compared for inequality, since the test does not depend on how far the count
    // moves.
    const uint32_t before = m->floppy_drives.status_generation();
    m->floppy_drives.eject(0);
    EXPECT_TRUE(m->irq.pending(1));
    EXPECT_NE(m->floppy_drives.status_generation(), before);
    const FloppyDrives::DriveStatus s = m->floppy_drives.drive_status(0);
    EXPECT_EQ(s.access_lamp, 0);
    EXPECT_FALSE(s.eject_lamp);
    EXPECT_TRUE(s.name.empty());
    EXPECT_FALSE(s.locked);
    EXPECT_EQ(m->floppy_drives.drive(0).image_type, ImageType::None);
}

TEST_F(FdcTest, InsertingUnderEjectInhibitDisablesTheMenu) {
    // Sets the inhibit on drive 0 while it is still empty; falling drive bit 0 puts it into
    // effect.
    wr(kOption, 0x41);
    wr(kOption, 0x00);
    const std::string p = path("x.xdf");
    test::write_file(p, test::pattern_bytes(kRawImageSize));
    m->floppy_drives.insert(0, p, false, ImageType::Raw);
    // Holds while the insertion is still counting down, before the drive has a disk.
    EXPECT_TRUE(m->floppy_drives.drive_status(0).locked);
    for (int f = 0; f < FloppyDrives::kInsertionFrames; ++f) m->floppy_drives.disk_change_countdown();
    EXPECT_FALSE(m->floppy_drives.drive_status(0).eject_lamp);
}

TEST_F(FdcTest, AccessSelectLightsTheLamps) {
    // Lamp 2 is the drive being accessed and 1 a disk standing by. Bits 0 and 1 name the drive if
    // bit 7 is set, so 0x85 selects drive 1. Without bit 7 the access drive reads 0xFF and neither
    // lamp is raised.
    struct Case {
        uint8_t select;
        uint8_t lamp0, lamp1;
        uint8_t access;
    } cases[] = {
        {0x80, 2, 1, 0},    {0x81, 1, 2, 1},    {0x82, 1, 1, 2}, {0x83, 1, 1, 3},
        {0x00, 1, 1, 0xFF}, {0x7F, 1, 1, 0xFF}, {0x85, 1, 2, 1},
    };
    put_raw(0);
    put_raw(1);
    for (const Case& c : cases) {
        wr(kSelect, 0x80);  // drive 0 lit first, so a change shows
        wr(kSelect, 0x81);
        wr(kSelect, c.select);
        EXPECT_EQ(m->floppy_drives.access_drive(), c.access) << int(c.select);
        EXPECT_EQ(m->floppy_drives.drive_status(0).access_lamp, c.lamp0) << int(c.select);
        EXPECT_EQ(m->floppy_drives.drive_status(1).access_lamp, c.lamp1) << int(c.select);
    }
    // An empty drive's lamp stays off.
    m->floppy_drives.eject(1);
    wr(kSelect, 0x81);
    EXPECT_EQ(m->floppy_drives.drive_status(1).access_lamp, 0);
    EXPECT_EQ(m->floppy_drives.drive_status(0).access_lamp, 1);
}

TEST_F(FdcTest, AnEmptyDriveAskedToBlinkFlashes) {
    put_raw(1);
    // Asks both drives to blink; the write of 0x00 drops both drive bits and makes it take effect.
    wr(kOption, 0x83);
    wr(kOption, 0x00);
    std::vector<int> lamps0, lamps1;
    for (int i = 0; i < 4; ++i) {
        // Each tick toggles the lamp of the empty drive, starting with lit.
        m->floppy_drives.blink_tick();
        lamps0.push_back(m->floppy_drives.drive_status(0).access_lamp);
        lamps1.push_back(m->floppy_drives.drive_status(1).access_lamp);
    }
    EXPECT_EQ(lamps0, (std::vector<int>{1, 0, 1, 0}));
    EXPECT_EQ(lamps1, (std::vector<int>{1, 1, 1, 1}));  // has a disk: unchanged
}

TEST_F(FdcTest, ResetKeepsTheDisksOfDrivesZeroAndOne) {
    put_raw(0);
    // 0xC1 is inhibit and blink for drive 0. Together with the seek and the selection below it
    // gives the reset something to undo.
    wr(kOption, 0xC1);
    wr(kOption, 0x00);
    cmd({kSeek, 0x00, 9});
    select(1);
    reset();
    EXPECT_TRUE(m->floppy_drives.drive(0).has_disk());
    EXPECT_FALSE(m->floppy_drives.drive(0).eject_inhibit);
    EXPECT_FALSE(m->floppy_drives.drive(0).led_blink);
    // After a reset the access drive is 2, so neither drive 0 nor drive 1 counts as selected.
    EXPECT_EQ(m->floppy_drives.access_drive(), 2);
    EXPECT_EQ(m->fdc.pcn(), 0);
    EXPECT_EQ(m->fdc.sector_address().r, 1);
    EXPECT_EQ(msr(), 0x80);
    // A disk on its way in keeps going in.
    m->floppy_drives.insert(1, path("disk0.xdf"), false, ImageType::Raw);
    reset();
    for (int f = 0; f < FloppyDrives::kInsertionFrames; ++f) m->floppy_drives.disk_change_countdown();
    EXPECT_TRUE(m->floppy_drives.drive(1).has_disk());
}

TEST_F(FdcTest, TheHeaderOfAD88ImageWriteProtectsTheDrive) {
    // put_disk() is not asked for protection; it comes from the flag in the image header. ST3 0x70
    // below is 0x40 protected, 0x20 ready and 0x10.
    put_disk(0, "p.d88", test::make_d88({test::d88_standard_track(0, 0)}, true));
    EXPECT_TRUE(m->floppy_drives.drive(0).write_protect);
    select(0);
    cmd({kSenseDrive, 0x00});
    EXPECT_EQ(results(1), (std::vector<uint8_t>{0x70}));
}

// Writes that do not reach the image file end the command with a fault the guest
// sees, and leave the file as it was.
TEST_F(FdcTest, WritesThatDoNotReachTheFileAreFaults) {
    enum When { kBeforeTheCommand, kDuringTheTransfer };
    enum Change { kNothing, kMadeReadOnly, kMountedReadOnly, kRemoved };
    // A file that can't be written gives the write-protect result, 0x02 in ST1, and the drive
    // stays protected afterwards. A missing sector gives 0x04 in ST1, and a removed file 0x50 in
    // ST0; neither of these protects the drive.
    struct Case {
        const char* what;
        Change change;
        When when;
        uint8_t r;                    // the sector written (raw images hold 1-8)
        std::vector<uint8_t> result;  // ST0, ST1, ST2, C, H, R, N
        bool protected_after;
    } cases[] = {
        {"a sector the image does not have", kNothing, kDuringTheTransfer, 9, {0x40, 0x04, 0, 1, 0, 9, 3}, false},
        {"a file made read-only before", kMadeReadOnly, kBeforeTheCommand, 2, {0x40, 0x02, 0, 1, 0, 2, 3}, true},
        {"a file made read-only during", kMadeReadOnly, kDuringTheTransfer, 2, {0x40, 0x02, 0, 1, 0, 2, 3}, true},
        // clang-format off
        {"a file system mounted read-only before", kMountedReadOnly, kBeforeTheCommand, 2,
         {0x40, 0x02, 0, 1, 0, 2, 3}, true},
        {"a file system mounted read-only during", kMountedReadOnly, kDuringTheTransfer, 2,
         {0x40, 0x02, 0, 1, 0, 2, 3}, true},
        // clang-format on
        {"a file removed during", kRemoved, kDuringTheTransfer, 2, {0x50, 0x00, 0, 1, 0, 2, 3}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        std::filesystem::remove(path("disk0.xdf"));  // a new file, not the last case's read-only one
        const std::vector<uint8_t> image = put_raw();
        // Declared inside the loop, so a mount is released at the end of its case, also when
        // `continue` skips the rest, and before the next case writes its file.
        std::unique_ptr<test::ReadOnlyMount> mount;
        auto change = [&] {
            if (c.change == kMadeReadOnly)
                std::filesystem::permissions(path("disk0.xdf"), std::filesystem::perms::owner_read);
            if (c.change == kMountedReadOnly) mount = std::make_unique<test::ReadOnlyMount>(dir.path());
            if (c.change == kRemoved) std::filesystem::remove(path("disk0.xdf"));
        };
        if (c.when == kBeforeTheCommand) change();
        if (mount && !mount->mounted()) continue;  // no mounts here; the other cases still run
        select(0);
        // EOT 9 lets record 9 through as a parameter, so the missing sector is found when the data
        // is stored and not earlier.
        cmd({kWriteData, 0x00, 1, 0, c.r, 3, 9, 0x1B, 0xFF});
        if (c.when == kDuringTheTransfer) {
            change();
            if (mount && !mount->mounted()) continue;
            EXPECT_TRUE(m->fdc.dma_request());
            for (size_t i = 0; i < 1024; ++i) wr(kData, uint8_t(i * 7));
            // The fault isn't visible yet: the sector is still in the buffer, and storing it at
            // the terminal count is what fails.
            EXPECT_FALSE(fdc_request());
            m->fdc.terminal_count();
        }
        EXPECT_FALSE(m->fdc.dma_request());
        EXPECT_TRUE(fdc_request());
        EXPECT_EQ(results(7), c.result);
        EXPECT_EQ(m->floppy_drives.drive(0).write_protect, c.protected_after);
        if (c.change == kRemoved) {
            // A failed write must not bring the removed file back.
            EXPECT_FALSE(std::filesystem::exists(path("disk0.xdf")));
        } else {
            EXPECT_EQ(test::read_file(path("disk0.xdf")), image);
        }
        // The drive reports what the file now is.
        cmd({kSenseDrive, 0x00});
        EXPECT_EQ(results(1)[0] & 0x40, c.protected_after ? 0x40 : 0x00);
    }
}

TEST_F(FdcTest, AFormatOfSectorsTheImageDoesNotHaveEndsAtTheFirst) {
    const std::vector<uint8_t> image = put_raw();
    select(0);
    cmd({kWriteId, 0x00, 3, 8, 0x54, 0x3C});
    cmd({0, 0, 1, 3});  // sector 1 is there
    cmd({0, 0, 9, 3});  // sector 9 is not
    // The ninth-record ID ends the command on its own, with six of the eight sectors still to
    // come. The result names the sector that failed, R 9.
    EXPECT_FALSE(m->fdc.dma_request());
    EXPECT_TRUE(fdc_request());
    EXPECT_EQ(results(7), (std::vector<uint8_t>{0x40, 0x04, 0, 0, 0, 9, 3}));
    std::vector<uint8_t> want = image;
    // The sector formatted before the fault keeps its new contents; nothing is rolled back.
    std::fill_n(want.begin() + long(raw_offset(0, 0, 1)), 1024, 0x3C);
    EXPECT_EQ(test::read_file(path("disk0.xdf")), want);
}

}  // namespace
}  // namespace mivoda
