// Floppy image formats: names to types, raw, DIM and D88 sector location, refusal of
// sectors the file or the buffer cannot hold, blank image creation.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "devices/floppy_image.h"
#include "devices/floppy_fixtures.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

using test::D88Record;
using test::D88Track;

// Offsets and indexes start at 0, so -1 cannot be a real position. In the tables below it marks an
// access that must be refused.
constexpr int kFail = -1;

// A buffer full of one known byte lets a test tell three outcomes apart after a call: data copied
// in, bytes cleared to 0, or nothing touched.
SectorBuffer filled(uint8_t v) {
    SectorBuffer b;
    b.fill(v);
    return b;
}

// The offsets at which two files differ, as [first, last] (first > last: equal).
struct Diff {
    // SIZE_MAX is larger than any index, so the first difference found always replaces it, and a
    // value still there means the files are equal.
    size_t first = SIZE_MAX, last = 0;
    bool any() const { return first != SIZE_MAX; }
};
// Only the common length is compared. A file that merely grew or shrank would look equal, so
// callers must first assert that both sizes match.
Diff diff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    Diff d;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (a[i] == b[i]) continue;
        d.first = std::min(d.first, i);
        // i only rises, so plain assignment leaves the last differing index here.
        d.last = i;
    }
    return d;
}

// Root reads files whatever their permission bits say, so a test that expects a read to be denied
// has to be skipped for it.
bool running_as_root() { return ::geteuid() == 0; }

// ---- names ----

TEST(FloppyImageNames, TypeComesFromTheLastFourCharacters) {
    // A name needs more than four characters to have a type: ".d88" and "abcd" give None, while
    // "abcde" gives Raw. Raw is also the fallback for unknown endings. An ending counts only in
    // all upper or all lower case, so "game.Dim" is Raw, and a trailing space spoils the match.
    struct Case {
        const char* name;
        ImageType type;
    } cases[] = {
        {"disk.xdf", ImageType::Raw},      {"disk.hdm", ImageType::Raw}, {"disk.2hd", ImageType::Raw},
        {"disk.dup", ImageType::Raw},      {"game.Dim", ImageType::Raw}, {"game.dIM", ImageType::Raw},
        {"game.DIM", ImageType::Dim},      {"game.dim", ImageType::Dim}, {"a.D88", ImageType::D88},
        {"a.d88", ImageType::D88},         {"a.88D", ImageType::D88},    {"a.88d", ImageType::D88},
        {"a.D88 ", ImageType::Raw},        {"ab.d8", ImageType::Raw},    {".d88", ImageType::None},
        {"abcd", ImageType::None},         {"", ImageType::None},        {"abcde", ImageType::Raw},
        {"/x/y/game.dim", ImageType::Dim}, {"noext", ImageType::Raw},
    };
    for (const Case& c : cases) EXPECT_EQ(image_type_for_name(c.name), c.type) << c.name;
}

TEST(FloppyImageNames, ShownNameIsTheTextAfterTheLastSeparator) {
    struct Case {
        const char* path;
        const char* shown;
    } cases[] = {
        {"/home/user/disks/game.xdf", "game.xdf"},
        {"C:\\X68\\disk.dim", "disk.dim"},
        {"A:boot.xdf", "boot.xdf"},
        {"plain.d88", "plain.d88"},
        {"/dir/", ""},
        {"/ディスク/ゲーム.xdf", "ゲーム.xdf"},
        {"mixed\\dir/last:name.xdf", "name.xdf"},
    };
    // Slash, backslash and colon all separate, and the last one of any kind wins, so
    // "mixed\dir/last:name.xdf" shows "name.xdf". A path that ends in a separator shows an empty
    // name.
    for (const Case& c : cases) EXPECT_EQ(shown_file_name(c.path), c.shown) << c.path;
}

// ---- raw images ----

class FloppyRawImage : public ::testing::Test {
protected:
    // Runs before each test of the fixture, so a test may damage or cut the file without affecting
    // the next one.
    void SetUp() override {
        contents = test::pattern_bytes(kRawImageSize, 7);
        test::write_file(path(), contents);
    }
    std::string path() const { return (dir / "disk.xdf").string(); }

    test::TempDir dir;
    // The bytes the file was given in SetUp. Tests compare reads against them and use them to
    // prove that a refused write changed nothing.
    std::vector<uint8_t> contents;
    FloppyImage image;
};

// One address and where it must land. For C 40, H 1, R 5 the track is 40 * 2 + 1 = 81, the sector
// index 81 * 8 + 4 = 652 and the offset 667648. The highest address, C 76, H 1, R 8, is index
// 1231, whose 1024 bytes end exactly at the end of the image.
struct RawCase {
    uint8_t c, h, r, n;
    long offset;  // of the sector's 1024 bytes, or kFail
};

// (C * 2 + H) * 8 + (R - 1) sectors of 1024 bytes; N is not looked at.
const RawCase kRawCases[] = {
    {0, 0, 1, 3, 0},
    {0, 0, 8, 3, 7 * 1024},
    {0, 1, 1, 3, 8 * 1024},
    {1, 0, 1, 3, 16 * 1024},
    {40, 1, 5, 3, (81 * 8 + 4) * 1024},
    {76, 1, 8, 3, long(kRawImageSize) - 1024},
    {76, 1, 8, 0, long(kRawImageSize) - 1024},
    {0, 0, 2, 2, 1024},
    {3, 0, 3, 7, (6 * 8 + 2) * 1024},
    {0, 0, 9, 3, kFail},
    {0, 0, 0, 3, kFail},
    {77, 0, 1, 3, kFail},
    {0, 2, 1, 3, kFail},
    {255, 255, 255, 255, kFail},
};

