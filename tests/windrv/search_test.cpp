// Directory commands and the file search through the port, against a real host
// directory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "core/serializer.h"

#include "bridge_fixture.h"

namespace mivoda {
namespace {

using test::write_text;

class WinDrvSearch : public test::Bridge {
protected:
    // The order in which a host directory is read is not fixed, so listings are compared after
    // sorting both sides. The copy leaves the caller's list alone.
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
    // Creating the pipe is asserted because a failure would leave nothing to hide, and the check
    // below would pass without testing anything.
    ASSERT_EQ(::mkfifo((root() / "pipe").c_str(), 0600), 0);

    EXPECT_EQ(sorted(list("\\")), sorted({"foo.txt", "LongFileName01.txt", "\x95\x5C.TXT", "SUB"}));
    // The attribute selects the kind of entry: the directory bit alone leaves out files, and the
    // archive bit alone leaves out SUB.
    EXPECT_EQ(list("\\", WinDrv::kAttrDirectory), std::vector<std::string>{"SUB"});
    EXPECT_EQ(sorted(list("\\", WinDrv::kAttrArchive)), sorted({"foo.txt", "LongFileName01.txt", "\x95\x5C.TXT"}));
    // The pattern is in capitals but the guest gets the name as the host spells it.
    EXPECT_EQ(list("\\", WinDrv::kAttrArchive, "FOO", "TXT"), std::vector<std::string>{"foo.txt"});

