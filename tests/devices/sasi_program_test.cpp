// SASI on the whole machine: a 68000 driver in the IPL ROM reads and writes an image
// through the data register, by the CPU and by DMAC channel 1, run by the headless
// runner.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/dump_fields.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

using test::be32;
using test::read_file;
using test::write_file;

// Runs a guest program in place of the IPL ROM and judges it by a dump of the RAM where it leaves
// its results. The test builds a patterned eight-sector image, names it as HDD0 in the settings
// file, runs the headless machine for ten frames and then checks the dump in order: that the
// program ran and reached its last stage, its result fields, the data it read, and finally the
// image file it wrote to.
constexpr size_t kSector = 256;

// Sums modulo 256, so that neighbouring sectors and bytes differ: byte 1 of sector 2 is 2 * 29 + 3
// + 7 = 68. A transfer from the wrong sector or shifted by a byte then shows.
uint8_t image_byte(size_t offset) { return uint8_t((offset / kSector) * 29 + (offset % kSector) * 3 + 7); }

TEST(SasiProgram, DriverReadsAndWritesAnImage) {
    test::TempDir dir;
    // Sectors 0-7 exist, so the program's read of sector 9 lies past the end and gives the
    // unreadable-sector sense.
    std::vector<uint8_t> image(8 * kSector);
    for (size_t o = 0; o < image.size(); ++o) image[o] = image_byte(o);
    const auto hdf = dir / "disk.hdf";
    write_file(hdf, image);
    write_file(dir / "iplrom.dat", read_file(test::test_program("ipl_sasi_read")));
    write_file(dir / "cgrom.dat", {});
    test::write_text(dir / "tobrane.ini", "[Tobrane]\nHDD0=" + hdf.string() + "\n");

    const auto dump = dir / "r.bin";
    std::string out, err;
    // The dump starts at guest address 0x1000, so offset 0x100 in r below is guest address 0x1100.
    const int status = test::run_command(std::string(MIVODA_HEADLESS) + " --dir " + dir.path().string() +
                                             " --frames 10 --dump-ram 0x1000:0x700:" + dump.string(),
                                         &out, &err);
    ASSERT_EQ(status, 0) << err;
    const std::vector<uint8_t> r = read_file(dump);
    ASSERT_EQ(r.size(), 0x700u);
    // These two checks are fatal, because the fields that follow mean nothing if the program never
    // started or stopped partway.
    ASSERT_EQ(be32(r, 0x00), 0x53415349u) << "the program did not run";
    ASSERT_EQ(be32(r, 0x04), 0x0D0Eu) << "stage reached";

    // Each entry is a label, the offset of a big-endian long in the dump and its expected value.
    // The sense long packs four bytes: 0x0F000009 is code 0x0F with sector address 9.
    const test::LongField fields[] = {
        {"TEST UNIT READY status", 0x08, 0},
        {"polled read: bytes", 0x0C, 512},
        {"polled read: status", 0x10, 0},
        {"bus status after the last byte", 0x14, 0x0F},
        {"write: bytes accepted", 0x18, 256},
        {"write: status", 0x1C, 0},
        {"read past the end: status", 0x20, 2},
        {"sense: unreadable sector 9 of unit 0", 0x24, 0x0F000009},
        {"DMA read: operation complete", 0x34, 0x80},
        {"DMA read: bus in the status phase", 0x38, 0x0F},
        {"DMA read: status", 0x3C, 0},
        {"DMA write: operation complete", 0x40, 0x80},
        {"DMA write: status", 0x44, 0},
        {"DMA read ending early: count left in the status phase", 0x48, 256},
        {"DMA read ending early: channel still active, not complete", 0x4C, 0x08},
        {"DMA read ending early: check condition", 0x50, 2},
        {"DMA read ending early: the abort ends the channel with an error", 0x54, 0x10},
        {"hard-disk interrupts", 0x28, 8},
        {"unexpected exceptions", 0x2C, 0},
        {"IOC status: request and enable", 0x30, 0x18},
    };
    test::expect_fields(r, fields);

    EXPECT_EQ(std::vector<uint8_t>(r.begin() + 0x100, r.begin() + 0x300),
              std::vector<uint8_t>(image.begin(), image.begin() + 512))
        << "sectors 0-1, polled";
    EXPECT_EQ(std::vector<uint8_t>(r.begin() + 0x300, r.begin() + 0x500),
              std::vector<uint8_t>(image.begin() + 512, image.begin() + 1024))
        << "sectors 2-3 by DMA";
    EXPECT_EQ(std::vector<uint8_t>(r.begin() + 0x500, r.begin() + 0x600),
              std::vector<uint8_t>(image.begin() + 7 * kSector, image.end()))
        << "sector 7 by DMA";
    // This is the area after the last DMA block. It must still be zero, which shows that the
    // channel moved nothing once the drive had gone to its status phase.
    EXPECT_EQ(std::vector<uint8_t>(r.begin() + 0x600, r.begin() + 0x700), std::vector<uint8_t>(kSector, 0))
        << "nothing more moved after the command ended";

    // Sector 5 takes bytes made by the program, i ^ 0x5A, and sector 6 a copy of sector 2.
    // Comparing the whole file also catches a write to any other sector.
    std::vector<uint8_t> want = image;
    for (size_t i = 0; i < kSector; ++i) want[5 * kSector + i] = uint8_t(i ^ 0x5A);
    std::copy(image.begin() + 2 * kSector, image.begin() + 3 * kSector, want.begin() + 6 * kSector);
    EXPECT_EQ(read_file(hdf), want) << "only sectors 5 and 6 written";
}

}  // namespace
}  // namespace mivoda