TEST_F(FloppyRawImage, ReadsTheSectorAtItsPositionAndClearsOnFailure) {
    image.load(path().c_str(), ImageType::Raw);
    for (const RawCase& c : kRawCases) {
        SCOPED_TRACE(testing::Message() << "C=" << int(c.c) << " H=" << int(c.h) << " R=" << int(c.r));
        // The fill is neither 0 nor left over from an earlier case, so a cleared buffer and an
        // untouched one look different.
        SectorBuffer buf = filled(0xAA);
        // The last two address fields, HD and PCN, stay 0 even for H 1 and C 76. Raw images are
        // located by the C and H of the sector ID alone.
        const bool ok = image.read_sector(path().c_str(), ImageType::Raw, {c.c, c.h, c.r, c.n, 0, 0}, buf);
        EXPECT_EQ(ok, c.offset != kFail);
        for (size_t i = 0; i < 1024; ++i) {
            // A refused address must leave 1024 zero bytes, not the old contents. This differs
            // from a missing path, which leaves the buffer as it was.
            const uint8_t want = c.offset == kFail ? 0 : contents[size_t(c.offset) + i];
            // ASSERT stops at the first wrong byte; EXPECT could report up to 1024 failures for a
            // single misplaced sector.
            ASSERT_EQ(buf[i], want) << "byte " << i;
        }
        // Only the first 1024 bytes are an image sector.
        for (size_t i = 1024; i < kSectorBufferSize; ++i) ASSERT_EQ(buf[i], 0xAA) << "byte " << i;
    }
}

// The image is never loaded in this test: finding a sector in a raw file needs nothing from load.
TEST_F(FloppyRawImage, WritesTouchOnlyTheAddressedSector) {
    uint32_t salt = 100;
    for (const RawCase& c : kRawCases) {
        SCOPED_TRACE(testing::Message() << "C=" << int(c.c) << " H=" << int(c.h) << " R=" << int(c.r));
        // Writes of earlier cases stay in the file, so the comparison must start from its state
        // just before this write.
        const std::vector<uint8_t> before = test::read_file(path());
        SectorBuffer buf;
        // The salt changes with each case because C 76, H 1, R 8 is written twice, with N 3 and N
        // 0. Writing the same bytes again would make no difference in the file, and the d.any()
        // check below would fail.
        for (size_t i = 0; i < buf.size(); ++i) buf[i] = test::pattern_byte(i, salt);
        ++salt;
        const bool ok = image.write_sector(path().c_str(), ImageType::Raw, {c.c, c.h, c.r, c.n, 0, 0}, buf);
        EXPECT_EQ(ok, c.offset != kFail);
        const std::vector<uint8_t> after = test::read_file(path());
        ASSERT_EQ(after.size(), before.size());
        const Diff d = diff(before, after);
        if (c.offset == kFail) {
            EXPECT_FALSE(d.any());
            continue;
        }
        ASSERT_TRUE(d.any());
        // The two bounds prove that nothing outside the sector changed. They cannot prove that all
        // of it was written, since some new bytes may equal the old ones, so the std::equal check
        // is needed as well.
        EXPECT_GE(d.first, size_t(c.offset));
        EXPECT_LT(d.last, size_t(c.offset) + 1024);
        EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 1024, after.begin() + c.offset));
    }
}

// An empty and a null path are refused before the buffer is cleared, unlike a bad address in a
// real file, which zeroes 1024 bytes.
TEST_F(FloppyRawImage, NoPathIsAFailureThatLeavesTheBuffer) {
    SectorBuffer buf = filled(0x5A);
    EXPECT_FALSE(image.read_sector("", ImageType::Raw, {0, 0, 1, 3, 0, 0}, buf));
    EXPECT_FALSE(image.read_sector(nullptr, ImageType::Raw, {0, 0, 1, 3, 0, 0}, buf));
    EXPECT_EQ(buf, filled(0x5A));
    EXPECT_FALSE(image.write_sector("", ImageType::Raw, {0, 0, 1, 3, 0, 0}, buf));
}

TEST_F(FloppyRawImage, TypesWithoutSectorsFindNothing) {
    // The cast covers a type value that does not come from a named enumerator. Both must end in
    // failure with the buffer and the file untouched, even though the address itself is valid for
    // a raw image.
    for (ImageType t : {ImageType::None, ImageType(7)}) {
        SectorBuffer buf = filled(0x5A);
        EXPECT_FALSE(image.read_sector(path().c_str(), t, {0, 0, 1, 3, 0, 0}, buf));
        EXPECT_EQ(buf, filled(0x5A));
        EXPECT_FALSE(image.write_sector(path().c_str(), t, {0, 0, 1, 3, 0, 0}, buf));
    }
    EXPECT_EQ(test::read_file(path()), contents);
}

TEST_F(FloppyRawImage, ATruncatedFileRefusesSectorsItDoesNotHoldInFull) {
    // A 2DD-sized file, cut inside a sector: sectors wholly inside still work.
    const size_t size = 737280 + 100;
    // Shrinks the expected contents and rewrites the file from them, so the image now ends 100
    // bytes into track 90.
    contents.resize(size);
    test::write_file(path(), contents);
    struct Case {
        uint8_t c, h, r;
        bool ok;
    } cases[] = {
        {44, 1, 8, true},   // (89 * 8 + 7) * 1024 + 1024 = 737280: the last whole sector
        {45, 0, 1, false},  // begins 100 bytes before the end
        {60, 0, 1, false},  // wholly beyond the end
    };
    // For C 45 the sector starts at 90 * 8 * 1024 = 737280 and only 100 of its 1024 bytes exist.
    // For C 60 it starts at 983040, past the end. Both are valid addresses of a full image, so
    // only the file size can refuse them.
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.c));
        SectorBuffer buf = filled(0x11);
        EXPECT_EQ(image.read_sector(path().c_str(), ImageType::Raw, {c.c, c.h, c.r, 3, 0, 0}, buf), c.ok);
        EXPECT_EQ(image.write_sector(path().c_str(), ImageType::Raw, {c.c, c.h, c.r, 3, 0, 0}, buf), c.ok);
        // A write past the end would normally extend a file. The unchanged size shows that the
        // refused writes did not do so.
        EXPECT_EQ(std::filesystem::file_size(path()), size);
    }
}

TEST_F(FloppyRawImage, AReadOnlyFileIsReadButNotWritten) {
    // Root may open any file for writing; the permission bits protect it all the same.
    std::filesystem::permissions(path(), std::filesystem::perms::owner_read);
    // Starts as zeros, because this test only asks whether the read succeeds, not what it returns.
    SectorBuffer buf = filled(0);
    EXPECT_TRUE(image.read_sector(path().c_str(), ImageType::Raw, {0, 0, 1, 3, 0, 0}, buf));
    // Starting from None shows that the failing write itself reported Protected.
    WriteFault fault = WriteFault::None;
    EXPECT_FALSE(image.write_sector(path().c_str(), ImageType::Raw, {0, 0, 1, 3, 0, 0}, filled(0x77), &fault));
    EXPECT_EQ(fault, WriteFault::Protected);
    EXPECT_EQ(test::read_file(path()), contents);
}