    // The setting takes effect on the next search, without a reset. LongFileName01 has 14
    // characters and drops out; the kanji counts as two bytes and still fits.
    settings.WinDrvLFN = false;
    EXPECT_EQ(sorted(list("\\")), sorted({"foo.txt", "\x95\x5C.TXT", "SUB"}));
}

TEST_F(WinDrvSearch, SubdirectoriesListTheirOwnAndParentEntries) {
    std::filesystem::create_directory(root() / "SUB");
    write_text(root() / "SUB" / "IN.TXT", "abc");
    // The root listing in the test above has no dot entries; they appear only below it. Both count
    // as directories, so the archive search that follows leaves them out.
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
    // The file's mode of 0444 has no write bit, which the guest sees as read-only in addition to
    // the archive bit.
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
    // The two adjoining strings are one name of 18 question marks, filling the 8-byte and the
    // 10-byte name field; a shorter run would not reach the long names.
    put_name(kName, "\\",
             "????????"
             "??????????",
             "???");
    ASSERT_EQ(request(WinDrv::kFindFirst, WinDrv::kAttrArchive, kName, kFind), 0);
    ASSERT_EQ(request(WinDrv::kFindNext, 0, 0, kFind), 0);
    ASSERT_EQ(request(WinDrv::kFindNext, 0, 0, kFind), 0);
    // The field starts at 0 for the first entry and grows by 32 with each further one, so the
    // third entry has 64.
    EXPECT_EQ(peek16(kFind + WinDrv::kFindIndex), 2 * 32);
}

TEST_F(WinDrvSearch, VolumeLabelIsTheDirectoryName) {
    put_name(kName, "\\", "????????", "???");
    // A volume search answers with the name of the unit's own directory, not with an entry inside
    // it, so it succeeds although the directory is empty.
    ASSERT_EQ(request(WinDrv::kFindFirst, WinDrv::kAttrVolume, kName, kFind), 0);
    EXPECT_EQ(found_name(), "root");
}

TEST_F(WinDrvSearch, The129thSearchReplacesTheFirst) {
    // Two files are needed so that a search still alive has a second entry to return. With one
    // file, "not found" would not tell a replaced search from a finished one.
    write_text(root() / "A", "x");
    write_text(root() / "B", "x");
    put_name(kName, "\\", "????????", "???");
    constexpr uint32_t kBuffers = 0x20000;
    // Each search has its own buffer, 64 bytes after the one before. There is room for 128
    // searches, so of these 130 the last two push out numbers 0 and 1, while 2 and 129 can still
    // go on.
    for (uint32_t i = 0; i < 130; ++i)
        ASSERT_EQ(request(WinDrv::kFindFirst, WinDrv::kAttrArchive, kName, kBuffers + i * 64), 0);
    EXPECT_EQ(request(WinDrv::kFindNext, 0, 0, kBuffers), WinDrv::kErrNotFound);
    EXPECT_EQ(request(WinDrv::kFindNext, 0, 0, kBuffers + 1 * 64), WinDrv::kErrNotFound);
    EXPECT_EQ(request(WinDrv::kFindNext, 0, 0, kBuffers + 2 * 64), 0);
    EXPECT_EQ(request(WinDrv::kFindNext, 0, 0, kBuffers + 129 * 64), 0);
}

// A large folder listed as Human68k's DEL *.* goes through it: each entry found is
// deleted before the next is asked for, and files appear meanwhile. Every entry
// that was there is listed exactly once and nothing else; an entry removed or
// turned into a link before its turn is not listed.
TEST_F(WinDrvSearch, ALargeFolderListsEveryEntryOnce) {
    constexpr int kFiles = 2500;
    // Holds the names the listing is expected to return. Files that disappear before their turn
    // are taken out again further down.
    std::set<std::string> there;
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "F" + std::to_string(i) + ".DAT";
        write_text(root() / name, "x");
        there.insert(name);
    }
    const std::filesystem::path outside = dir / "outside.txt";
    write_text(outside, "outside");
    put_name(kName, "\\",
             "????????"
             "??????????",
             "???");
    // A multiset keeps repeats, so comparing its size with the set's at the end reveals an entry
    // returned twice.
    std::multiset<std::string> listed;
    int created = 0;
    for (int32_t r = request(WinDrv::kFindFirst, WinDrv::kAttrArchive, kName, kFind); r == 0;
         r = request(WinDrv::kFindNext, 0, 0, kFind)) {
        const std::string name = found_name();
        listed.insert(name);
        // Also ends the loop if the files made along the way were being picked up, which could
        // otherwise keep the listing going.
        ASSERT_LE(listed.size(), size_t(kFiles)) << "listed more than there was";
        const size_t dot = name.find('.');
        // The delete request uses its own name record, so the one the search was started with
        // stays as it was.
        put_name(kNewName, "\\", name.substr(0, dot), name.substr(dot + 1));
        ASSERT_EQ(request(WinDrv::kDelete, 0, kNewName), 0) << name;
        // 2498 names are listed in the end, so this runs at 100, 200 and so on up to 2400 and
        // makes 24 files.
        if (listed.size() % 100 == 0) write_text(root() / ("NEW" + std::to_string(created++) + ".DAT"), "x");
        if (listed.size() == 1000) {
            // Two entries not listed yet: one goes, one becomes a link to a file outside.
            for (const char* name : {"F2400.DAT", "F2401.DAT"}) {
                std::filesystem::remove(root() / name);
                there.erase(name);
            }
            // The link has the name of an entry the search already holds, so the kind of each
            // entry has to be checked again when its turn comes, not just when the directory is
            // read.
            std::filesystem::create_symlink(outside, root() / "F2401.DAT");
        }
    }
    // The set shows that nothing is missing or extra; the size check after it shows that nothing
    // was repeated.
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), there);
    EXPECT_EQ(listed.size(), there.size()) << "an entry listed twice";
    EXPECT_EQ(test::read_text(outside), "outside");
    // What was made meanwhile is there for the next search.
    EXPECT_EQ(list("\\", WinDrv::kAttrArchive).size(), size_t(created));
}

