// The floppy controller on the whole machine: 68000 drivers in the IPL ROM read and
// write a raw image in drive 0 through the controller and DMAC channel 0, and boot
// a program from its first sector, run by the headless runner.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "devices/floppy_fixtures.h"
#include "devices/floppy_image.h"
#include "support/dump_fields.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

using test::be32;
using test::read_file;
using test::write_file;

// Copies n bytes of b from offset at. There is no bounds check, so at + n must not exceed
// b.size(); the tests assert the size of a dump before cutting it up.
std::vector<uint8_t> bytes(const std::vector<uint8_t>& b, size_t at, size_t n) {
    return std::vector<uint8_t>(b.begin() + long(at), b.begin() + long(at + n));
}

// Byte offset in a raw image: two heads per cylinder, eight 1024-byte records per track, and r
// counted from 1. For (1,1,7) that is ((1*2+1)*8+6)*1024 = 30720.
size_t raw_offset(int c, int h, int r) { return size_t(((c * 2 + h) * 8 + (r - 1)) * 1024); }

// A program directory with the IPL program, an empty CG ROM and `disk` as the image
// of drive 0; runs `frames` frames and returns the dumps asked for.
class FdcProgram {
public:
    // The image is written out as a file of its own, so a test can keep `disk` and compare it with
    // what the run left behind.
    FdcProgram(const std::string& program, const std::vector<uint8_t>& disk) {
        write_file(dir / "iplrom.dat", read_file(test::test_program(program)));
        write_file(dir / "cgrom.dat", {});
        write_file(disk_path(), disk);
    }
    std::string disk_path() const { return (dir / "disk.xdf").string(); }
    // Dumps: (start, length) pairs; returns their contents in order.
    std::vector<std::vector<uint8_t>> run(int frames, const std::vector<std::pair<uint32_t, uint32_t>>& dumps) {
        std::string command = std::string(MIVODA_HEADLESS) + " --dir " + dir.path().string() + " --fdd0 " +
                              disk_path() + " --frames " + std::to_string(frames);
        // Start and length go out in decimal: the pair {0x1000, 0x1500} becomes
        // 4096:5376:<dir>/dump0. The index in the file name ties a dump to its pair when it is
        // read back.
        for (size_t i = 0; i < dumps.size(); ++i)
            command += " --dump-ram " + std::to_string(dumps[i].first) + ":" + std::to_string(dumps[i].second) + ":" +
                       (dir / ("dump" + std::to_string(i))).string();
        std::string out;
        status = test::run_command(command, &out, &err);
        std::vector<std::vector<uint8_t>> got;
        // The dumps are collected whatever the exit status was, so a caller has to check `status`
        // before it trusts their contents.
        for (size_t i = 0; i < dumps.size(); ++i) got.push_back(read_file(dir / ("dump" + std::to_string(i))));
        return got;
    }

    test::TempDir dir;
    // Starts at -1 so that a check made without a run cannot pass as success.
    int status = -1;
    std::string err;
};

// The dump starts at 0x1000, so an offset in `r` is the address minus 0x1000. The program's report
// comes first and the sectors it read follow from 0x100.
TEST(FdcProgram, ReadsSectorsByDmaAndByTheCpu) {
    const std::vector<uint8_t> disk = test::pattern_bytes(kRawImageSize, 41);
    FdcProgram p("ipl_fdc_read", disk);
    const auto dumps = p.run(20, {{0x1000, 0x1500}});
    ASSERT_EQ(p.status, 0) << p.err;
    const std::vector<uint8_t>& r = dumps[0];
    ASSERT_EQ(r.size(), 0x1500u);
    ASSERT_EQ(be32(r, 0x00), 0x46444352u) << "the program did not run";
    // Fatal like the checks above it: without a finished run the fields and buffers below would
    // give a string of misleading failures.
    ASSERT_EQ(be32(r, 0x04), 0x0D0Eu) << "stage reached";

    // A read's seven result bytes are ST0, ST1, ST2, C, H, R, N, and the DMA reads have the
    // channel status right behind them, at 0x17 and 0x1F. R names the record after the last one
    // transferred: reading (2,0,1) and (2,0,2) ends with R 3.
    const test::BytesField fields[] = {
        {"RECALIBRATE: seek end, cylinder 0", 0x08, {0x20, 0}},
        {"SEEK: seek end, cylinder 2", 0x0A, {0x20, 2}},
        {"IOC status: request while pending, cleared by SENSE INTERRUPT STATUS", 0x0C, {0x84, 0x04}},
        {"DMA read: normal end, R past the last sector", 0x10, {0x00, 0x00, 0x00, 2, 0, 3, 3}},
        {"DMA read: channel 0 complete", 0x17, {0x80}},
        {"DMA read with MT: ends on side 1", 0x18, {0x04, 0x00, 0x00, 2, 1, 2, 3}},
        {"DMA read with MT: channel 0 complete", 0x1F, {0x80}},
        {"CPU read: end of cylinder past EOT", 0x20, {0x44, 0x80, 0x00, 3, 1, 6, 3}},
        {"CPU read: idle afterwards", 0x27, {0x80}},
        {"unexpected exceptions", 0x2C, {0, 0, 0, 0}},
        {"controller interrupts: recalibrate, seek, three reads", 0x30, {0, 0, 0, 5}},
    };
    test::expect_fields(r, fields);

    EXPECT_EQ(bytes(r, 0x100, 2048), bytes(disk, raw_offset(2, 0, 1), 2048)) << "sectors (2,0,1-2)";
    // The multi-track read fills 0x900 to 0x10FF without a gap. Side 1 lands at 0xD00, directly
    // behind side 0, so the channel carried on across the change of head.
    EXPECT_EQ(bytes(r, 0x900, 1024), bytes(disk, raw_offset(2, 0, 8), 1024)) << "sector (2,0,8)";
    EXPECT_EQ(bytes(r, 0xD00, 1024), bytes(disk, raw_offset(2, 1, 1), 1024)) << "sector (2,1,1)";
    // This buffer ends at 0x1100 + 0x400 = 0x1500, which is what fixes the length of the dump.
    EXPECT_EQ(bytes(r, 0x1100, 1024), bytes(disk, raw_offset(3, 1, 5), 1024)) << "sector (3,1,5)";
    EXPECT_EQ(read_file(p.disk_path()), disk) << "reads leave the image alone";
}

