// SASI hard disk: bus phases and registers, the command set with its sense data,
// sector transfers against image files, the hard-disk interrupt, image creation.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

#include <zlib.h>

#include "machine/machine.h"
#include "devices/floppy_fixtures.h"
#include "support/machine_fixture.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// Drives the SASI controller through its bus registers as a guest driver would: select a device,
// enter the command phase, send six bytes, move data while the bus shows a data phase, then read
// the status and message bytes. The fixture's helpers cover the legs of that path, and a test that
// stops midway must reset the bus before it can select again. Images are files in the fixture's
// temporary directory, filled with a computed pattern so that expected data can be rebuilt for
// comparison. The later tests cover the making, choosing and checking of image files through the
// host's dialogs.
constexpr uint32_t kData = 0xE96001;
constexpr uint32_t kStatus = 0xE96003;
constexpr uint32_t kReset = 0xE96005;
constexpr uint32_t kSelect = 0xE96007;
constexpr uint32_t kIocStatus = 0xE9C001;
constexpr uint32_t kIocVector = 0xE9C003;
constexpr uint32_t kSector = 256;

// Bus status values by phase.
constexpr uint8_t kFree = 0x00, kSelection = 0x02, kCommand = 0x0B, kDataIn = 0x07, kDataOut = 0x03,
                  kStatusPhase = 0x0F, kMessage = 0x1F, kSenseIn = 0x07, kParameters = 0x03;

// Fixture image bytes: differ from sector to sector, byte to byte and image to image.
uint8_t pattern(uint32_t sector, uint32_t i, uint8_t seed) {
    // The sum is taken modulo 256, where sector * 37 alone would repeat every 256 sectors; the
    // sector >> 8 term keeps sectors that far apart different. Sector 1, byte 2, seed 3 gives 37 +
    // 10 + 3 + 0 + 1 = 51.
    return uint8_t(sector * 37u + i * 5u + seed + (sector >> 8) * 11u + 1u);
}

std::vector<uint8_t> image_bytes(size_t length, uint8_t seed) {
    std::vector<uint8_t> b(length);
    // The length need not be a multiple of 256: a last partial sector gets the start of its
    // pattern.
    for (size_t o = 0; o < length; ++o) b[o] = pattern(uint32_t(o / kSector), uint32_t(o % kSector), seed);
    return b;
}

// What a sector of an image of `length` bytes holds: the file's bytes, zeros past its end.
std::vector<uint8_t> sector_of(size_t length, uint8_t seed, uint32_t sector) {
    std::vector<uint8_t> b(kSector, 0);
    for (uint32_t i = 0; i < kSector; ++i) {
        // The offset is 64 bits wide, so high sector numbers do not wrap when multiplied by 256.
        const uint64_t o = uint64_t(sector) * kSector + i;
        if (o < length) b[i] = pattern(sector, i, seed);
    }
    return b;
}

std::vector<uint8_t> cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<uint8_t> data_block(uint8_t seed, size_t length) {
    std::vector<uint8_t> b(length);
    // The seed tells one block from another. The bytes also differ from the image pattern, so
    // written data can be told from what the file held before.
    for (size_t i = 0; i < length; ++i) b[i] = uint8_t(0xA5 ^ (i * 7) ^ seed);
    return b;
}

class SasiTest : public test::MachineTest {
protected:
    void SetUp() override { m->full_reset(); }

    uint8_t rd(uint32_t a) { return m->bus.read8(a); }
    void wr(uint32_t a, uint8_t v) { m->bus.write8(a, v); }

    // Writes an image file and makes it image `number`; the paths apply at the reset.
    fs::path attach(int number, size_t length, uint8_t seed = 0) {
        // Image number is device * 2 + unit: device 2 has images 4 and 5.
        fs::path p = dir / ("hd" + std::to_string(number) + ".hdf");
        write_file(p, image_bytes(length, seed));
        m->settings.HDD[number] = p.string();
        // The controller takes up image paths at a reset. This one also leaves the bus free for
        // the next select.
        m->sasi.reset();
        return p;
    }

    // Selects `id` and sends a six-byte command.
    void command(int id, std::vector<uint8_t> bytes) {
        // Short commands are padded with zeros, so {0x00} is a full TEST UNIT READY for unit 0.
        bytes.resize(6, 0);
        // The select register takes a bit mask, not a number: device 2 is 0x04. The write to the
        // status register then moves from selection to the command phase.
        wr(kSelect, uint8_t(1u << id));
        wr(kStatus, 0);
        for (uint8_t b : bytes) wr(kData, b);
    }
    static std::vector<uint8_t> rw6(uint8_t op, uint32_t sector, uint8_t blocks, int unit = 0) {
        // The sector has 21 bits: the top five share byte 1 with the unit in bits 5 and up. Sector
        // 0x12345 on unit 1 with opcode 0x08 goes out as 08 21 23 45.
        return {op, uint8_t(((sector >> 16) & 0x1F) | unit << 5), uint8_t(sector >> 8), uint8_t(sector), blocks, 0};
    }

    // Reads the data register while the bus shows the read data phase.
    std::vector<uint8_t> read_data(size_t limit = 1u << 20) {
        // The phase is checked before each byte, so a transfer that the drive ends early gives a
        // shorter result. The limit bounds the loop if the phase never changes, and lets a test
        // stop in mid-transfer.
        std::vector<uint8_t> got;
        while (got.size() < limit && rd(kStatus) == kDataIn) got.push_back(rd(kData));
        return got;
    }
    // Writes `bytes` while the bus shows the write data phase; returns how many went.
    size_t write_data(const std::vector<uint8_t>& bytes) {
        // A count below bytes.size() means that the drive left the write data phase early, as it
        // does when a sector is refused.
        size_t n = 0;
        while (n < bytes.size() && rd(kStatus) == kDataOut) wr(kData, bytes[n++]);
        return n;
    }
    // Status and message phases; leaves the bus free.
    uint8_t finish() {
        // Each read of the data register moves the bus on: status to message, message to bus free.
        // The order of these reads is therefore the test itself, and the helper must start in the
        // status phase.
        EXPECT_EQ(rd(kStatus), kStatusPhase);
        const uint8_t status = rd(kData);
        EXPECT_EQ(rd(kStatus), kMessage);
        EXPECT_EQ(rd(kData), 0);
        EXPECT_EQ(rd(kStatus), kFree);
        return status;
    }
    // REQUEST SENSE on device `id`: the four sense bytes, then status and message.
    std::vector<uint8_t> sense(int id = 0, int unit = 0) {
        // Reading the sense clears the pending code, so a test gets it once. The unit goes in bits
        // 5 and up of byte 1 and comes back in the second sense byte.
        command(id, {0x03, uint8_t(unit << 5)});
        EXPECT_EQ(rd(kStatus), kSenseIn);
        std::vector<uint8_t> s;
        for (int i = 0; i < 4; ++i) s.push_back(rd(kData));
        EXPECT_EQ(finish(), 0);
        return s;
    }

    bool hdd_request() { return m->ioc.status() & Ioc::kHddRequest; }
    // Both must hold: the SASI side has its interrupt pending on level 1, and the CPU sees that
    // level as the highest.
    bool level1() { return m->irq.pending(1) && m->cpu.ctx.irq_level == 1; }
    // Acknowledges the interrupt as the CPU would and returns its vector number.
    int take() { return m->cpu.ctx.irq_ack(int(m->cpu.ctx.irq_level)); }
};