TEST_F(FloppyRawImage, AFileOnAReadOnlyFileSystemIsReadButNotWritten) {
    // The mount is made after SetUp has written the image, and as a local it is destroyed before
    // the fixture's directory. The permission bits are left alone here, so the refusal has to come
    // from the file system.
    test::ReadOnlyMount mount(dir.path());
    // Mounting usually needs privileges that a test run may not have, so the test is skipped
    // rather than failed.
    if (!mount.mounted()) GTEST_SKIP() << "no mounts here";
    SectorBuffer buf = filled(0);
    EXPECT_TRUE(image.read_sector(path().c_str(), ImageType::Raw, {0, 0, 1, 3, 0, 0}, buf));
    WriteFault fault = WriteFault::None;
    EXPECT_FALSE(image.write_sector(path().c_str(), ImageType::Raw, {0, 0, 1, 3, 0, 0}, filled(0x77), &fault));
    EXPECT_EQ(fault, WriteFault::Protected);
    // The query that takes only a path must agree with what the write attempt found.
    EXPECT_TRUE(image_file_read_only(path().c_str()));
    EXPECT_EQ(test::read_file(path()), contents);
}

TEST_F(FloppyRawImage, NonRegularFilesAreNotImages) {
    const std::string fifo = (dir / "pipe.xdf").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string sub = (dir / "sub.xdf").string();
    std::filesystem::create_directory(sub);
    // A FIFO, a directory and a character device: each exists, and /dev/zero would even deliver
    // 1024 bytes, so being able to open or read something is not enough to make it an image.
    for (const std::string& p : {fifo, sub, std::string("/dev/zero")}) {
        SectorBuffer buf = filled(0x33);
        // A FIFO would block a reader forever; this must return at once.
        EXPECT_FALSE(image.read_sector(p.c_str(), ImageType::Raw, {0, 0, 1, 3, 0, 0}, buf)) << p;
        EXPECT_FALSE(image.write_sector(p.c_str(), ImageType::Raw, {0, 0, 1, 3, 0, 0}, buf)) << p;
        // Load returns the write-protect state, which for a D88 comes from its header. False here
        // shows that no such state was taken from these paths.
        EXPECT_FALSE(image.load(p.c_str(), ImageType::D88)) << p;
    }
}

// ---- DIM images ----

struct DimGeometryRow {
    // The geometry a DIM type byte selects: sectors per track and bytes per sector.
    uint8_t type;
    int sectors;
    int size;
};
// Types 1 and 3 share one geometry. The tests build their files and work out their expected
// positions from this table.
constexpr DimGeometryRow kDimRows[] = {{0, 8, 1024}, {1, 9, 1024}, {2, 15, 512}, {3, 9, 1024}, {9, 18, 512}};

// Reads and writes have separate expectations because types 1 and 3 treat them differently. A read
// with R 10 to 18 is served from R 1 to 9, so R 12 on track 5 of type 1 is index 5 * 9 + 2 = 47,
// while a write with such an R is refused. N must match the sector size: 3 for 1024 bytes, 2 for
// 512.
struct DimCase {
    uint8_t type;
    uint8_t c, h, r, n;
    // The index counts every track before the sector, present or not. Track 3 is absent, yet the
    // sectors of track 5 still begin at 5 times the sectors per track.
    int read_sector;   // index of the sector in the data area, or kFail
    int write_sector;  // the same for a write
};

// Every track present but track 3 (C 1, H 1).
const DimCase kDimCases[] = {
    {0, 0, 0, 1, 3, 0, 0},          {0, 0, 0, 8, 3, 7, 7},
    {0, 0, 1, 1, 3, 8, 8},          {0, 84, 1, 8, 3, 169 * 8 + 7, 169 * 8 + 7},
    {0, 0, 0, 9, 3, kFail, kFail},  {0, 0, 0, 0, 3, kFail, kFail},
    {0, 0, 0, 1, 2, kFail, kFail},  {0, 85, 0, 1, 3, kFail, kFail},
    {0, 0, 2, 1, 3, kFail, kFail},  {0, 1, 1, 1, 3, kFail, kFail},  // track flag 0, though the bytes are in the file
    {1, 0, 0, 1, 3, 0, 0},          {1, 0, 0, 9, 3, 8, 8},
    {1, 0, 0, 10, 3, 0, kFail},     {1, 0, 0, 18, 3, 8, kFail},
    {1, 0, 0, 19, 3, kFail, kFail}, {1, 2, 1, 12, 3, 5 * 9 + 2, kFail},
    {2, 0, 0, 15, 2, 14, 14},       {2, 0, 0, 16, 2, kFail, kFail},
    {2, 0, 0, 1, 3, kFail, kFail},  {2, 1, 0, 3, 2, 2 * 15 + 2, 2 * 15 + 2},
    {3, 0, 1, 10, 3, 9, kFail},     {3, 0, 1, 9, 3, 17, 17},
    {9, 0, 0, 18, 2, 17, 17},       {9, 0, 1, 10, 2, 18 + 9, 18 + 9},
    {9, 0, 0, 19, 2, kFail, kFail}, {9, 0, 0, 1, 3, kFail, kFail},
};

class FloppyDimImage : public ::testing::Test {
protected:
    std::string path() const { return (dir / "disk.dim").string(); }
    // A DIM file of `type` holding all 170 tracks, every one present but track 3.
    std::vector<uint8_t> write_dim(uint8_t type) {
        const DimGeometryRow* g = nullptr;
        for (const DimGeometryRow& row : kDimRows)
            if (row.type == type) g = &row;
        const int sectors = g ? g->sectors : 8;
        const int size = g ? g->size : 1024;
        // Track 3 is left out of the flags only. The data area below is sized for all 170 tracks,
        // so its bytes exist and a refusal can only come from the flag.
        std::vector<int> present;
        for (int t = 0; t < 170; ++t)
            if (t != 3) present.push_back(t);
        // The size given is that of the data area, which starts after 256 header bytes. For type 2
        // it is 170 * 15 * 512 = 1305600 bytes.
        std::vector<uint8_t> file = test::make_dim(type, size_t(170) * sectors * size, present);
        test::write_file(path(), file);
        return file;
    }
    // Gives 0 for a type that is not in kDimRows.
    static int sector_size(uint8_t type) {
        for (const DimGeometryRow& row : kDimRows)
            if (row.type == type) return row.size;
        return 0;
    }

