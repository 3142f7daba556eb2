// Open files through the port: the open-file table, reads, writes, seeks and dates.
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

#include "bridge_fixture.h"

namespace mivoda {
namespace {

using test::read_text;
using test::write_text;

class WinDrvFiles : public test::Bridge {};

// Turns a wall-clock time in the host's own zone into the form stat reports. std::tm counts years
// from 1900 and months from 0, so 2001-02-03 is stored as 101, 1, 3; a tm_isdst of -1 leaves it to
// mktime to decide whether summer time applied.
std::time_t local(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// The guest asks in upper case and the block comes back with the host's spelling. LongFileName01
// has 14 characters: the first 8 fill the first name field, the other 6 go to the second, padded
// with spaces to 10.
TEST_F(WinDrvFiles, OpenFillsTheFileControlBlock) {
    write_text(root() / "LongFileName01.c", "hello");
    ASSERT_EQ(open_file("\\", "LONGFILENAME01", "C", WinDrv::kModeRead), 0);
    EXPECT_EQ(peek(kFcb + WinDrv::kFcbName1, 8), "LongFile");
    EXPECT_EQ(peek(kFcb + WinDrv::kFcbName2, 10), "Name01    ");
    EXPECT_EQ(peek(kFcb + WinDrv::kFcbExt, 3), std::string("c\0 ", 3));  // a short extension keeps its NUL
    EXPECT_EQ(peek32(kFcb + WinDrv::kFcbSize), 5u);
    EXPECT_EQ(peek32(kFcb + WinDrv::kFcbPosition), 0u);
    EXPECT_EQ(bus().read8(kFcb + WinDrv::kFcbDrive), kGuestDrive);
    EXPECT_EQ(read(100), 5);
    EXPECT_EQ(peek(kBuffer, 5), "hello");
    EXPECT_EQ(request(WinDrv::kClose, 0, 0, 0, kFcb), 0);

    // Turning long names off counts from the next open, with no reset between. The second name
    // field then holds NULs instead of spaces, while a short first name is still padded with
    // spaces.
    settings.WinDrvLFN = false;
    write_text(root() / "short.txt", "x");
    ASSERT_EQ(open_file("\\", "SHORT", "TXT", WinDrv::kModeRead), 0);
    EXPECT_EQ(peek(kFcb + WinDrv::kFcbName1, 8), "short   ");
    EXPECT_EQ(peek(kFcb + WinDrv::kFcbName2, 10), std::string(10, '\0'));
    EXPECT_EQ(peek(kFcb + WinDrv::kFcbExt, 3), "txt");
}

TEST_F(WinDrvFiles, OpenRules) {
    write_text(root() / "A.TXT", "abc");
    write_text(root() / "RO.TXT", "abc");
    ::chmod((root() / "RO.TXT").c_str(), 0444);
    std::filesystem::create_directory(root() / "DIR");

    EXPECT_EQ(open_file("\\", "A", "TXT", WinDrv::kModeRead), 0);
    EXPECT_EQ(open_file("\\", "A", "TXT", WinDrv::kModeRead, kFcb + 0x100), WinDrv::kErrAlreadyOpen);
    EXPECT_EQ(open_file("\\", "RO", "TXT", WinDrv::kModeReadWrite), WinDrv::kErrNotFound);
    EXPECT_EQ(open_file("\\", "RO", "TXT", WinDrv::kModeWrite), WinDrv::kErrNotFound);
    // The two refused opens of this file must leave no entry behind, or this one would be answered
    // with kErrAlreadyOpen.
    EXPECT_EQ(open_file("\\", "RO", "TXT", WinDrv::kModeRead), 0);
    EXPECT_EQ(open_file("\\", "DIR", "", WinDrv::kModeRead), WinDrv::kErrNotFound);
    EXPECT_EQ(open_file("\\", "NONE", "TXT", WinDrv::kModeRead), WinDrv::kErrNotFound);
}

TEST_F(WinDrvFiles, OpenForWritingTruncates) {
    write_text(root() / "W.TXT", "old contents");
    ASSERT_EQ(open_file("\\", "W", "TXT", WinDrv::kModeWrite), 0);
    EXPECT_EQ(std::filesystem::file_size(root() / "W.TXT"), 0u);
    EXPECT_EQ(peek32(kFcb + WinDrv::kFcbSize), 0u);
    EXPECT_EQ(write("new"), 3);
    EXPECT_EQ(read_text(root() / "W.TXT"), "new");
}

TEST_F(WinDrvFiles, CreateWriteAndReadBack) {
    ASSERT_EQ(create_file("\\", "NEW", "DAT"), 0);
    EXPECT_EQ(create_file("\\", "NEW", "DAT", kFcb + 0x100), WinDrv::kErrAlreadyOpen);
    EXPECT_EQ(write("abcdef"), 6);
    EXPECT_EQ(peek32(kFcb + WinDrv::kFcbPosition), 6u);
    EXPECT_EQ(peek32(kFcb + WinDrv::kFcbSize), 6u);
    EXPECT_EQ(write(""), 0);  // a write of nothing does not truncate
    EXPECT_EQ(seek(0, 2), 2);
    EXPECT_EQ(write("XY"), 2);
    EXPECT_EQ(read_text(root() / "NEW.DAT"), "abXYef");
    EXPECT_EQ(request(WinDrv::kClose, 0, 0, 0, kFcb), 0);

    // An existing file of that name in another case is truncated, not doubled.
    write_text(root() / "mixed.txt", "long old text");
    ASSERT_EQ(create_file("\\", "MIXED", "TXT"), 0);
    EXPECT_EQ(std::filesystem::file_size(root() / "mixed.txt"), 0u);
    EXPECT_FALSE(std::filesystem::exists(root() / "MIXED.TXT"));
    // Names that are not 18.3 are not created.
    EXPECT_EQ(create_file("\\", "ABCD.EFGH", ""), WinDrv::kErrFailed);
    EXPECT_FALSE(std::filesystem::exists(root() / "ABCD.EFGH"));
}

// Sixty-five files, F0 to F64, go through a table that holds 64. Each has its own FCB, 0x80 apart,
// so the last lies at 0x42000 and the spare one at 0x44000 overlaps none.
TEST_F(WinDrvFiles, The65thOpenReusesTheOldest) {
    constexpr uint32_t kFcbs = 0x40000, kStride = 0x80;
    for (int i = 0; i <= 64; ++i) write_text(root() / ("F" + std::to_string(i)), "file " + std::to_string(i));
    for (int i = 0; i <= 64; ++i) ASSERT_EQ(open_file("\\", "F" + std::to_string(i), "", 0, kFcbs + i * kStride), 0);
    // F0's entry went to F64: F0's FCB no longer finds a file, the others still do.
    EXPECT_EQ(read(100, kFcbs), WinDrv::kErrFailed);
    EXPECT_EQ(read(100, kFcbs + 1 * kStride), 6);
    EXPECT_EQ(read(100, kFcbs + 64 * kStride), 7);
    EXPECT_EQ(peek(kBuffer, 7), "file 64");
    // F0 is no longer open, F1 still is.
    EXPECT_EQ(open_file("\\", "F0", "", 0, kFcbs), 0);
    // Opening F0 again took the oldest entry left, F1's, so F2 is the first file expected to be
    // open still.
    EXPECT_EQ(open_file("\\", "F2", "", 0, kFcbs + 0x4000), WinDrv::kErrAlreadyOpen);
}

// Whence 0 counts from the start, 1 from the current position, 2 back from the end, and 3 reports
// the position without moving. Targets from 0 to the size are allowed, end included; a refused
// seek leaves the position alone. With whence 2 the sign of the offset makes no difference, so 10
// and -10 both land on 90.
TEST_F(WinDrvFiles, SeekRules) {
    write_text(root() / "S.BIN", std::string(100, 's'));
    ASSERT_EQ(open_file("\\", "S", "BIN", WinDrv::kModeRead), 0);
    const struct {
        uint8_t whence;
        int32_t offset;
        uint32_t from;
        int32_t result;
        uint32_t position;  // afterwards
    } cases[] = {
        {0, 40, 0, 40, 40},
        {0, 100, 0, 100, 100},
        {0, 101, 7, WinDrv::kErrSeek, 7},
        {0, -1, 7, WinDrv::kErrSeek, 7},
        {1, 10, 20, 30, 30},
        {1, -25, 20, WinDrv::kErrSeek, 20},
        {1, 81, 20, WinDrv::kErrSeek, 20},
        {2, -10, 0, 90, 90},
        {2, 10, 0, 90, 90},
        {2, 0, 0, 100, 100},
        {2, 101, 5, WinDrv::kErrSeek, 5},
        {3, 50, 33, 33, 33},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.whence) + " " + std::to_string(c.offset));
        // The position lives in the guest's FCB and the bridge takes it from there, so a poke is
        // enough to set up each case and no reopening is needed.
        poke32(kFcb + WinDrv::kFcbPosition, c.from);
        EXPECT_EQ(seek(c.whence, c.offset), c.result);
        EXPECT_EQ(peek32(kFcb + WinDrv::kFcbPosition), c.position);
    }
}

TEST_F(WinDrvFiles, ReadSizes) {
    std::string content;
    for (int i = 0; i < 300; ++i) content += char('a' + i % 26);
    write_text(root() / "R.TXT", content);
    ASSERT_EQ(open_file("\\", "R", "TXT", WinDrv::kModeRead), 0);
    EXPECT_EQ(read(0xFFFFFFFF), 300);  // the whole file
    EXPECT_EQ(peek(kBuffer, 300), content);
    EXPECT_EQ(read(10), 0);  // at the end
    EXPECT_EQ(seek(0, 290), 290);
    // Dashes mark the buffer, so the two bytes after the 10 delivered show whether anything was
    // written past them.
    poke(kBuffer, std::string(20, '-'));
    EXPECT_EQ(read(0xFFFFFFFF), 10);  // up to the file size, not past it
    EXPECT_EQ(peek(kBuffer, 12), content.substr(290) + "--");
    EXPECT_EQ(seek(0, 0), 0);
    EXPECT_EQ(read(0x0FFFFFFF), 300);
    EXPECT_EQ(seek(0, 0), 0);
    EXPECT_EQ(read(7), 7);
    EXPECT_EQ(peek32(kFcb + WinDrv::kFcbPosition), 7u);
}

// On a POSIX host a descriptor kept open could still read a removed file. Here both calls have to
// fail, and the write must not bring the name back into the folder.
TEST_F(WinDrvFiles, DeletedBehindTheGuestsBack) {
    write_text(root() / "GONE.TXT", "abc");
    ASSERT_EQ(open_file("\\", "GONE", "TXT", WinDrv::kModeReadWrite), 0);
    std::filesystem::remove(root() / "GONE.TXT");
    EXPECT_EQ(read(3), WinDrv::kErrFailed);
    EXPECT_EQ(write("x"), WinDrv::kErrFailed);
    EXPECT_FALSE(std::filesystem::exists(root() / "GONE.TXT"));
}

// What Human68k refuses on a file it opened for reading, the bridge refuses too:
// writes of any size (a write of nothing would truncate there) and a new date. The
// mode is the one the file was opened with, not what the FCB says later, and the
// host's permissions do not matter (root may write a file of mode 0444).
TEST_F(WinDrvFiles, ReadOnlyOpensStayReadOnly) {
    const auto path = root() / "RO.TXT";
    const struct {
        const char* what;
        mode_t host_mode;
        uint8_t open_mode;
        uint8_t fcb_mode_after;  // what the guest writes into the FCB once it is open
    } cases[] = {
        {"writable host file", 0644, WinDrv::kModeRead, WinDrv::kModeRead},
        {"read-only host file", 0444, WinDrv::kModeRead, WinDrv::kModeRead},
        {"FCB turned read/write", 0644, WinDrv::kModeRead, WinDrv::kModeReadWrite},
        {"FCB turned write-only", 0444, WinDrv::kModeRead, WinDrv::kModeWrite},
        {"unknown mode 3", 0644, 3, WinDrv::kModeReadWrite},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Contents come first and the date last, because writing would move the date. The mode is
        // put back to 0644 at the end of each round so that this write can succeed in the next.
        write_text(path, "original");
        ASSERT_EQ(::chmod(path.c_str(), c.host_mode), 0);
        // Access time first, then modification time, as utimensat expects. A date well in the past
        // makes any later write visible in st_mtime.
        const struct timespec stamp[2] = {{local(2001, 2, 3, 4, 5, 6), 0}, {local(2001, 2, 3, 4, 5, 6), 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), stamp, 0), 0);
        ASSERT_EQ(open_file("\\", "RO", "TXT", c.open_mode), 0);
        bus().write8(kFcb + WinDrv::kFcbMode, c.fcb_mode_after);

        EXPECT_EQ(write("XYZ"), WinDrv::kErrAccessMode);
        EXPECT_EQ(write(""), WinDrv::kErrAccessMode);
        EXPECT_EQ(seek(0, 3), 3);
        // Tried at 3 as well as at 0: a truncating write would leave "ori" here and nothing there.
        EXPECT_EQ(write(""), WinDrv::kErrAccessMode);
        // A packed date holds years since 1980, month and day, so this is 31 December 1999. It
        // travels in the upper half of the operand, the time in the lower; an operand of 0 asks
        // for the date instead of setting it.
        const uint16_t date = (19 << 9) | (12 << 5) | 31;
        EXPECT_EQ(request(WinDrv::kFileDate, 0, 0, uint32_t(date) << 16, kFcb), WinDrv::kErrAccessMode);
        EXPECT_EQ(peek32(kFcb + WinDrv::kFcbPosition), 3u);
        EXPECT_EQ(peek32(kFcb + WinDrv::kFcbSize), 8u);

        EXPECT_EQ(read_text(path), "original");
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mtime, local(2001, 2, 3, 4, 5, 6));
        // Reading and asking for the date still work.
        EXPECT_EQ(read(100), 5);
        EXPECT_EQ(peek(kBuffer, 5), "ginal");
        EXPECT_GT(request(WinDrv::kFileDate, 0, 0, 0, kFcb), 0);
        EXPECT_EQ(request(WinDrv::kClose, 0, 0, 0, kFcb), 0);
        ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    }
    // Opened for writing, the same file takes the bytes.
    ASSERT_EQ(open_file("\\", "RO", "TXT", WinDrv::kModeReadWrite), 0);
    // Read/write mode does not empty the file: three bytes go in at the start and "ginal" stays.
    EXPECT_EQ(write("NEW"), 3);
    EXPECT_EQ(read_text(path), "NEWginal");
}