// ---- registers and phases ----

TEST_F(SasiTest, UndecodedAddressesReadZeroAndIgnoreWrites) {
    attach(0, 4 * kSector);
    // The reset and select registers are in the list for their reads only. A write to reset would
    // end the transfer under test, so both are left out of the writes below.
    for (uint32_t a : {0xE96000u, 0xE96002u, 0xE96004u, 0xE96005u, 0xE96006u, 0xE96007u, 0xE96008u, 0xE96009u,
                       0xE97001u, 0xE97FFFu}) {
        // Each address is tried in the middle of a read, where a wrongly decoded access would take
        // a data byte or move the phase.
        command(0, rw6(0x08, 0, 1));
        ASSERT_EQ(rd(kStatus), kDataIn);
        if (a != kReset && a != kSelect) wr(a, 0xFF);
        EXPECT_EQ(rd(a), 0) << std::hex << a;
        EXPECT_EQ(rd(kStatus), kDataIn) << "access to " << std::hex << a << " changed the phase";
        // A select is accepted from bus free alone, so the unfinished read has to be dropped
        // before the next address.
        wr(kReset, 0);
    }
}

TEST_F(SasiTest, BusStatusInEveryPhase) {
    attach(0, 4 * kSector);
    struct Case {
        const char* phase;
        std::function<void()> reach;
        uint8_t status;
        uint8_t phase_number;
    };
    const Case cases[] = {
        {"bus free", [] {}, kFree, 0},
        {"selection", [&] { wr(kSelect, 1); }, kSelection, 1},
        {"command", [&] { wr(kSelect, 1), wr(kStatus, 0); }, kCommand, 2},
        {"command, part sent", [&] { wr(kSelect, 1), wr(kStatus, 0), wr(kData, 0x08), wr(kData, 0); }, kCommand, 2},
        {"data, read", [&] { command(0, rw6(0x08, 0, 1)); }, kDataIn, 3},
        {"data, write", [&] { command(0, rw6(0x0A, 0, 1)); }, kDataOut, 3},
        {"status", [&] { command(0, {0x00}); }, kStatusPhase, 4},
        {"message", [&] { command(0, {0x00}), rd(kData); }, kMessage, 5},
        {"back to bus free", [&] { command(0, {0x00}), rd(kData), rd(kData); }, kFree, 0},
        {"sense data", [&] { command(0, {0x03}); }, kSenseIn, 9},
        {"parameter data", [&] { command(0, {0xC2}); }, kParameters, 10},
    };
    for (const Case& c : cases) {
        // Every case begins from bus free, and its lambda walks the bus to the wanted phase.
        wr(kReset, 0);
        c.reach();
        EXPECT_EQ(rd(kStatus), c.status) << c.phase;
        // The phase number tells apart phases that look alike on the bus: sector data and sense
        // data both show 0x07 but are 3 and 9, and write data and parameters both show 0x03 but
        // are 3 and 10.
        EXPECT_EQ(m->sasi.phase, c.phase_number) << c.phase;
    }
}

TEST_F(SasiTest, SelectionByLowestBitOfAnIdWithAnImage) {
    struct Case {
        const char* what;
        int image;  // the only image attached
        uint8_t select;
        bool selected;
        uint16_t device_id;
    };
    // The lowest set bit gives the device, and the select succeeds if either of its units has an
    // image. 0x06 has bit 1 lowest, so device 1 with image 2 answers. 0x05 with the same image
    // asks for device 0, which has none, and bit 2 is not tried.
    const Case cases[] = {
        {"0x05 selects device 0", 0, 0x05, true, 0},
        {"no bit: no device", 0, 0x00, false, 127},
        {"device 7 through its unit 1 image", 15, 0x80, true, 7},
        {"device 1 through unit 0", 2, 0x06, true, 1},
        {"device 3 through unit 1", 7, 0x08, true, 3},
        {"device 2 has no image", 0, 0x04, false, 2},
        {"lowest bit wins over the one with the image", 2, 0x05, false, 0},
    };
    for (const Case& c : cases) {
        // Clears the paths of earlier cases, so the image attached next is the only one when the
        // reset takes the paths up.
        for (int n = 0; n < 16; ++n) m->settings.HDD[n].clear();
        attach(c.image, kSector);
        wr(kSelect, c.select);
        EXPECT_EQ(rd(kStatus), c.selected ? kSelection : kFree) << c.what;
        EXPECT_EQ(m->sasi.device_id, c.device_id) << c.what;
    }
}

TEST_F(SasiTest, SelectOnlyFromBusFreeAndCommandOnlyFromSelection) {
    attach(0, kSector);
    attach(2, kSector);
    // E96003 in bus free does nothing.
    wr(kStatus, 0);
    EXPECT_EQ(rd(kStatus), kFree);
    // A second select while selected keeps the first device.
    wr(kSelect, 0x01);
    // Device 1 has an image too, so it could have answered: what refuses it is that the bus is no
    // longer free.
    wr(kSelect, 0x02);
    EXPECT_EQ(m->sasi.device_id, 0);
    wr(kStatus, 0);
    EXPECT_EQ(rd(kStatus), kCommand);
    // E96003 in the command phase does not restart the command.
    wr(kData, 0x00);
    wr(kStatus, 0);
    // One byte was sent before the write to E96003. Five more complete the command only if that
    // byte still counts; after a restart the bus would still be in the command phase.
    for (int i = 0; i < 5; ++i) wr(kData, 0);
    EXPECT_EQ(rd(kStatus), kStatusPhase);
    EXPECT_EQ(finish(), 0);
}

TEST_F(SasiTest, DataRegisterOutsideTransfersReadsZeroAndIgnoresWrites) {
    attach(0, 4 * kSector);
    struct Case {
        const char* phase;
        std::function<void()> reach;
        uint8_t status;
    };
    const Case cases[] = {
        {"bus free", [] {}, kFree},
        {"selection", [&] { wr(kSelect, 1); }, kSelection},
        {"command", [&] { wr(kSelect, 1), wr(kStatus, 0), wr(kData, 0); }, kCommand},
        {"data, write direction", [&] { command(0, rw6(0x0A, 0, 1)); }, kDataOut},
        {"parameter data", [&] { command(0, {0xC2}); }, kParameters},
    };
    for (const Case& c : cases) {
        wr(kReset, 0);
        c.reach();
        // Three reads in a row show that reading neither steps through a buffer nor counts towards
        // the bytes still due.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(rd(kData), 0) << c.phase;
        EXPECT_EQ(rd(kStatus), c.status) << c.phase << ": a read moved the phase";
    }
    // Writes in the status and message phases change nothing.
    wr(kReset, 0);
    command(0, {0x00});
    // If this write moved the phase, the status byte would be lost; the read after it must still
    // return it.
    wr(kData, 0x55);
    EXPECT_EQ(rd(kStatus), kStatusPhase);
    EXPECT_EQ(rd(kData), 0);
    wr(kData, 0x55);
    EXPECT_EQ(rd(kStatus), kMessage);
}