    test::TempDir dir;
    FloppyImage image;
};

TEST_F(FloppyDimImage, ReadsByTheHeaderGeometry) {
    for (const DimCase& c : kDimCases) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " C=" << int(c.c) << " H=" << int(c.h)
                                        << " R=" << int(c.r) << " N=" << int(c.n));
        // The file must be written before load, since the geometry and track flags are taken at
        // load and the type changes from case to case.
        const std::vector<uint8_t> file = write_dim(c.type);
        image.load(path().c_str(), ImageType::Dim);
        const size_t size = size_t(sector_size(c.type));
        SectorBuffer buf = filled(0xAA);
        const bool ok = image.read_sector(path().c_str(), ImageType::Dim, {c.c, c.h, c.r, c.n, 0, 0}, buf);
        EXPECT_EQ(ok, c.read_sector != kFail);
        for (size_t i = 0; i < 1024; ++i) {
            uint8_t want = 0;
            // Data starts at byte 256, so R 15 of a type 2 image is at 256 + 14 * 512 = 7424. With
            // 512-byte sectors, bytes 512 to 1023 of the buffer must read as 0 even on success.
            if (c.read_sector != kFail && i < size) want = file[256 + size_t(c.read_sector) * size + i];
            ASSERT_EQ(buf[i], want) << "byte " << i;
        }
        for (size_t i = 1024; i < kSectorBufferSize; ++i) ASSERT_EQ(buf[i], 0xAA);
    }
}

TEST_F(FloppyDimImage, WritesByTheHeaderGeometryAndTouchOnlyTheSector) {
    for (const DimCase& c : kDimCases) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " C=" << int(c.c) << " H=" << int(c.h)
                                        << " R=" << int(c.r) << " N=" << int(c.n));
        // Each case starts from a newly written file, so no earlier write can show up in the
        // comparison.
        const std::vector<uint8_t> before = write_dim(c.type);
        image.load(path().c_str(), ImageType::Dim);
        const size_t size = size_t(sector_size(c.type));
        SectorBuffer buf;
        for (size_t i = 0; i < buf.size(); ++i) buf[i] = uint8_t(0x80 ^ i);
        const bool ok = image.write_sector(path().c_str(), ImageType::Dim, {c.c, c.h, c.r, c.n, 0, 0}, buf);
        EXPECT_EQ(ok, c.write_sector != kFail);
        const std::vector<uint8_t> after = test::read_file(path());
        ASSERT_EQ(after.size(), before.size());
        const Diff d = diff(before, after);
        if (c.write_sector == kFail) {
            EXPECT_FALSE(d.any());
            continue;
        }
        const size_t at = 256 + size_t(c.write_sector) * size;
        ASSERT_TRUE(d.any());
        EXPECT_GE(d.first, at);
        // The bound uses the sector size of the type: for a 512-byte sector only the first 512
        // bytes of the buffer may reach the file.
        EXPECT_LT(d.last, at + size);
        EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + long(size), after.begin() + long(at)));
    }
}

TEST_F(FloppyDimImage, UnknownTypesAndShortHeadersHaveNoSectors) {
    struct Case {
        // The full image bytes, kept so that the file can be compared after the refused writes.
        std::vector<uint8_t> file;
    } cases[] = {
        {test::make_dim(4, 170 * 8 * 1024, {0, 1, 2})},
        {test::make_dim(0xFF, 170 * 8 * 1024, {0, 1, 2})},
        {std::vector<uint8_t>{0x00, 0x01}},  // type 0 but cut inside the flags: track 0 only
        {std::vector<uint8_t>{}},
    };
    for (const Case& c : cases) {
        test::write_file(path(), c.file);
        // The same image object is loaded again for each case, so nothing of the geometry loaded
        // before may survive, not even when the new file is empty.
        image.load(path().c_str(), ImageType::Dim);
        // Goes from the invalid R 0 past 18, the largest sector count in kDimRows, so no geometry
        // in that table could make one of these sectors valid unnoticed.
        for (uint8_t r = 0; r < 20; ++r) {
            SectorBuffer buf = filled(0xAA);
            EXPECT_FALSE(image.read_sector(path().c_str(), ImageType::Dim, {0, 0, r, 3, 0, 0}, buf));
            EXPECT_FALSE(image.write_sector(path().c_str(), ImageType::Dim, {0, 0, r, 3, 0, 0}, buf));
        }
        // The two-byte file marks track 0 as present but holds no data. The writes must not fill
        // it up, and the empty file must stay empty.
        EXPECT_EQ(test::read_file(path()), c.file);
    }
}

TEST_F(FloppyDimImage, TheHeaderIsReadAtInsertionOnly) {
    write_dim(0);
    image.load(path().c_str(), ImageType::Dim);
    // The header on disk changes to an unknown type; the loaded geometry still holds.
    std::vector<uint8_t> file = test::read_file(path());
    // 0x44 is not in kDimRows. Had the header been read again for each access, the next read would
    // fail.
    file[0] = 0x44;
    test::write_file(path(), file);
    SectorBuffer buf;
    EXPECT_TRUE(image.read_sector(path().c_str(), ImageType::Dim, {0, 0, 1, 3, 0, 0}, buf));
    // Loading again picks up the changed header, so the sector that was readable a moment ago is
    // now refused.
    image.load(path().c_str(), ImageType::Dim);
    EXPECT_FALSE(image.read_sector(path().c_str(), ImageType::Dim, {0, 0, 1, 3, 0, 0}, buf));
}

// ---- D88 images ----