// The names a search keeps are not saved with the machine: a search continued on a
// loaded state reads its directory again and goes on after the entries it returned.
TEST_F(WinDrvSearch, ASearchGoesOnAfterAStateLoad) {
    for (int i = 0; i < 40; ++i) write_text(root() / ("E" + std::to_string(i)), "x");
    put_name(kName, "\\",
             "????????"
             "??????????",
             "???");
    std::vector<std::string> listed;
    ASSERT_EQ(request(WinDrv::kFindFirst, WinDrv::kAttrArchive, kName, kFind), 0);
    listed.push_back(found_name());
    // With the first entry this makes 10 of the 40 returned before the state is taken.
    for (int i = 0; i < 9; ++i) {
        ASSERT_EQ(request(WinDrv::kFindNext, 0, 0, kFind), 0);
        listed.push_back(found_name());
    }
    std::vector<uint8_t> state;
    StateWriter out(state);
    out.io(*bridge);

    // A new bridge stands in for a freshly started machine. It has the same bus, so the guest's
    // search buffer is still in memory, but it holds none of the names the old one kept. The reset
    // comes before the load so that loading has the last word.
    auto loaded = std::make_unique<WinDrv>(m->bus, cpu, settings, drives, rec);
    loaded->reset();
    // The same bytes are read twice from the start, first in the Check pass and then in the Apply
    // pass, each with its own reader that must reach completion.
    for (StateReader::Pass pass : {StateReader::Pass::Check, StateReader::Pass::Apply}) {
        StateReader in(state.data(), state.size(), pass);
        in.io(*loaded);
        ASSERT_TRUE(in.complete());
    }
    // The fixture's request() works through this pointer, so the rest of the search runs on the
    // loaded bridge.
    bridge = std::move(loaded);
    for (int32_t r = request(WinDrv::kFindNext, 0, 0, kFind); r == 0; r = request(WinDrv::kFindNext, 0, 0, kFind))
        listed.push_back(found_name());
    // Thirty more names must follow the first ten. The total and the number of distinct names both
    // have to be 40: a repeated entry would lower the second, a skipped one both.
    EXPECT_EQ(listed.size(), 40u);
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()).size(), 40u);
}