TEST_F(SasiTest, BusResetFromAnyPhaseClearsEverything) {
    attach(0, 4 * kSector);
    // Leave a sense code and a sector address behind, then reset in the middle of a read.
    command(0, rw6(0x08, 9, 1));
    read_data();
    EXPECT_EQ(finish(), 2);
    command(0, rw6(0x08, 2, 2));
    // Stops 100 bytes into a sector, so the reset also has a half-used buffer to forget.
    read_data(100);
    wr(kReset, 0);
    EXPECT_EQ(rd(kStatus), kFree);
    EXPECT_EQ(rd(kData), 0);
    // Four zero bytes mean that the reset cleared the sector address along with the sense code.
    EXPECT_EQ(sense(), (std::vector<uint8_t>{0, 0, 0, 0}));
}

// ---- commands ----

TEST_F(SasiTest, CommandsAndTheirSenseData) {
    // Images: 0 (device 0 unit 0) present, 1 (device 0 unit 1) absent.
    struct Case {
        const char* what;
        std::vector<uint8_t> cmd;
        uint8_t status_after;  // bus status right after the sixth byte
        int data_bytes;        // bytes written in the parameter phase
        uint8_t status_byte;
        std::vector<uint8_t> sense;
    };
    // The sense is the code, then the unit with the top address bits, then the middle and low
    // address bytes. As every case starts at sector 3, a last byte of 3 means the command left the
    // address alone and 0 means it moved it. FORMAT UNIT on an absent unit differs from the others
    // in ending with good status and no code.
    const Case cases[] = {
        {"TEST UNIT READY", {0x00}, kStatusPhase, 0, 0, {0, 0, 0, 3}},
        {"TEST UNIT READY, absent unit", {0x00, 0x20}, kStatusPhase, 0, 2, {0x7F, 0x20, 0, 3}},
        {"REZERO UNIT", {0x01}, kStatusPhase, 0, 0, {0, 0, 0, 0}},
        {"REZERO UNIT, absent unit keeps the address", {0x01, 0x20}, kStatusPhase, 0, 2, {0x7F, 0x20, 0, 3}},
        {"FORMAT UNIT", {0x04}, kStatusPhase, 0, 0, {0, 0, 0, 3}},
        {"FORMAT UNIT, absent unit", {0x04, 0x20}, kStatusPhase, 0, 0, {0, 0x20, 0, 3}},
        {"drive parameters", {0xC2}, kParameters, 10, 0, {0, 0, 0, 3}},
        {"drive parameters, absent unit", {0xC2, 0x20}, kParameters, 10, 2, {0x7F, 0x20, 0, 3}},
        {"SEEK is unknown: previous status", {0x0B, 0, 0, 2}, kStatusPhase, 0, 0, {0, 0, 0, 3}},
        {"unknown opcode 0xFF", {0xFF}, kStatusPhase, 0, 0, {0, 0, 0, 3}},
    };
    const fs::path image = attach(0, 8 * kSector);
    const std::vector<uint8_t> before = read_file(image);
    for (const Case& c : cases) {
        // Start every case at sector 3 with the status good.
        command(0, rw6(0x08, 3, 1));
        read_data();
        ASSERT_EQ(finish(), 0) << c.what;
        command(0, c.cmd);
        EXPECT_EQ(rd(kStatus), c.status_after) << c.what;
        for (int i = 0; i < c.data_bytes; ++i) {
            // The phase must last for all ten bytes; leaving after the tenth is checked by
            // finish() below.
            EXPECT_EQ(rd(kStatus), kParameters) << c.what << " byte " << i;
            wr(kData, uint8_t(i));
        }
        EXPECT_EQ(finish(), c.status_byte) << c.what;
        // Takes the unit from byte 1 of the command, so that the sense is asked of the same unit:
        // 0x20 >> 5 is 1.
        EXPECT_EQ(sense(0, c.cmd.size() > 1 ? (c.cmd[1] >> 5) & 1 : 0), c.sense) << c.what;
    }
    EXPECT_EQ(read_file(image), before) << "no command may touch the image";
}

TEST_F(SasiTest, UnknownOpcodeRepeatsThePreviousStatus) {
    attach(0, kSector);
    struct Case {
        const char* before;
        std::vector<uint8_t> first;
        uint8_t status;
    };
    const Case cases[] = {
        {"after a good command", {0x00}, 0},
        {"after a check condition", {0x00, 0x20}, 2},
    };
    // The failing command's sense is deliberately not read, so the unknown opcode has a check
    // condition to repeat.
    for (const Case& c : cases) {
        command(0, c.first);
        finish();
        command(0, {0x0B});
        EXPECT_EQ(finish(), c.status) << c.before;
    }
}