TEST_F(WinDrvFiles, FileDateGetAndSet) {
    const auto path = root() / "D.TXT";
    write_text(path, "d");
    const struct timespec stamp[2] = {{local(2001, 2, 3, 4, 5, 6), 0}, {local(2001, 2, 3, 4, 5, 6), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), stamp, 0), 0);
    ASSERT_EQ(open_file("\\", "D", "TXT", WinDrv::kModeReadWrite), 0);
    // Seconds are kept in units of two, so 04:05:06 packs its 6 as 3, and only even seconds
    // survive a round trip.
    const uint16_t date = (21 << 9) | (2 << 5) | 3, time = (4 << 11) | (5 << 5) | 3;
    EXPECT_EQ(request(WinDrv::kFileDate, 0, 0, 0, kFcb), int32_t((uint32_t(date) << 16) | time));
    EXPECT_EQ(peek16(kFcb + WinDrv::kFcbDate), date);
    EXPECT_EQ(peek16(kFcb + WinDrv::kFcbTime), time);

    const uint16_t new_date = (19 << 9) | (12 << 5) | 31, new_time = (23 << 11) | (59 << 5) | 29;
    EXPECT_EQ(request(WinDrv::kFileDate, 0, 0, (uint32_t(new_date) << 16) | new_time, kFcb), 0);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, local(1999, 12, 31, 23, 59, 58));
    EXPECT_EQ(st.st_atime, local(1999, 12, 31, 23, 59, 58));
    EXPECT_EQ(request(WinDrv::kFileDate, 0, 0, 0, kFcb), int32_t((uint32_t(new_date) << 16) | new_time));
    // A date that never was is refused and changes nothing.
    const uint16_t bad_date = (19 << 9) | (2 << 5) | 30;
    // 30 February 1999 packs without trouble, since five bits hold any day up to 31. mktime would
    // quietly turn it into 2 March, so conversion alone would not catch it.
    EXPECT_EQ(request(WinDrv::kFileDate, 0, 0, uint32_t(bad_date) << 16, kFcb), WinDrv::kErrFailed);
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, local(1999, 12, 31, 23, 59, 58));
}

}  // namespace
}  // namespace mivoda