// A search keeps at most 65,536 names; the listing ends after them.
TEST_F(WinDrvSearch, AListingEndsAfter65536Entries) {
    // Ten files more than a search can keep. Which ten are left out depends on the order of the
    // host directory, so only the number is checked.
    constexpr size_t kFiles = WinDrv::kSearchEntriesMax + 10;
    for (size_t i = 0; i < kFiles; ++i) {
        const int fd = ::open((root() / ("N" + std::to_string(i))).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    put_name(kName, "\\",
             "????????"
             "??????????",
             "???");
    std::set<std::string> listed;
    for (int32_t r = request(WinDrv::kFindFirst, WinDrv::kAttrArchive, kName, kFind); r == 0;
         r = request(WinDrv::kFindNext, 0, 0, kFind))
        listed.insert(found_name());
    // Because this is a set, a repeated name would bring the count below the limit, so the check
    // covers repeats too.
    EXPECT_EQ(listed.size(), WinDrv::kSearchEntriesMax);
    // Asking again after the end gives the same answer; the search does not start over.
    EXPECT_EQ(request(WinDrv::kFindNext, 0, 0, kFind), WinDrv::kErrNotFound);
}

TEST_F(WinDrvSearch, DirectoriesAreMadeCheckedAndRemoved) {
    // Making and removing take the last name from the name fields, while checking a directory
    // looks only at the path. That is why NEWDIR moves from one part of the record to the other
    // between these requests.
    put_name(kName, "\\", "NEWDIR", "");
    EXPECT_EQ(request(WinDrv::kMakeDirectory, 0, kName), 0);
    EXPECT_TRUE(std::filesystem::is_directory(root() / "NEWDIR"));
    EXPECT_EQ(request(WinDrv::kMakeDirectory, 0, kName), WinDrv::kErrFailed);  // already there
    put_name(kName, "\\newdir\\", "", "");
    EXPECT_EQ(request(WinDrv::kCheckDirectory, 0, kName), 0);  // names compare without case
    put_name(kName, "\\MISSING\\", "", "");
    EXPECT_EQ(request(WinDrv::kCheckDirectory, 0, kName), WinDrv::kErrNotFound);
    // An empty path means the root of the unit, which counts as an existing directory.
    put_name(kName, "\\", "", "");
    EXPECT_EQ(request(WinDrv::kCheckDirectory, 0, kName), 0);
    put_name(kName, "\\", "NEWDIR", "");
    EXPECT_EQ(request(WinDrv::kRemoveDirectory, 0, kName), 0);
    EXPECT_FALSE(std::filesystem::exists(root() / "NEWDIR"));
    // Removing a directory that is gone gives the general failure, where checking for one gives
    // "not found".
    EXPECT_EQ(request(WinDrv::kRemoveDirectory, 0, kName), WinDrv::kErrFailed);

    put_name(kName, "\\", "LONGDIRECTORY", "");
    EXPECT_EQ(request(WinDrv::kMakeDirectory, 0, kName), 0);
    EXPECT_TRUE(std::filesystem::is_directory(root() / "LONGDIRECTORY"));
    // With long names off, a name past eight characters is cut and not refused: SHORTDIRNAME is
    // created as SHORTDIR.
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
    // The source was found without regard to case, but the new name is written just as the guest
    // gave it.
    EXPECT_EQ(test::read_text(root() / "NEW.TXT"), "data");
    put_name(kName, "\\", "NEW", "TXT");
    put_name(kNewName, "\\", "new", "txt");
    // The new name matches the source file itself, so the rule against replacing has to let this
    // case through.
    EXPECT_EQ(request(WinDrv::kRename, 0, kName, kNewName), 0);  // only the case changes
    EXPECT_EQ(test::read_text(root() / "new.txt"), "data");

    put_name(kName, "\\", "NEW", "TXT");
    EXPECT_EQ(request(WinDrv::kAttribute, WinDrv::kAttrReadOnly, kName), 0);
    EXPECT_NE(::access((root() / "new.txt").c_str(), F_OK), -1);
    struct stat st {};
    ASSERT_EQ(::stat((root() / "new.txt").c_str(), &st), 0);
    // Read-only removes the write bit for owner, group and others alike.
    EXPECT_EQ(st.st_mode & 0222, 0u);
    EXPECT_EQ(request(WinDrv::kAttribute, WinDrv::kAttrQuery, kName), 0);
    // A query returns the attribute in the request's byte field, apart from the result, which is 0
    // for success.
    EXPECT_EQ(bus().read8(kRequest + WinDrv::kReqByte), WinDrv::kAttrReadOnly);
    EXPECT_EQ(request(WinDrv::kAttribute, WinDrv::kAttrArchive, kName), 0);
    EXPECT_EQ(request(WinDrv::kAttribute, WinDrv::kAttrQuery, kName), 0);
    // Setting the archive bit makes the file writable again, and the query then reports 0: the
    // archive bit that a search shows for files is not reported here.
    EXPECT_EQ(bus().read8(kRequest + WinDrv::kReqByte), 0);

    EXPECT_EQ(request(WinDrv::kDelete, 0, kName), 0);
    EXPECT_FALSE(std::filesystem::exists(root() / "new.txt"));
    // A missing file is a general failure for delete, but "not found" for the attribute query on
    // the next line.
    EXPECT_EQ(request(WinDrv::kDelete, 0, kName), WinDrv::kErrFailed);
    EXPECT_EQ(request(WinDrv::kAttribute, WinDrv::kAttrQuery, kName), WinDrv::kErrNotFound);
    // The pattern would match other.txt, which is still there, so the refusal comes from the
    // wildcards and not from an empty directory.
    put_name(kName, "\\", "????????", "???");
    EXPECT_EQ(request(WinDrv::kDelete, 0, kName), WinDrv::kErrFailed);  // no wildcards
    EXPECT_EQ(test::read_text(root() / "other.txt"), "keep");
}

}  // namespace
}  // namespace mivoda