TEST_F(SasiTest, SenseDataCarriesTheFullSectorAddressAndUnit) {
    // A sparse image big enough for a 21-bit address, with one sector written high up.
    const uint32_t high = 0x12345;
    fs::path p = dir / "big.hdf";
    write_file(p, {});
    // The file ends after sector high + 1, so high + 2 is the first one missing. Growing the file
    // with resize_file avoids writing some 19 MB of data.
    fs::resize_file(p, uint64_t(high) * kSector + 2 * kSector);
    {
        FILE* f = std::fopen(p.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        std::fseek(f, long(high) * long(kSector), SEEK_SET);
        // The huge length makes sector_of() fill the whole sector with the pattern, with no cut at
        // an end of file.
        const std::vector<uint8_t> s = sector_of(~size_t(0), 9, high);
        std::fwrite(s.data(), 1, s.size(), f);
        std::fclose(f);
    }
    m->settings.HDD[1] = p.string();  // device 0, unit 1
    m->sasi.reset();

    command(0, rw6(0x08, high, 1, 1));
    EXPECT_EQ(read_data(), sector_of(~size_t(0), 9, high));
    EXPECT_EQ(finish(), 0);
    // Two blocks from the last sector: the one past it does not exist.
    command(0, rw6(0x08, high + 1, 2, 1));
    EXPECT_EQ(read_data().size(), kSector);
    EXPECT_EQ(finish(), 2);
    // The address is that of the sector that failed: 0x12345 + 2 = 0x12347, so 01, 23 and 47, with
    // the unit's 0x20 added to the first.
    EXPECT_EQ(sense(0, 1), (std::vector<uint8_t>{0x0F, 0x01 | 0x20, 0x23, 0x47}));
    // The sense was consumed.
    command(0, {0x00, 0x20});
    EXPECT_EQ(finish(), 0);
}

TEST_F(SasiTest, SenseCodeLastsUntilItIsRead) {
    attach(0, 4 * kSector);
    command(0, {0x00, 0x20});  // absent unit: 0x7F
    EXPECT_EQ(finish(), 2);
    // A good read still ends with a check condition while the sense is pending.
    command(0, rw6(0x08, 0, 1));
    EXPECT_EQ(read_data(), sector_of(4 * kSector, 0, 0));
    EXPECT_EQ(finish(), 2);
    // This is still the first command's code: the good read in between neither cleared nor
    // replaced it.
    EXPECT_EQ(sense()[0], 0x7F);
    command(0, rw6(0x08, 0, 1));
    read_data();
    EXPECT_EQ(finish(), 0);
}

// ---- transfers ----

TEST_F(SasiTest, ReadTwoBlocksFromSectorZero) {
    attach(0, 8 * kSector);
    command(0, rw6(0x08, 0, 2));
    std::vector<uint8_t> got;
    for (int i = 0; i < 512; ++i) {
        // The phase must hold across the boundary at byte 256, where the drive goes on to the
        // second sector without leaving the data phase.
        ASSERT_EQ(rd(kStatus), kDataIn) << "byte " << i;
        got.push_back(rd(kData));
    }
    EXPECT_EQ(got, cat(sector_of(8 * kSector, 0, 0), sector_of(8 * kSector, 0, 1)));
    // The status phase comes right after byte 512 is taken, and the interrupt request with it.
    EXPECT_EQ(rd(kStatus), 0x0F);
    EXPECT_TRUE(hdd_request());
    EXPECT_EQ(finish(), 0);
}

TEST_F(SasiTest, ReadsAgainstImagesOfEveryShape) {
    struct Case {
        const char* what;
        size_t length;  // image bytes; 0 = path set, file missing
        uint32_t start;
        uint8_t blocks;
        uint32_t delivered;  // sectors delivered
        uint8_t status;
        std::vector<uint8_t> sense;
    };
    const size_t odd = 4 * kSector + 100;
    // A first sector that is missing is still delivered, as zeros, before the command fails. A
    // missing sector met later ends the transfer before any of it is sent, so reading two blocks
    // from sector 3 of four delivers one and reports sector 4. A block count of 0 sets no early
    // stop: the read ends where the image does.
    const Case cases[] = {
        {"three blocks inside", 6 * kSector, 1, 3, 3, 0, {0, 0, 0, 3}},
        {"last sector then the end", 4 * kSector, 3, 2, 1, 2, {0x0F, 0, 0, 4}},
        {"first sector past the end: zeros", 4 * kSector, 9, 1, 1, 2, {0x0F, 0, 0, 9}},
        {"odd length: whole sectors, then the short one ends it", odd, 3, 2, 1, 2, {0x0F, 0, 0, 4}},
        {"odd length: the short sector alone", odd, 4, 1, 1, 2, {0x0F, 0, 0, 4}},
        {"block count 0 runs to the end", 3 * kSector, 0, 0, 3, 2, {0x0F, 0, 0, 3}},
        {"missing file: zeros, sectors go on", 0, 0, 2, 2, 2, {0x0F, 0, 0, 1}},
        {"empty file", size_t(-1), 0, 1, 1, 2, {0x0F, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        wr(kReset, 0);
        const fs::path p = dir / "r.hdf";
        fs::remove(p);
        size_t length = c.length;
        // size_t(-1) marks a file that exists but is empty, as 0 already means that there is no
        // file at all.
        if (c.length == size_t(-1)) {
            write_file(p, {});
            length = 0;
        } else if (c.length) {
            write_file(p, image_bytes(c.length, 3));
        }
        m->settings.HDD[0] = p.string();
        m->sasi.reset();

        command(0, rw6(0x08, c.start, c.blocks));
        std::vector<uint8_t> want;
        // sector_of() gives zeros past the end, so the expected data covers the delivered zero
        // sectors too.
        for (uint32_t s = 0; s < c.delivered; ++s) want = cat(want, sector_of(length, 3, c.start + s));
        EXPECT_EQ(read_data(), want) << c.what;
        EXPECT_TRUE(hdd_request()) << c.what;
        EXPECT_EQ(finish(), c.status) << c.what;
        EXPECT_EQ(sense(), c.sense) << c.what;
        if (c.length && c.length != size_t(-1)) {
            // A read past the end must not lengthen the image, and in the check below a read of a
            // missing file must not create it.
            EXPECT_EQ(fs::file_size(p), c.length) << c.what;
        }
        if (!c.length) {
            EXPECT_FALSE(fs::exists(p)) << c.what;
        }
    }
}

TEST_F(SasiTest, ReadTakesTheUnitsOwnImage) {
    attach(4, 2 * kSector, 1);  // device 2 unit 0
    attach(5, 2 * kSector, 2);  // device 2 unit 1
    // Going back to unit 0 shows that the choice follows each command and does not stick to the
    // unit used last.
    for (int unit : {0, 1, 0}) {
        command(2, rw6(0x08, 1, 1, unit));
        EXPECT_EQ(read_data(), sector_of(2 * kSector, uint8_t(1 + unit), 1)) << unit;
        EXPECT_EQ(finish(), 0);
    }
}

TEST_F(SasiTest, WritesPutTheirBytesInTheAddressedSectorsOnly) {
    struct Case {
        const char* what;
        size_t length;  // 0: path set, file missing
        uint32_t start;
        uint8_t blocks;
        uint32_t accepted;  // sectors accepted
        uint8_t status;
        size_t length_after;  // 0: still missing
        uint32_t written;     // sectors that reach the file
        std::vector<uint8_t> sense;
    };
    const size_t odd = 4 * kSector + 100;
    // Accepted and written differ because the drive takes a sector's 256 bytes before it tries to
    // store them. A refused first sector therefore counts as one accepted and none written, while
    // a next sector known to be missing ends the command without its bytes being asked for.
    const Case cases[] = {
        {"two blocks inside", 4 * kSector, 1, 2, 2, 0, 4 * kSector, 2, {0, 0, 0, 2}},
        {"last sector, then the end stops it", 4 * kSector, 3, 2, 1, 2, 4 * kSector, 1, {0x0F, 0, 0, 4}},
        // The image never grows: a sector past its end is refused as a read of it is.
        {"past the end: refused, the file unchanged", 4 * kSector, 6, 1, 1, 2, 4 * kSector, 0, {0x0F, 0, 0, 6}},
        {"past the end with more to come: ends there", 4 * kSector, 4, 3, 1, 2, 4 * kSector, 0, {0x0F, 0, 0, 4}},
        {"the short last sector is not completed", odd, 4, 1, 1, 2, odd, 0, {0x0F, 0, 0, 4}},
        {"missing file: accepted, nothing created", 0, 0, 1, 1, 2, 0, 0, {0x03, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        wr(kReset, 0);
        const fs::path p = dir / "w.hdf";
        fs::remove(p);
        if (c.length) write_file(p, image_bytes(c.length, 4));
        m->settings.HDD[0] = p.string();
        m->sasi.reset();

        command(0, rw6(0x0A, c.start, c.blocks));
        EXPECT_EQ(rd(kData), 0) << c.what << ": reads return 0 in the write direction";
        // Data for all the blocks is offered, more than the drive takes in some cases, so
        // write_data() shows where it stopped.
        const std::vector<uint8_t> data = data_block(uint8_t(c.start), size_t(c.blocks) * kSector);
        EXPECT_EQ(write_data(data), c.accepted * kSector) << c.what;
        EXPECT_TRUE(hdd_request()) << c.what;
        EXPECT_EQ(finish(), c.status) << c.what;
        EXPECT_EQ(sense(), c.sense) << c.what;
        if (!c.length_after) {
            EXPECT_FALSE(fs::exists(p)) << c.what;
            continue;
        }
        std::vector<uint8_t> want = image_bytes(c.length, 4);
        want.resize(c.length_after, 0);
        // Lays just the sectors that should have been stored over the original pattern; comparing
        // the full file then proves that the rest is untouched.
        std::copy(data.begin(), data.begin() + c.written * kSector, want.begin() + c.start * kSector);
        EXPECT_EQ(read_file(p), want) << c.what;
    }
}

// A write the host does not take is a write fault, and the file keeps its bytes.
TEST_F(SasiTest, WritesToAFileThatCannotBeWrittenAreFaults) {
    enum Change { kMadeReadOnly, kMountedReadOnly };
    for (Change change : {kMadeReadOnly, kMountedReadOnly}) {
        SCOPED_TRACE(change == kMadeReadOnly ? "read-only file" : "read-only file system");
        const fs::path sub = dir / (change == kMadeReadOnly ? "file" : "mount");
        fs::create_directory(sub);
        const fs::path p = sub / "w.hdf";
        write_file(p, image_bytes(4 * kSector, 6));
        m->settings.HDD[0] = p.string();
        // The image is attached while it can still be written. The file or its folder becomes
        // read-only afterwards, so the failure shows up at the write and not at the reset.
        m->sasi.reset();
        std::unique_ptr<test::ReadOnlyMount> mount;
        if (change == kMadeReadOnly) {
            fs::permissions(p, fs::perms::owner_read);
        } else {
            mount = std::make_unique<test::ReadOnlyMount>(sub);
            // Mounting can be impossible where the test runs; that half is then passed over
            // without failing.
            if (!mount->mounted()) continue;  // no mounts here
        }
        command(0, rw6(0x0A, 1, 2));
        // Two sectors are offered, but the failed store of the first ends the command, so 256
        // bytes go. The sense then holds write fault 0x03 with address 1, the sector that could
        // not be stored.
        EXPECT_EQ(write_data(data_block(9, 2 * kSector)), kSector);
        EXPECT_EQ(finish(), 2);
        EXPECT_EQ(sense(), (std::vector<uint8_t>{0x03, 0, 0, 1}));
        EXPECT_EQ(read_file(p), image_bytes(4 * kSector, 6));
    }
}

// The CRC a save state records of an image follows the guest's writes, and the
// file's own changes, without the file being read again for each write.
TEST_F(SasiTest, TheImageIdentityFollowsEveryWrite) {
    const fs::path p = attach(0, 64 * kSector, 7);
    auto crc_of_file = [&] {
        const std::vector<uint8_t> bytes = read_file(p);
        // The expected identity is computed afresh from the whole file with zlib's crc32,
        // independent of how the controller keeps its own up to date.
        return ImageIdentity{bytes.size(), uint32_t(crc32(0L, bytes.data(), uInt(bytes.size())))};
    };
    ImageIdentity id;
    ASSERT_TRUE(m->sasi.image_identity(0, p.string(), id));
    EXPECT_EQ(id, crc_of_file());
    struct Write {
        uint32_t start;
        uint8_t blocks;
    } writes[] = {{0, 1}, {63, 1}, {10, 5}, {31, 2}, {10, 1}};
    for (const Write& w : writes) {
        command(0, rw6(0x0A, w.start, w.blocks));
        write_data(data_block(uint8_t(w.start * 3 + 1), size_t(w.blocks) * kSector));
        EXPECT_EQ(finish(), 0);
        ASSERT_TRUE(m->sasi.image_identity(0, p.string(), id));
        EXPECT_EQ(id, crc_of_file()) << "after sector " << w.start;
    }
    // A change made by someone else is seen too.
    std::vector<uint8_t> bytes = read_file(p);
    // One byte is changed and the size stays the same, so the length alone could not reveal it.
    bytes[5 * kSector + 3] ^= 0xFF;
    write_file(p, bytes);
    ASSERT_TRUE(m->sasi.image_identity(0, p.string(), id));
    EXPECT_EQ(id, crc_of_file());
    // With no file there is nothing to identify, so the call reports failure.
    EXPECT_FALSE(m->sasi.image_identity(0, (dir / "gone.hdf").string(), id));
}

TEST_F(SasiTest, DataWritesInTheReadDirectionAreIgnored) {
    const fs::path p = attach(0, 2 * kSector);
    command(0, rw6(0x08, 0, 2));
    std::vector<uint8_t> got;
    for (int i = 0; i < 512; ++i) {
        // If the write stored its byte or used up a place in the buffer, 0xEE or a shifted pattern
        // would appear in what is read.
        wr(kData, 0xEE);
        got.push_back(rd(kData));
    }
    EXPECT_EQ(got, image_bytes(2 * kSector, 0));
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(read_file(p), image_bytes(2 * kSector, 0));
}

TEST_F(SasiTest, WriteThenReadBack) {
    attach(0, 8 * kSector);
    const std::vector<uint8_t> data = data_block(0x3C, 3 * kSector);
    command(0, rw6(0x0A, 2, 3));
    EXPECT_EQ(write_data(data), data.size());
    EXPECT_EQ(finish(), 0);
    // Reads sectors 1 to 5 to cover a neighbour on each side of the written 2 to 4, which catches
    // a write that lands one sector off.
    command(0, rw6(0x08, 1, 5));
    EXPECT_EQ(read_data(), cat(cat(sector_of(8 * kSector, 0, 1), data), sector_of(8 * kSector, 0, 5)));
    EXPECT_EQ(finish(), 0);
}

TEST_F(SasiTest, ImagePathsApplyFromTheNextReset) {
    attach(0, kSector, 1);
    const fs::path other = dir / "other.hdf";
    write_file(other, image_bytes(kSector, 2));
    m->settings.HDD[0] = other.string();
    // Image 6 is unit 0 of device 3, which had no image when the controller was last reset.
    m->settings.HDD[6] = other.string();
    command(0, rw6(0x08, 0, 1));
    // The old file's seed is 1 and the new one's 2, so the data itself tells which file was read.
    EXPECT_EQ(read_data(), sector_of(kSector, 1, 0));
    finish();
    wr(kSelect, 0x08);
    EXPECT_EQ(rd(kStatus), kFree) << "device 3 has no image until the reset";
    m->full_reset();
    command(0, rw6(0x08, 0, 1));
    EXPECT_EQ(read_data(), sector_of(kSector, 2, 0));
    finish();
    wr(kSelect, 0x08);
    EXPECT_EQ(rd(kStatus), kSelection);
}

// ---- interrupt ----

TEST_F(SasiTest, InterruptWhenTheStatusPhaseIsEntered) {
    attach(0, 2 * kSector);
    struct Case {
        const char* what;
        std::function<void()> prepare;  // up to the access before the status phase
        std::function<void()> last;     // the access that enters it
    };
    auto partial = [&](std::vector<uint8_t> cmd) {
        // Sends five of the six command bytes, so that the sixth, sent by the case's last step, is
        // what runs the command.
        wr(kSelect, 1), wr(kStatus, 0);
        for (int i = 0; i < 5; ++i) wr(kData, cmd[size_t(i)]);
    };
    const Case cases[] = {
        // clang-format off
        {"TEST UNIT READY", [&] { partial({0, 0, 0, 0, 0}); }, [&] { wr(kData, 0); }},
        {"absent unit", [&] { partial({0, 0x20, 0, 0, 0}); }, [&] { wr(kData, 0); }},
        {"unknown opcode", [&] { partial({0x0B, 0, 0, 0, 0}); }, [&] { wr(kData, 0); }},
        // clang-format on
        {"end of read data",
         [&] {
             command(0, rw6(0x08, 0, 2));
             // Two sectors are 512 bytes; the last one is left for the final step. The other data
             // cases stop one byte short in the same way.
             for (int i = 0; i < 511; ++i) rd(kData);
         },
         [&] { rd(kData); }},
        {"read ends at a missing sector",
         [&] {
             // The image has sectors 0 and 1, so of the three blocks asked for only sector 1
             // exists. Its 256th byte therefore ends the command.
             command(0, rw6(0x08, 1, 3));
             for (int i = 0; i < 255; ++i) rd(kData);
         },
         [&] { rd(kData); }},
        {"end of write data",
         [&] {
             command(0, rw6(0x0A, 0, 1));
             for (int i = 0; i < 255; ++i) wr(kData, 1);
         },
         [&] { wr(kData, 1); }},
        {"end of sense data",
         [&] {
             command(0, {0x03});
             for (int i = 0; i < 3; ++i) rd(kData);
         },
         [&] { rd(kData); }},
        {"end of parameters",
         [&] {
             command(0, {0xC2});
             for (int i = 0; i < 9; ++i) wr(kData, 0);
         },
         [&] { wr(kData, 0); }},
    };
    struct Enable {
        uint8_t ioc;
        bool raises;
    };
    // Bit 3 of the IOC register enables this interrupt. 0x07 sets the three lower bits but not
    // that one, so it must raise nothing.
    const Enable enables[] = {{0x08, true}, {0x0F, true}, {0x00, false}, {0x07, false}};
    for (const Case& c : cases) {
        for (const Enable& e : enables) {
            // The request bit survives finish(), as checked below, so a full reset is needed or
            // the next round would fail its "too early" check.
            m->full_reset();
            wr(kIocVector, 0x43);
            wr(kIocStatus, e.ioc);
            c.prepare();
            EXPECT_FALSE(hdd_request()) << c.what << ": too early";
            EXPECT_FALSE(m->irq.pending(1)) << c.what << ": too early";
            c.last();
            EXPECT_EQ(rd(kStatus), kStatusPhase) << c.what;
            // The request shows as 0x10 whether or not the interrupt is enabled, next to the
            // enable bits as written: 0x18 for 0x08, and 0x10 for 0x00.
            EXPECT_EQ(rd(kIocStatus), 0x10 | e.ioc) << c.what;
            ASSERT_EQ(level1(), e.raises) << c.what << " enable " << int(e.ioc);
            if (e.raises) {
                // The low two bits of the vector tell the source of the interrupt, so 0x43 as
                // written comes back as 0x42 for the hard disk.
                EXPECT_EQ(take(), 0x42) << c.what;
                EXPECT_FALSE(m->irq.pending(1));
            }
            // Leaving the status phase raises nothing more; the request bit stays.
            finish();
            EXPECT_FALSE(m->irq.pending(1)) << c.what;
            EXPECT_TRUE(hdd_request()) << c.what;
        }
    }
}

TEST_F(SasiTest, NoInterruptBeforeTheEndOfATransfer) {
    attach(0, 4 * kSector);
    wr(kIocStatus, 0x08);
    command(0, rw6(0x08, 0, 2));
    for (int i = 0; i < 300; ++i) rd(kData);  // across the sector boundary
    command(0, rw6(0x0A, 0, 1));              // ignored: not bus free
    EXPECT_FALSE(hdd_request());
    EXPECT_FALSE(m->irq.pending(1));
    // The read was left unfinished and the bus is busy; without this reset the write command would
    // be ignored like the one above.
    m->sasi.reset();
    command(0, rw6(0x0A, 0, 2));
    for (int i = 0; i < 300; ++i) wr(kData, 0);
    EXPECT_FALSE(hdd_request());
    wr(kReset, 0);
    command(0, {0x03});
    // Takes one of the four sense bytes, so the phase has to stay where it is.
    rd(kData);
    EXPECT_EQ(rd(kStatus), kSenseIn);
    EXPECT_FALSE(hdd_request());
    EXPECT_FALSE(m->irq.pending(1));
}

// ---- image creation ----

// Each size the host may choose: an image of exactly the drive's sectors, all
// zeros, made with progress, which the guest reads to its last sector and whose
// status byte then tells the drive's size.
TEST_F(SasiTest, NewImagesOfEachDriveSize) {
    struct Case {
        int item;
        uint64_t bytes;
        int blocks;  // of 4096 bytes
        uint8_t status;
    } cases[] = {
        {0, 11489280, 2805, 0x00},
        {1, 22437888, 5478, 0x08},
        {2, 44875776, 10956, 0x0C},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        const fs::path p = dir / ("new" + std::to_string(c.item) + ".hdf");
        rec.chosen_file = p.string();
        rec.chosen_item = c.item;
        rec.progress_texts.clear();
        // Image 3 is device 1, unit 1, which is why the reads below go to that device and unit.
        ASSERT_TRUE(m->sasi.choose_image(3));
        EXPECT_EQ(m->settings.HDD[3], p.string());
        EXPECT_EQ(m->diagnostics.waiting(), 0u);
        EXPECT_EQ(rec.offered_items, (std::vector<std::string>{"10 MB (11,489,280 bytes)", "20 MB (22,437,888 bytes)",
                                                               "40 MB (44,875,776 bytes)"}));
        EXPECT_EQ(rec.offered_preselected, 2) << "the largest size is offered first";
        ASSERT_EQ(fs::file_size(p), c.bytes);
        const std::vector<uint8_t> bytes = read_file(p);
        // Counting zeros over the full length proves that no other byte is present.
        EXPECT_EQ(std::count(bytes.begin(), bytes.end(), uint8_t(0)), std::ptrdiff_t(c.bytes));
        EXPECT_EQ(rec.progress_max, c.blocks);
        EXPECT_EQ(rec.progress_last, c.blocks);
        ASSERT_GE(rec.progress_texts.size(), 3u);
        const std::string total = "/" + std::to_string(c.blocks) + ")";
        EXPECT_EQ(rec.progress_texts[0], "Making HDD Image ...\n(0" + total);
        // The first two texts show that progress is reported in steps of ten blocks, not for every
        // block.
        EXPECT_EQ(rec.progress_texts[1], "Making HDD Image ...\n(10" + total);
        // A fresh image reads as zeros to its last sector; the sector after it is not there.
        m->full_reset();
        const uint32_t last = uint32_t(c.bytes / kSector) - 1;
        command(1, rw6(0x08, last, 1, 1));
        EXPECT_EQ(read_data(), std::vector<uint8_t>(kSector, 0));
        EXPECT_EQ(finish(), c.status);
        command(1, rw6(0x08, last + 1, 1, 1));
        read_data();
        // The size bits stay in the status byte when a command fails, with check condition 0x02
        // added: 0x0E for the 40 MB drive.
        EXPECT_EQ(finish(), c.status | 0x02);
        // Removed so that the count after the loop finds just what image creation might have left
        // behind.
        fs::remove(p);
    }
    // Nothing left beside them.
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir.path())) files += e.path().filename() != "sram.dat";
    EXPECT_EQ(files, 0);
}

// The drive's size in bits 2-3 of every status byte, by the sectors its image holds:
// the largest drive whose data fits, when the image holds all its cylinders.
TEST_F(SasiTest, TheStatusByteTellsTheDriveSize) {
    struct Case {
        uint64_t sectors;
        uint8_t bits;
    } cases[] = {
        {1, 0x00},      {40788, 0x00},  {44880, 0x00},  // 10 MB drives tell nothing
        {81048, 0x00},  {87647, 0x00},                  // a 20 MB drive's data, not its alternates
        {87648, 0x08},  {162095, 0x08},                 // a whole 20 MB drive
        {162096, 0x00}, {175295, 0x00},                 // a 40 MB drive's data
        {175296, 0x0C}, {300000, 0x0C},                 // a whole 40 MB drive
    };
    const fs::path p = dir / "sized.hdf";
    m->settings.HDD[0] = p.string();
    // One reset serves all the cases: the file is then replaced under the same path, so the size
    // has to come from the file as it is at the command.
    m->sasi.reset();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sectors);
        fs::remove(p);
        write_file(p, {});
        // Makes a sparse file, so even the 300,000-sector case costs almost no disk space.
        fs::resize_file(p, c.sectors * kSector);
        command(0, {0x00});
        EXPECT_EQ(finish(), c.bits) << "TEST UNIT READY";
        command(0, rw6(0x08, 0, 1));
        EXPECT_EQ(read_data().size(), kSector);
        EXPECT_EQ(finish(), c.bits) << "READ";
        // Sectors count from 0, so the sector numbered c.sectors is the first one past the end.
        command(0, rw6(0x08, uint32_t(c.sectors), 1));
        read_data();
        EXPECT_EQ(finish(), c.bits | 0x02) << "READ past the end";
        command(0, {0x03});
        // Taking the sense here checks the code and also clears it, so the next case starts with a
        // good status.
        EXPECT_EQ(rd(kData), Sasi::kSenseUnreadable);
        for (int i = 1; i < 4; ++i) rd(kData);
        EXPECT_EQ(finish(), c.bits) << "REQUEST SENSE";
    }
    // An absent unit has no size to tell.
    command(0, {0x00, 0x20});
    EXPECT_EQ(finish(), 0x02);
}

TEST_F(SasiTest, CancellingTheSizeMakesNoImage) {
    const fs::path p = dir / "unmade.hdf";
    rec.chosen_file = p.string();
    rec.cancel_item = true;
    m->settings.HDD[4] = "old";
    EXPECT_FALSE(m->sasi.choose_image(4));
    EXPECT_EQ(rec.item_questions, 1);
    EXPECT_EQ(m->settings.HDD[4], "old");
    EXPECT_FALSE(fs::exists(p));
    // The value -1 means that no progress box was opened, so the cancel came before any work on a
    // file.
    EXPECT_EQ(rec.progress_max, -1);
    EXPECT_EQ(m->diagnostics.waiting(), 0u);
}

TEST_F(SasiTest, ChoosingAnImage) {
    struct Case {
        const char* what;
        std::function<std::optional<std::string>()> setup;  // the host's answer
        int image;
        bool stored;
        bool message;
    };
    const fs::path existing = dir / "existing.hdf";
    // A file that exists is taken as it is, without checking its name or size. Only a path where
    // nothing exists leads to the size question, and only a failed creation gives a message; the
    // refusals of a folder, of a path inside a file and of a bad image number are silent.
    const Case cases[] = {
        {"an existing file is taken unchanged",
         [&] {
             write_file(existing, image_bytes(300, 7));
             return existing.string();
         },
         5, true, false},
        {"an existing file of any name",
         [&] {
             write_file(dir / "disk.img", image_bytes(10, 1));
             return (dir / "disk.img").string();
         },
         15, true, false},
        {"cancelled", [] { return std::nullopt; }, 0, false, false},
        {"missing folder: cannot be created", [&] { return (dir / "no" / "such.hdf").string(); }, 1, false, true},
        {"a folder is not an image",
         [&] {
             fs::create_directory(dir / "folder.hdf");
             return (dir / "folder.hdf").string();
         },
         2, false, false},
        {"inside a file: cannot be opened",
         [&] {
             write_file(dir / "plain", {1});
             return (dir / "plain" / "x.hdf").string();
         },
         4, false, false},
        {"image number out of range", [&] { return existing.string(); }, 16, false, false},
        {"negative image number", [&] { return existing.string(); }, -1, false, false},
    };
    for (const Case& c : cases) {
        // Filling every entry with a marker shows a store to the wrong image as well as a missing
        // one.
        for (std::string& s : m->settings.HDD) s = "old";
        m->diagnostics.clear();
        rec.progress_max = -1;
        rec.item_questions = 0;
        rec.chosen_file = c.setup();
        // Read after setup() has run, because the first case creates the file there; the later
        // comparison then proves that choosing it left its bytes alone.
        const auto before = fs::exists(existing) ? read_file(existing) : std::vector<uint8_t>{};
        EXPECT_EQ(m->sasi.choose_image(c.image), c.stored) << c.what;
        for (int n = 0; n < 16; ++n) {
            const bool changed = c.stored && n == c.image;
            EXPECT_EQ(m->settings.HDD[n], changed ? *rec.chosen_file : "old") << c.what << " image " << n;
        }
        EXPECT_EQ(m->diagnostics.take(),
                  c.message ? std::vector<std::string>{Sasi::kMsgCreateFailed.english} : std::vector<std::string>{})
            << c.what;
        EXPECT_EQ(rec.progress_max, -1) << c.what << ": no image was to be made";
        // Only a missing file needs a size.
        EXPECT_EQ(rec.item_questions, c.message ? 1 : 0) << c.what;
        if (fs::exists(existing)) {
            EXPECT_EQ(read_file(existing), before) << c.what;
        }
    }
    EXPECT_FALSE(fs::exists(dir / "no"));
}

TEST_F(SasiTest, MakingAnImageNeverReplacesAFile) {
    const fs::path p = dir / "taken.hdf";
    write_file(p, {1, 2, 3});
    // Called directly because choose_image() takes an existing file as it is and would not come to
    // the point of making one.
    EXPECT_FALSE(Sasi::make_image(p, Sasi::kDriveTypes[0], rec, Language::English));
    EXPECT_EQ(read_file(p), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_FALSE(fs::exists(dir / "taken.hdf.part"));
}

TEST_F(SasiTest, ALongestNameStillGetsItsImage) {
    // No room for a suffix on a name of the longest length a folder allows.
    const fs::path p = dir / (std::string(251, 'n') + ".hdf");
    ASSERT_TRUE(Sasi::make_image(p, Sasi::kDriveTypes[0], rec, Language::English));
    EXPECT_EQ(fs::file_size(p), Sasi::kDriveTypes[0].bytes());
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir.path())) files += e.path().filename() != "sram.dat";
    EXPECT_EQ(files, 1);
}