class FloppyD88Image : public ::testing::Test {
protected:
    std::string path() const { return (dir / "disk.d88").string(); }
    // Returns the bytes it wrote so that a test can build, store and keep the expected contents in
    // one statement.
    std::vector<uint8_t> write(const std::vector<uint8_t>& file) {
        test::write_file(path(), file);
        return file;
    }
    // Uses the track table taken by the last load, so a test that rewrites the file must load it
    // again before reading.
    bool read(const SectorAddress& a, SectorBuffer& buf) {
        return image.read_sector(path().c_str(), ImageType::D88, a, buf);
    }

    test::TempDir dir;
    FloppyImage image;
};

// File position of the data of record `k` (0-based) of the first track of a file
// built by make_d88 whose records before it have the sizes given.
size_t data_position(const std::vector<uint16_t>& sizes_before) {
    // 0x2B0 is 688: 0x20 bytes followed by a table of 164 track offsets of 4 bytes each. The first
    // track's records start there.
    size_t p = 0x2B0;
    // Each record is a 16-byte header and then its data. For sizes 256 and 512 the sum is 688 +
    // 272 + 528 = 1488, and skipping the wanted record's own header gives 1504.
    for (uint16_t s : sizes_before) p += 16 + s;
    return p + 16;
}

TEST_F(FloppyD88Image, FindsSectorsByTheirIdInTheTrackOfPcnAndHd) {
    // Track 0 holds R 5, 3, 1 (out of order) and a sector whose head byte is 1;
    // track 1 (C 0, H 1) a standard track.
    const D88Track t0{0, {{0, 0, 5, 3, 256}, {0, 0, 3, 3, 512}, {0, 0, 1, 3, 128}, {0, 1, 7, 3, 64}}};
    const std::vector<uint8_t> file = write(test::make_d88({t0, test::d88_standard_track(0, 1)}));
    // False means that the disk is not write-protected, not that loading failed.
    EXPECT_FALSE(image.load(path().c_str(), ImageType::D88));

    // Track 1 follows directly after the four records of track 0: 688 + 64 + 960 = 1712. Its
    // records are 16 + 1024 = 1040 bytes apart, so the data of R 8 is at 1712 + 7 * 1040 + 16 =
    // 9008.
    const size_t track1 = 0x2B0 + 4 * 16 + 256 + 512 + 128 + 64;
    struct Case {
        // HD and PCN choose the track, as row PCN * 2 + HD, while C, H and R must equal the ID
        // stored in the record. PCN 81 with HD 1 is row 163, the last in the table.
        SectorAddress a;
        long position;  // of the data, kFail when not found
        // A size of 0 goes with kFail, so the loop below never uses the negative position and
        // expects every byte to keep the fill.
        size_t size;
    } cases[] = {
        {{0, 0, 5, 3, 0, 0}, long(data_position({})), 256},
        {{0, 0, 3, 3, 0, 0}, long(data_position({256})), 512},
        {{0, 0, 1, 0, 0, 0}, long(data_position({256, 512})), 128},      // N is not compared
        {{0, 1, 7, 3, 0, 0}, long(data_position({256, 512, 128})), 64},  // head byte 1 on head 0
        {{0, 0, 7, 3, 0, 0}, kFail, 0},
        {{0, 0, 2, 3, 0, 0}, kFail, 0},
        {{1, 0, 1, 3, 0, 0}, kFail, 0},  // C must match too
        {{0, 1, 1, 3, 1, 0}, long(track1 + 16), 1024},
        {{0, 1, 8, 3, 1, 0}, long(track1 + 7 * 1040 + 16), 1024},
        {{0, 0, 0, 3, 0, 0}, kFail, 0},   // R 0 is an empty slot, never a sector
        {{0, 0, 1, 3, 0, 1}, kFail, 0},   // PCN 1: track 2 is absent
        {{0, 0, 1, 3, 1, 81}, kFail, 0},  // row 163
        {{0, 0, 1, 3, 0, 82}, kFail, 0},  // row 164, beyond the table
        {{0, 0, 1, 3, 1, 255}, kFail, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "C=" << int(c.a.c) << " H=" << int(c.a.h) << " R=" << int(c.a.r)
                                        << " HD=" << int(c.a.hd) << " PCN=" << int(c.a.pcn));
        SectorBuffer buf = filled(0xAA);
        EXPECT_EQ(read(c.a, buf), c.position != kFail);
        // The whole buffer is checked, since a D88 sector may be shorter or longer than 1024
        // bytes.
        for (size_t i = 0; i < kSectorBufferSize; ++i) {
            // Not cleared: beyond the data, and on failure, the buffer keeps its bytes.
            const uint8_t want = i < c.size ? file[size_t(c.position) + i] : 0xAA;
            ASSERT_EQ(buf[i], want) << "byte " << i;
        }
    }
}

TEST_F(FloppyD88Image, WritesOnlyTheRecordsData) {
    // The record's own data size decides how much is moved, not N: R 2 has N 1 but holds 100
    // bytes. The sizes 2048 and 2049 lie on either side of the largest sector accepted.
    const D88Track t0{0, {{0, 0, 1, 3, 256}, {0, 0, 2, 1, 100}, {0, 0, 3, 4, 2048}, {0, 0, 4, 5, 2049}}};
    struct Case {
        uint8_t r;
        long position;
        size_t size;
    } cases[] = {
        {1, long(data_position({})), 256},
        {2, long(data_position({256})), 100},
        {3, long(data_position({256, 100})), 2048},
        {4, kFail, 0},  // more data than the buffer holds
        {5, kFail, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.r));
        const std::vector<uint8_t> before = write(test::make_d88({t0}));
        // Load has to follow each rewrite of the file, because the lookups work from the track
        // table it takes.
        image.load(path().c_str(), ImageType::D88);
        SectorBuffer buf;
        for (size_t i = 0; i < buf.size(); ++i) buf[i] = uint8_t(~before[size_t(0x2B0) + i]);
        EXPECT_EQ(image.write_sector(path().c_str(), ImageType::D88, {0, 0, c.r, 3, 0, 0}, buf), c.position != kFail);
        const std::vector<uint8_t> after = test::read_file(path());
        ASSERT_EQ(after.size(), before.size());
        const Diff d = diff(before, after);
        if (c.position == kFail) {
            EXPECT_FALSE(d.any());
            continue;
        }
        ASSERT_TRUE(d.any());
        // The position is past the 16-byte record header, so this also proves that the header,
        // with its ID and size, was not changed.
        EXPECT_GE(d.first, size_t(c.position));
        EXPECT_LT(d.last, size_t(c.position) + c.size);
        // For R 2 only the first 100 bytes of the buffer are written; the rest must not spill into
        // the next record's header.
        EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + long(c.size), after.begin() + c.position));
    }
}

