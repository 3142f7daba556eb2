// Directory commands and the file search through the port, against a real host
// directory.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "bridge_fixture.h"

namespace mivoda {
namespace {

using test::write_text;

class WinDrvSearch : public test::Bridge {
protected:
    std::vector<std::string> sorted(std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    }
};

TEST_F(WinDrvSearch, ListsWhatTheGuestMayBeShown) {
    write_text(root() / "foo.txt", "x");
    write_text(root() / "LongFileName01.txt", "x");
    write_text(root() / "表.TXT", "x");
    std::filesystem::create_directory(root() / "SUB");
    // Never shown: forbidden characters, spaces, names past 18.3, dot files, names
    // outside Shift-JIS or not UTF-8, links, pipes.
    write_text(root() / "A+B.TXT", "x");
    write_text(root() / "has space.txt", "x");
    write_text(root() / "ABCDEFGHIJKLMNOPQRS.TXT", "x");
    write_text(root() / ".profile", "x");
    write_text(root() / "\xF0\x9F\x98\x80.txt", "x");
    write_text(root() / "\xFF.txt", "x");
    std::filesystem::create_symlink("foo.txt", root() / "link.txt");
    ASSERT_EQ(::mkfifo((root() / "pipe").c_str(), 0600), 0);

    EXPECT_EQ(sorted(list("\\")), sorted({"foo.txt", "LongFileName01.txt", "\x95\x5C.TXT", "SUB"}));
    EXPECT_EQ(list("\\", WinDrv::kAttrDirectory), std::vector<std::string>{"SUB"});
    EXPECT_EQ(sorted(list("\\", WinDrv::kAttrArchive)), sorted({"foo.txt", "LongFileName01.txt", "\x95\x5C.TXT"}));
    EXPECT_EQ(list("\\", WinDrv::kAttrArchive, "FOO", "TXT"), std::vector<std::string>{"foo.txt"});

    settings.WinDrvLFN = false;
    EXPECT_EQ(sorted(list("\\")), sorted({"foo.txt", "\x95\x5C.TXT", "SUB"}));
}

TEST_F(WinDrvSearch, SubdirectoriesListTheirOwnAndParentEntries) {
    std::filesystem::create_directory(root() / "SUB");
    write_text(root() / "SUB" / "IN.TXT", "abc");
    EXPECT_EQ(sorted(list("\\SUB\\")), sorted({".", "..", "IN.TXT"}));
    EXPECT_EQ(list("\\SUB\\", WinDrv::kAttrArchive), std::vector<std::string>{"IN.TXT"});
}

TEST_F(WinDrvSearch, FillsTheSearchBuffer) {
    write_text(root() / "A.TXT", "12345");
    ::chmod((root() / "A.TXT").c_str(), 0444);
    put_name(kName, "\\", "A", "TXT");
    ASSERT_EQ(request(WinDrv::kFindFirst, WinDrv::kAttrArchive, kName, kFind), 0);
    EXPECT_EQ(peek32(kFind + WinDrv::kFindFixed1), 0xA1u);
    EXPECT_EQ(peek16(kFind + WinDrv::kFindFixed2), 15);
    EXPECT_EQ(peek16(kFind + WinDrv::kFindIndex), 0);
    EXPECT_EQ(bus().read8(kFind + WinDrv::kFindAttribute), WinDrv::kAttrArchive | WinDrv::kAttrReadOnly);
    EXPECT_EQ(peek32(kFind + WinDrv::kFindSize), 5u);
    EXPECT_EQ(found_name(), "A.TXT");
    // Nothing further: byte +1 cleared, "not found".
    bus().write8(kFind + WinDrv::kFindMore, 0x55);
    EXPECT_EQ(request(WinDrv::kFindNext, 0, 0, kFind), WinDrv::kErrNotFound);
    EXPECT_EQ(bus().read8(kFind + WinDrv::kFindMore), 0);
}

TEST_F(WinDrvSearch, IndexFieldCountsEntries) {
    for (const char* n : {"A", "B", "C"}) write_text(root() / n, "x");
    put_name(kName, "\\", "????????" "??????????", "???");
    ASSERT_EQ(request(WinDrv::kFindFirst, WinDrv::kAttrArchive, kName, kFind), 0);
    ASSERT_EQ(request(WinDrv::kFindNext, 0, 0, kFind), 0);
    ASSERT_EQ(request(WinDrv::kFindNext, 0, 0, kFind), 0);
    EXPECT_EQ(peek16(kFind + WinDrv::kFindIndex), 2 * 32);
}

TEST_F(WinDrvSearch, VolumeLabelIsTheDirectoryName) {
    put_name(kName, "\\", "????????", "???");
    ASSERT_EQ(request(WinDrv::kFindFirst, WinDrv::kAttrVolume, kName, kFind), 0);
    EXPECT_EQ(found_name(), "root");
}

TEST_F(WinDrvSearch, The129thSearchReplacesTheFirst) {
    write_text(root() / "A", "x");
    write_text(root() / "B", "x");
    put_name(kName, "\\", "????????", "???");
    constexpr uint32_t kBuffers = 0x20000;
    for (uint32_t i = 0; i < 130; ++i)
        ASSERT_EQ(request(WinDrv::kFindFirst, WinDrv::kAttrArchive, kName, kBuffers + i * 64), 0);
    EXPECT_EQ(request(WinDrv::kFindNext, 0, 0, kBuffers), WinDrv::kErrNotFound);
    EXPECT_EQ(request(WinDrv::kFindNext, 0, 0, kBuffers + 1 * 64), WinDrv::kErrNotFound);
    EXPECT_EQ(request(WinDrv::kFindNext, 0, 0, kBuffers + 2 * 64), 0);
    EXPECT_EQ(request(WinDrv::kFindNext, 0, 0, kBuffers + 129 * 64), 0);
}

TEST_F(WinDrvSearch, DirectoriesAreMadeCheckedAndRemoved) {
    put_name(kName, "\\", "NEWDIR", "");
    EXPECT_EQ(request(WinDrv::kMakeDirectory, 0, kName), 0);
    EXPECT_TRUE(std::filesystem::is_directory(root() / "NEWDIR"));
    EXPECT_EQ(request(WinDrv::kMakeDirectory, 0, kName), WinDrv::kErrFailed);  // already there
    put_name(kName, "\\newdir\\", "", "");
    EXPECT_EQ(request(WinDrv::kCheckDirectory, 0, kName), 0);  // names compare without case
    put_name(kName, "\\MISSING\\", "", "");
    EXPECT_EQ(request(WinDrv::kCheckDirectory, 0, kName), WinDrv::kErrNotFound);
    put_name(kName, "\\", "", "");
    EXPECT_EQ(request(WinDrv::kCheckDirectory, 0, kName), 0);
    put_name(kName, "\\", "NEWDIR", "");
    EXPECT_EQ(request(WinDrv::kRemoveDirectory, 0, kName), 0);
    EXPECT_FALSE(std::filesystem::exists(root() / "NEWDIR"));
    EXPECT_EQ(request(WinDrv::kRemoveDirectory, 0, kName), WinDrv::kErrFailed);

    put_name(kName, "\\", "LONGDIRECTORY", "");
    EXPECT_EQ(request(WinDrv::kMakeDirectory, 0, kName), 0);
    EXPECT_TRUE(std::filesystem::is_directory(root() / "LONGDIRECTORY"));
    settings.WinDrvLFN = false;
    put_name(kName, "\\", "SHORTDIRNAME", "");
    EXPECT_EQ(request(WinDrv::kMakeDirectory, 0, kName), 0);
    EXPECT_TRUE(std::filesystem::is_directory(root() / "SHORTDIR"));
}

TEST_F(WinDrvSearch, RenameDeleteAndAttributes) {
    write_text(root() / "old.txt", "data");
    write_text(root() / "other.txt", "keep");
    put_name(kName, "\\", "OLD", "TXT");
    put_name(kNewName, "\\", "OTHER", "TXT");
    EXPECT_EQ(request(WinDrv::kRename, 0, kName, kNewName), WinDrv::kErrFailed);  // never replaces
    EXPECT_EQ(test::read_text(root() / "other.txt"), "keep");
    put_name(kNewName, "\\", "NEW", "TXT");
    EXPECT_EQ(request(WinDrv::kRename, 0, kName, kNewName), 0);
    EXPECT_EQ(test::read_text(root() / "NEW.TXT"), "data");
    put_name(kName, "\\", "NEW", "TXT");
    put_name(kNewName, "\\", "new", "txt");
    EXPECT_EQ(request(WinDrv::kRename, 0, kName, kNewName), 0);  // only the case changes
    EXPECT_EQ(test::read_text(root() / "new.txt"), "data");

    put_name(kName, "\\", "NEW", "TXT");
    EXPECT_EQ(request(WinDrv::kAttribute, WinDrv::kAttrReadOnly, kName), 0);
    EXPECT_NE(::access((root() / "new.txt").c_str(), F_OK), -1);
    struct stat st {};
    ASSERT_EQ(::stat((root() / "new.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0222, 0u);
    EXPECT_EQ(request(WinDrv::kAttribute, WinDrv::kAttrQuery, kName), 0);
    EXPECT_EQ(bus().read8(kRequest + WinDrv::kReqByte), WinDrv::kAttrReadOnly);
    EXPECT_EQ(request(WinDrv::kAttribute, WinDrv::kAttrArchive, kName), 0);
    EXPECT_EQ(request(WinDrv::kAttribute, WinDrv::kAttrQuery, kName), 0);
    EXPECT_EQ(bus().read8(kRequest + WinDrv::kReqByte), 0);

    EXPECT_EQ(request(WinDrv::kDelete, 0, kName), 0);
    EXPECT_FALSE(std::filesystem::exists(root() / "new.txt"));
    EXPECT_EQ(request(WinDrv::kDelete, 0, kName), WinDrv::kErrFailed);
    EXPECT_EQ(request(WinDrv::kAttribute, WinDrv::kAttrQuery, kName), WinDrv::kErrNotFound);
    put_name(kName, "\\", "????????", "???");
    EXPECT_EQ(request(WinDrv::kDelete, 0, kName), WinDrv::kErrFailed);  // no wildcards
    EXPECT_EQ(test::read_text(root() / "other.txt"), "keep");
}

}  // namespace
}  // namespace mivoda