TEST_F(SasiTest, FailedCreationLeavesNoFileUnderTheChosenName) {
    // Writes beyond 1 MB fail as on a full disk.
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    // Only the soft limit is lowered, so the process may raise it again. The smallest drive is
    // about 11 MB, so creation begins normally and fails partway.
    small.rlim_cur = 1u << 20;
    // Going over the limit raises SIGXFSZ, which ends the process by default. Ignoring it makes
    // the write return an error that the code under test can handle.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const fs::path p = dir / "full.hdf";
    rec.chosen_file = p.string();
    const bool stored = m->sasi.choose_image(0);
    // The old limit and handler come back before any check runs, so that a failing check cannot
    // leave later tests or their output under the 1 MB limit.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_FALSE(stored);
    EXPECT_EQ(m->settings.HDD[0], "");
    EXPECT_EQ(m->diagnostics.take(), std::vector<std::string>{Sasi::kMsgCreateFailed.english});
    EXPECT_FALSE(fs::exists(p));
    // Searches for the name anywhere in the file names, so a leftover temporary file with an added
    // prefix or suffix is found too.
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find("full.hdf"), std::string::npos) << e.path();
}

// The file dialog of the browse button, as the host is asked to show it.
class ChooserSpy final : public HostFileChooser {
public:
    std::optional<std::string> choose_file(std::string_view t, std::string_view d, const std::vector<FileFilter>& f,
                                           bool s) override {
        // The string views are copied into strings owned by the spy, because the test looks at
        // them after the call has returned.
        title = t, start_dir = d, filters = f, save = s;
        ++calls;
        return answer;
    }
    // The size question, answered by `host` once given (the preselected item before).
    std::optional<int> choose_item(std::string_view t, std::string_view q, const std::vector<std::string>& i,
                                   int preselected) override {
        size_title = t, question = q, items = i;
        return host ? host->choose_item(t, q, i, preselected) : preselected;
    }
    // Not owned, and null until a test sets it; the recording host it points to must outlive the
    // calls.
    test::RecordingHost* host = nullptr;
    std::string size_title, question;
    std::vector<std::string> items;
    std::string title, start_dir;
    std::vector<FileFilter> filters;
    bool save = false;
    int calls = 0;
    std::optional<std::string> answer;
};