TEST_F(FloppyD88Image, ADataSizeBeyondTheBufferIsRefusedOnRead) {
    // The oversized record comes first on purpose: it can't be read, but the search must still
    // step over its 4096 bytes to find R 2.
    const D88Track t0{0, {{0, 0, 1, 6, 4096}, {0, 0, 2, 4, 2048}}};
    write(test::make_d88({t0}));
    image.load(path().c_str(), ImageType::D88);
    SectorBuffer buf = filled(0xAA);
    EXPECT_FALSE(read({0, 0, 1, 6, 0, 0}, buf));
    // The refusal must come before any copying, so not even the part that would fit may appear.
    EXPECT_EQ(buf, filled(0xAA));
    EXPECT_TRUE(read({0, 0, 2, 4, 0, 0}, buf));
}

TEST_F(FloppyD88Image, ATrackShowsAtMostTwentyNineRecords) {
    D88Track t0{0, {}};
    // 31 records are two more than a track may show. R equals the slot number, and slots count
    // from 1, so one loop variable serves for both.
    for (int r = 1; r <= 31; ++r) t0.records.push_back({0, 0, uint8_t(r), 0, 16});
    write(test::make_d88({t0}));
    image.load(path().c_str(), ImageType::D88);
    for (int r = 1; r <= 31; ++r) {
        SectorBuffer buf;
        EXPECT_EQ(read({0, 0, uint8_t(r), 0, 0, 0}, buf), r <= 29) << r;
        // An empty slot equals a default SlotId, whose R is 0. That is why R 0 can never name a
        // sector.
        const SlotId want = r <= 29 ? SlotId{0, 0, uint8_t(r), 0} : SlotId{};
        EXPECT_EQ(image.d88_slot_id(0, r), want) << r;
    }
}

TEST_F(FloppyD88Image, TrackEndsFollowTheNextOffsetOrTheFileEnd) {
    // Tracks 152 and 153 only, 154-163 zero: track 153 runs to the end of the file.
    // Tracks 0 and 2 with track 1 absent: track 0 runs on through track 2's records.
    const D88Track t152{152, {{76, 0, 1, 3, 128}, {76, 0, 2, 3, 128}}};
    const D88Track t153{153, {{76, 1, 1, 3, 128}, {76, 1, 2, 3, 128}, {76, 1, 3, 3, 128}}};
    const D88Track t0{0, {{0, 0, 1, 3, 128}}};
    const D88Track t2{2, {{1, 0, 1, 3, 128}, {1, 0, 2, 3, 128}}};
    // Only the next table entry can end a track. Entry 153 ends track 152 after two records, but
    // entry 1 is zero, so the records of track 2 also show up as slots 2 and 3 of track 0.
    write(test::make_d88({t0, t2, t152, t153}));
    image.load(path().c_str(), ImageType::D88);
    struct Case {
        int row, slot;
        SlotId id;
    } cases[] = {
        // clang-format off
        {153, 1, {76, 1, 1, 3}}, {153, 3, {76, 1, 3, 3}}, {153, 4, {}},
        {152, 2, {76, 0, 2, 3}}, {152, 3, {}},  // stops at track 153's offset
        {0, 1, {0, 0, 1, 3}},    {0, 2, {1, 0, 1, 3}}, {0, 3, {1, 0, 2, 3}},
        {1, 1, {}},              {2, 1, {1, 0, 1, 3}}, {2, 2, {1, 0, 2, 3}},
        {0, 0, {}},              {0, 30, {}},          {164, 1, {}}, {-1, 1, {}}, {1000, 1, {}},
        // clang-format on
    };
    // Rows outside 0 to 163 and slots outside 1 to 29 must give an empty ID rather than read
    // beyond the table.
    for (const Case& c : cases) EXPECT_EQ(image.d88_slot_id(c.row, c.slot), c.id) << c.row << "/" << c.slot;
}