TEST(FdcProgram, WritesSectorsByDmaAndByTheCpu) {
    const std::vector<uint8_t> disk = test::pattern_bytes(kRawImageSize, 43);
    FdcProgram p("ipl_fdc_write", disk);
    // 0x900 bytes cover the report, the DMA source at 0x100 and the sector read back at 0x500. The
    // sector written by the CPU is checked in the image file instead.
    const auto dumps = p.run(20, {{0x1000, 0x900}});
    ASSERT_EQ(p.status, 0) << p.err;
    const std::vector<uint8_t>& r = dumps[0];
    ASSERT_EQ(r.size(), 0x900u);
    ASSERT_EQ(be32(r, 0x00), 0x46444357u) << "the program did not run";
    ASSERT_EQ(be32(r, 0x04), 0x0D0Eu) << "stage reached";

    const test::BytesField fields[] = {
        {"DMA write: normal end at the terminal count", 0x08, {0x00, 0x00, 0x00, 1, 0, 4, 3}},
        {"DMA write: channel 0 complete", 0x0F, {0x80}},
        {"CPU write: end of cylinder past EOT", 0x10, {0x44, 0x80, 0x00, 1, 1, 8, 3}},
        {"read back: normal end", 0x18, {0x00, 0x00, 0x00, 1, 0, 4, 3}},
        {"read back: channel 0 complete", 0x1F, {0x80}},
        {"unexpected exceptions", 0x2C, {0, 0, 0, 0}},
        {"controller interrupts: recalibrate, two writes, a read", 0x30, {0, 0, 0, 4}},
    };
    test::expect_fields(r, fields);

    std::vector<uint8_t> dma_data(1024), cpu_data(1024);
    // Both formulas must agree with what the guest program generates. Byte 1, for example, is 10
    // in the DMA data and 0x5B in the CPU data.
    for (size_t i = 0; i < 1024; ++i) {
        dma_data[i] = uint8_t(i * 7 + 3);
        cpu_data[i] = uint8_t(i ^ 0x5A);
    }
    EXPECT_EQ(bytes(r, 0x100, 1024), dma_data) << "the program's source data";
    EXPECT_EQ(bytes(r, 0x500, 1024), dma_data) << "read back";
    // Starting from the original image makes the comparison cover the untouched sectors too, so a
    // write that strays into a neighbour fails.
    std::vector<uint8_t> want = disk;
    std::copy(dma_data.begin(), dma_data.end(), want.begin() + long(raw_offset(1, 0, 3)));
    std::copy(cpu_data.begin(), cpu_data.end(), want.begin() + long(raw_offset(1, 1, 7)));
    EXPECT_EQ(read_file(p.disk_path()), want) << "exactly sectors (1,0,3) and (1,1,7) written";
}

TEST(FdcProgram, BootsTheProgramInTheFirstSector) {
    // The disk's first sector: the boot program kept in the IPL image, then filler.
    const std::vector<uint8_t> ipl = read_file(test::test_program("ipl_fdc_boot"));
    // Fatal because the copy below takes iterators up to 0x8100 into the image.
    ASSERT_EQ(ipl.size(), 0x20000u);
    std::vector<uint8_t> disk = test::pattern_bytes(kRawImageSize, 47);
    // Replaces the first 256 bytes of the sector; the other 768 stay pattern bytes.
    std::copy(ipl.begin() + 0x8000, ipl.begin() + 0x8100, disk.begin());
    // Summed after the copy, so it covers code and filler alike. At most 1024 * 255 = 261120, so
    // 32 bits cannot overflow.
    uint32_t sum = 0;
    for (size_t i = 0; i < 1024; ++i) sum += disk[i];

    FdcProgram p("ipl_fdc_boot", disk);
    const auto dumps = p.run(20, {{0x1000, 0x200}, {0x2000, 0x400}});
    ASSERT_EQ(p.status, 0) << p.err;
    const std::vector<uint8_t>& r = dumps[0];
    ASSERT_EQ(r.size(), 0x200u);
    ASSERT_EQ(be32(r, 0x00), 0x46444342u) << "the IPL did not run";
    EXPECT_EQ(be32(r, 0x04), 3u) << "stage reached";
    const test::BytesField fields[] = {
        {"RECALIBRATE", 0x08, {0x20, 0}},
        {"READ DATA of the boot sector", 0x10, {0x00, 0x00, 0x00, 0, 0, 2, 3}},
        {"channel 0 complete", 0x17, {0x80}},
        {"unexpected exceptions", 0x2C, {0, 0, 0, 0}},
    };
    test::expect_fields(r, fields);
    EXPECT_EQ(dumps[1], bytes(disk, 0, 1024)) << "the boot sector in memory";
    EXPECT_EQ(be32(r, 0x100), 0x424F4F54u) << "the boot program ran";
    EXPECT_EQ(be32(r, 0x104), 0x2000u) << "from where it was loaded";
    // The boot program adds up the sector itself; a load cut short after its code would still run
    // but give another sum.
    EXPECT_EQ(be32(r, 0x108), sum) << "and saw the whole sector";
}

}  // namespace
}  // namespace mivoda