// In the user's language: the dialog, and the size question and progress of a new image.
TEST(SasiChooser, DialogTitleFiltersAndFolder) {
    struct Case {
        Language language;
        const char* title;
        const char* images;
        const char* all;
        const char* size_title;
        const char* size_question;
        const char* first_size;
        const char* progress_title;
        const char* first_progress;
    } cases[] = {
        {Language::English, "Choose an X68000 hard disk image", "X68000 hard disk images (*.hdf)", "All files (*.*)",
         "New hard disk image", "Size of the new SASI hard disk:", "10 MB (11,489,280 bytes)",
         "Making a hard disk image", "Making HDD Image ...\n(0/2805)"},
        {Language::Japanese, "X68k HDイメージの選択", "X68k HDイメージ (*.hdf)", "すべてのファイル (*.*)",
         "新しいハードディスクイメージ", "新しいSASIハードディスクの容量:", "10 MB (11,489,280バイト)",
         "HDDイメージの作成", "HDDイメージを作成中 ...\n(0/2805)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.language));
        test::TempDir dir;
        test::RecordingHost rec;
        rec.shown_language = c.language;
        rec.chosen_item = 0;
        ChooserSpy spy;
        // The spy takes the file chooser's place among the host's parts, while the recording host
        // serves as all the others.
        Host host{rec, rec, rec, spy, rec, rec, rec, rec, rec, rec};
        Machine m(host, dir.path());
        m.diagnostics.set_language(c.language);
        write_file(dir / "a.hdf", {0});
        spy.answer = (dir / "a.hdf").string();
        // The chosen file exists, so this first call shows the file dialog without going on to the
        // size question.
        ASSERT_TRUE(m.sasi.choose_image(7));
        EXPECT_EQ(spy.calls, 1);
        EXPECT_EQ(spy.title, c.title);
        EXPECT_EQ(spy.start_dir, dir.path().string());
        EXPECT_TRUE(spy.save) << "the dialog must accept the name of a file still to be made";
        ASSERT_EQ(spy.filters.size(), 2u);
        EXPECT_EQ(spy.filters[0].description, c.images);
        EXPECT_EQ(spy.filters[0].patterns, std::vector<std::string>{"*.hdf"});
        EXPECT_EQ(spy.filters[1].description, c.all);
        EXPECT_EQ(spy.filters[1].patterns, std::vector<std::string>{"*.*"});
        EXPECT_EQ(m.settings.HDD[7], *spy.answer);
        // No dialog for an image number that does not exist.
        EXPECT_FALSE(m.sasi.choose_image(16));
        EXPECT_EQ(spy.calls, 1);

        // A new image: the size asked for, then the progress box.
        spy.answer = (dir / "new.hdf").string();
        // From here the size question goes to the recording host, whose chosen_item is 0. Without
        // this the spy would answer with the preselected item and not the first size.
        spy.host = &rec;
        ASSERT_TRUE(m.sasi.choose_image(6));
        EXPECT_EQ(spy.size_title, c.size_title);
        EXPECT_EQ(spy.question, c.size_question);
        ASSERT_EQ(spy.items.size(), 3u);
        EXPECT_EQ(spy.items[0], c.first_size);
        EXPECT_EQ(rec.progress_title, c.progress_title);
        ASSERT_FALSE(rec.progress_texts.empty());
        EXPECT_EQ(rec.progress_texts[0], c.first_progress);
        EXPECT_EQ(fs::file_size(dir / "new.hdf"), Sasi::kDriveTypes[0].bytes());
    }
}

TEST(SasiImageCheck, ARegularFileOfWholeSectorsIsAnImage) {
    test::TempDir dir;
    const fs::path fifo = dir / "pipe.hdf";
    // Opening a pipe for reading normally waits for a writer, and none ever comes here, so the
    // check has to see what kind of file it is without such an open.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(dir / "sub.hdf");
    struct Case {
        const char* name;
        long length;  // -1: not written
        ImageProblem problem;
    } cases[] = {
        {"one.hdf", long(kSector), ImageProblem::None}, {"many.hdf", long(40 * kSector), ImageProblem::None},
        {"empty.hdf", 0, ImageProblem::WrongSize},      {"odd.hdf", long(3 * kSector + 19), ImageProblem::WrongSize},
        {"text.hdf", 19, ImageProblem::WrongSize},      {"gone.hdf", -1, ImageProblem::Missing},
        {"pipe.hdf", -1, ImageProblem::NotRegular},  // must not block
        {"sub.hdf", -1, ImageProblem::NotRegular},
    };
    for (const Case& c : cases) {
        const fs::path p = dir / c.name;
        if (c.length >= 0) write_file(p, image_bytes(size_t(c.length), 1));
        EXPECT_EQ(check_hard_disk_file(p.c_str()), c.problem) << c.name;
    }
    // A device delivers bytes without end and has no size of its own, so it is refused by its
    // kind. An empty path counts as a missing file.
    EXPECT_EQ(check_hard_disk_file("/dev/zero"), ImageProblem::NotRegular);
    EXPECT_EQ(check_hard_disk_file(""), ImageProblem::Missing);
}

}  // namespace
}  // namespace mivoda