TEST_F(FloppyD88Image, HostileTrackTablesGiveEmptyTracks) {
    struct Case {
        const char* what;
        // 0 stands for the file size, which is known only once the file is built. 0x29F is one
        // below 0x2A0, where a table of 160 offsets ends: 0x20 + 160 * 4.
        uint32_t offset0;  // patched into track 0's entry
        // With offset0 at 0x2B0 and this at 0x2A0, the track would end before it starts. Its
        // length taken as an unsigned difference would be huge, so the order has to be checked.
        uint32_t offset1;  // patched into track 1's entry
    } cases[] = {
        {"offset inside the header", 0x20, 0},        {"offset just below the shortest header", 0x29F, 0},
        {"offset beyond the file", 0x7FFFFFFF, 0},    {"offset at the file end", 0, 0},  // set below to the size
        {"next track before this one", 0x2B0, 0x2A0}, {"all ones", 0xFFFFFFFF, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> file = test::make_d88({test::d88_standard_track(0, 0)});
        // The entries are 4 bytes each from 0x20 on, so track 0 is at 0x20 and track 1 at 0x24.
        test::put_le32(file, 0x20, c.offset0 ? c.offset0 : uint32_t(file.size()));
        test::put_le32(file, 0x24, c.offset1);
        write(file);
        image.load(path().c_str(), ImageType::D88);
        for (int slot = 1; slot <= 29; ++slot) EXPECT_EQ(image.d88_slot_id(0, slot), SlotId{}) << slot;
        SectorBuffer buf = filled(1);
        // The records are still in the file and R 1 is among them. Only the bad table entry keeps
        // the write from finding it.
        EXPECT_FALSE(image.write_sector(path().c_str(), ImageType::D88, {0, 0, 1, 3, 0, 0}, buf));
        EXPECT_EQ(test::read_file(path()), file);
    }
}

TEST_F(FloppyD88Image, TruncatedFilesKeepOnlyWhatTheyHold) {
    // 688 header bytes and eight records of 1040 make 9008 bytes.
    const std::vector<uint8_t> whole = test::make_d88({test::d88_standard_track(0, 0)});
    struct Case {
        size_t size;
        int readable;  // sectors 1..readable can be read and written
        // A slot needs only the record's 16-byte header, but a read needs all of its data. With
        // 688 + 3 * 1040 + 16 = 3824 bytes the fourth record fills a slot but can't be read.
        int slots;     // slots filled
    } cases[] = {
        {whole.size(), 8, 8},
        {whole.size() - 1, 7, 8},       // the last record's data is cut
        {0x2B0 + 3 * 1040 + 16, 3, 4},  // the fourth record has a header, no data
        {0x2B0 + 3 * 1040 + 8, 3, 3},   // the fourth record's header is cut
        {0x2B0, 0, 0},
        {687, 0, 0},  // shorter than the header: an empty table
        {0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::vector<uint8_t> file(whole.begin(), whole.begin() + long(c.size));
        write(file);
        image.load(path().c_str(), ImageType::D88);
        for (int r = 1; r <= 8; ++r) {
            SectorBuffer buf = filled(0xAA);
            const bool want = r <= c.readable;
            EXPECT_EQ(read({0, 0, uint8_t(r), 3, 0, 0}, buf), want) << r;
            // The buffer holds what was just read, so a write that succeeds leaves the file's
            // contents as they were.
            EXPECT_EQ(image.write_sector(path().c_str(), ImageType::D88, {0, 0, uint8_t(r), 3, 0, 0}, buf), want) << r;
            EXPECT_EQ(image.d88_slot_id(0, r).r != 0, r <= c.slots) << r;
        }
        // A write to a cut record must not complete the file by extending it.
        EXPECT_EQ(std::filesystem::file_size(path()), c.size);
    }
}

TEST_F(FloppyD88Image, TheHeaderSetsWriteProtect) {
    for (bool wp : {false, true}) {
        write(test::make_d88({test::d88_standard_track(0, 0)}, wp));
        // The result of load is the write-protect state itself, so both values are checked with
        // otherwise equal files.
        EXPECT_EQ(image.load(path().c_str(), ImageType::D88), wp);
    }
    // A missing file is not reported as write-protected. The result alone does not tell it from a
    // writable disk.
    EXPECT_FALSE(image.load((dir / "missing.d88").string().c_str(), ImageType::D88));
}

// ---- creating and choosing ----

TEST(FloppyImageCreate, ABlankImageIsTheRawSizeOfE5) {
    test::TempDir dir;
    const std::string p = (dir / "new.xdf").string();
    ASSERT_TRUE(create_blank_image(p.c_str()));
    const std::vector<uint8_t> file = test::read_file(p);
    // 77 cylinders * 2 heads * 8 sectors * 1024 bytes. The number is written out, so a change of
    // kRawImageSize would fail here.
    ASSERT_EQ(file.size(), size_t(1261568));
    EXPECT_TRUE(std::all_of(file.begin(), file.end(), [](uint8_t b) { return b == 0xE5; }));
    // An existing file is never overwritten.
    test::write_file(p, {1, 2, 3});
    EXPECT_FALSE(create_blank_image(p.c_str()));
    EXPECT_EQ(test::read_file(p), (std::vector<uint8_t>{1, 2, 3}));
    // Missing parent directories are not created; the call fails instead.
    EXPECT_FALSE(create_blank_image((dir / "no/such/dir.xdf").string().c_str()));
}

// ---- checking a file before it goes into a drive ----

std::vector<uint8_t> text_bytes(const std::string& t) { return std::vector<uint8_t>(t.begin(), t.end()); }

// A DIM of type 0 with tracks 0-153 present, as a 2HD disk is written.
std::vector<uint8_t> full_dim() {
    std::vector<int> tracks;
    // 154 tracks are 77 cylinders with two heads, so the data area is 154 * 8 * 1024 = 1261568
    // bytes, as large as a raw image.
    for (int t = 0; t < 154; ++t) tracks.push_back(t);
    return test::make_dim(0, 154 * 8 * 1024, tracks);
}

TEST(FloppyImageCheck, EachFormatAcceptsItsOwnFilesAndRefusesOthers) {
    test::TempDir dir;
    const std::vector<uint8_t> d88 = test::make_d88({test::d88_standard_track(0, 0), test::d88_standard_track(0, 1)});
    std::vector<uint8_t> d88_short_table = d88;  // 160 track offsets, as some tools write
    // Removes the last four table entries, 160 to 163, which are zero in this file. All that
    // follows moves down by 0x10 bytes, so the two track offsets and the size field at 0x1C must
    // be corrected below to keep the file valid.
    d88_short_table.erase(d88_short_table.begin() + 0x2A0, d88_short_table.begin() + 0x2B0);
    test::put_le32(d88_short_table, 0x20, 0x2A0);
    // Read from the unchanged d88, whose offset still counts the 16 removed bytes.
    test::put_le32(d88_short_table, 0x24, test::get_le32(d88, 0x24) - 0x10);
    test::put_le32(d88_short_table, 0x1C, uint32_t(d88_short_table.size()));
    std::vector<uint8_t> d88_size_past_end = d88;
    // The header claims one byte more than the file has.
    test::put_le32(d88_size_past_end, 0x1C, uint32_t(d88.size() + 1));
    std::vector<uint8_t> d88_track_in_header = d88;
    // 0x100 lies inside the track table, so track 1 would read offsets as sector records.
    test::put_le32(d88_track_in_header, 0x24, 0x100);
    std::vector<uint8_t> d88_track_past_size = d88;
    // Entry 100 points exactly at the end of the disk, where no record can begin. The tracks that
    // do hold data stay valid, so every entry has to be checked, not just the first ones.
    test::put_le32(d88_track_past_size, 0x20 + 4 * 100, uint32_t(d88.size()));
    std::vector<uint8_t> dim = full_dim();
    std::vector<uint8_t> dim_bad_type = dim;
    dim_bad_type[0] = 4;
    std::vector<uint8_t> dim_bad_flag = dim;
    // Byte 0 is the type and the flags start at byte 1, so this is the flag of track 19. A flag
    // may be 0 or 1 only.
    dim_bad_flag[20] = 0x41;
    std::vector<uint8_t> dim_short = dim;
    // One byte less than the 154 tracks marked present need.
    dim_short.resize(dim.size() - 1);
    // One byte more than all 170 tracks of type 0 can fill, so it is too long whatever the flags
    // say.
    std::vector<uint8_t> dim_long = test::make_dim(0, 170 * 8 * 1024 + 1, {0});
    // It has the exact size of a raw image, so the D88 and DIM checks can't dismiss it by length
    // and have to refuse it by its header.
    const std::vector<uint8_t> random = test::pattern_bytes(kRawImageSize, 9);
    const std::vector<uint8_t> text = text_bytes("this is no disk.\r\n");

    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        ImageType type;
        ImageProblem problem;
    } cases[] = {
        {"blank.xdf", std::vector<uint8_t>(kRawImageSize, 0xE5), ImageType::Raw, ImageProblem::None},
        {"short.xdf", std::vector<uint8_t>(kRawImageSize - 1024, 0xE5), ImageType::Raw, ImageProblem::WrongSize},
        {"long.xdf", std::vector<uint8_t>(kRawImageSize + 1, 0xE5), ImageType::Raw, ImageProblem::WrongSize},
        {"text.xdf", text, ImageType::Raw, ImageProblem::WrongSize},
        {"empty.xdf", {}, ImageType::Raw, ImageProblem::WrongSize},
        {"disk.d88", d88, ImageType::D88, ImageProblem::None},
        {"short_table.d88", d88_short_table, ImageType::D88, ImageProblem::None},
        {"size_past_end.d88", d88_size_past_end, ImageType::D88, ImageProblem::BadHeader},
        {"track_in_header.d88", d88_track_in_header, ImageType::D88, ImageProblem::BadHeader},
        {"track_past_size.d88", d88_track_past_size, ImageType::D88, ImageProblem::BadHeader},
        {"text.d88", text, ImageType::D88, ImageProblem::WrongSize},
        {"random.d88", random, ImageType::D88, ImageProblem::BadHeader},
        {"disk.dim", dim, ImageType::Dim, ImageProblem::None},
        {"bad_type.dim", dim_bad_type, ImageType::Dim, ImageProblem::BadHeader},
        {"bad_flag.dim", dim_bad_flag, ImageType::Dim, ImageProblem::BadHeader},
        {"short.dim", dim_short, ImageType::Dim, ImageProblem::WrongSize},
        {"long.dim", dim_long, ImageType::Dim, ImageProblem::WrongSize},
        {"text.dim", text, ImageType::Dim, ImageProblem::WrongSize},
        {"random.dim", random, ImageType::Dim, ImageProblem::BadHeader},
        {"x.d8", std::vector<uint8_t>(kRawImageSize, 0xE5), ImageType::None, ImageProblem::BadHeader},
    };
    for (const Case& c : cases) {
        const std::string p = (dir / c.name).string();
        test::write_file(p, c.file);
        // The type is passed in and not taken from the name, so "x.d8" is checked as None and
        // refused although its size and contents would do for a raw image.
        EXPECT_EQ(check_image_file(p.c_str(), c.type), c.problem) << c.name;
    }
}

TEST(FloppyImageCheck, FilesThatAreNotThereOrNotFilesAreNamedSo) {
    test::TempDir dir;
    const std::string fifo = (dir / "pipe.xdf").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string sub = (dir / "sub.xdf").string();
    std::filesystem::create_directory(sub);
    const std::string file = (dir / "file").string();
    // A regular file used as a directory in "file/below.xdf". The system reports this with a
    // different error than a missing name, and both must come out as Missing.
    test::write_file(file, {1});
    struct Case {
        std::string path;
        ImageProblem problem;
    } cases[] = {
        {fifo, ImageProblem::NotRegular},  // must not block
        {sub, ImageProblem::NotRegular},
        {"/dev/zero", ImageProblem::NotRegular},
        {(dir / "gone.xdf").string(), ImageProblem::Missing},
        {file + "/below.xdf", ImageProblem::Missing},
        {"", ImageProblem::Missing},
    };
    // Each path is tried with every format, because these problems have to be found before the
    // contents or the size are looked at.
    for (const Case& c : cases)
        for (ImageType type : {ImageType::Raw, ImageType::D88, ImageType::Dim})
            EXPECT_EQ(check_image_file(c.path.c_str(), type), c.problem) << c.path;
    EXPECT_EQ(check_image_file(nullptr, ImageType::Raw), ImageProblem::Missing);
}

TEST(FloppyImageCheck, AFileThisProcessCannotReadIsUnreadable) {
    // Without this, root would open the locked file and the check would find a valid image.
    if (running_as_root()) GTEST_SKIP() << "permissions do not bind root";
    test::TempDir dir;
    const std::string p = (dir / "locked.xdf").string();
    // A file of the right size, so that nothing but the missing permission can be the problem.
    test::write_file(p, std::vector<uint8_t>(kRawImageSize, 0xE5));
    std::filesystem::permissions(p, std::filesystem::perms::none);
    EXPECT_EQ(check_image_file(p.c_str(), ImageType::Raw), ImageProblem::Unreadable);
}

TEST(FloppyImageCheck, EveryProblemHasItsOwnText) {
    const ImageProblem problems[] = {ImageProblem::Missing, ImageProblem::NotRegular, ImageProblem::Unreadable,
                                     ImageProblem::WrongSize, ImageProblem::BadHeader};
    for (Language language : {Language::English, Language::Japanese}) {
        // Starts empty for each language, so this loop only finds two problems sharing a text
        // within one language.
        std::vector<std::string> seen;
        for (ImageProblem p : problems) {
            const std::string text = image_problem_text(p, language);
            EXPECT_FALSE(text.empty());
            EXPECT_EQ(std::count(seen.begin(), seen.end(), text), 0) << text;
            seen.push_back(text);
        }
    }
    // Covers what the loop can't see, a translation that returns the English text. The std::string
    // on one side makes this a comparison of text, not of addresses.
    EXPECT_NE(std::string(image_problem_text(ImageProblem::WrongSize, Language::English)),
              image_problem_text(ImageProblem::WrongSize, Language::Japanese));
}

}  // namespace
}  // namespace mivoda
