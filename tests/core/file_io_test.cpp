// Reading and replacing the program's files: only regular files are read (never
// waiting on a FIFO), a replaced file is whole, a link keeps pointing at it and it
// keeps its permissions, and every failure says why.
#include "core/file_io.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "support/host_files.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

// Follows symbolic links, so a link yields its target's mode. The mask drops the file type bits,
// and a failed stat gives 0, which equals none of the modes tested below.
mode_t mode_of(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The names in `dir`, sorted: a temporary file left behind shows here.
std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> names;
    // Lists this folder alone, without descending, and a dangling link is listed by its name like
    // anything else. The iteration order is unspecified, hence the sort before lists are compared.
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Every kind of thing a name can stand for, in one directory.
struct Zoo {
    // The member dir is constructed before this body runs, so the folder is there to fill. The
    // bytes of "ten" equal their own indexes, which lets a reader's result be checked against the
    // index.
    Zoo() {
        write_file(dir / "ten", std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
        write_file(dir / "empty", {});
        fs::create_directory(dir / "folder");
        // An EXPECT, because the fatal ASSERT macros return from the function and can't be used in
        // a constructor.
        EXPECT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
        fs::create_symlink("ten", dir / "link-to-ten");
        fs::create_symlink("fifo", dir / "link-to-fifo");
        fs::create_symlink("/dev/null", dir / "link-to-device");
        // The target name is not created here: reading through the link must give ENOENT, while
        // writing through it must create "nothing".
        fs::create_symlink("nothing", dir / "dangling");
    }
    TempDir dir;
};

struct ReadCase {
    const char* name;
    // An errno value, or 0 when the name can be read.
    int error;   // what every reader reports
    size_t got;  // bytes read (of at most 4)
};

constexpr ReadCase kReadCases[] = {
    {"ten", 0, 4},
    {"empty", 0, 0},
    {"link-to-ten", 0, 4},
    {"missing", ENOENT, 0},
    {"dangling", ENOENT, 0},
    {"folder", kNotRegularFile, 0},
    {"fifo", kNotRegularFile, 0},
    {"link-to-fifo", kNotRegularFile, 0},
    {"link-to-device", kNotRegularFile, 0},
};

// Runs three readers over each name and holds them to the same error code.
TEST(FileIo, OnlyRegularFilesAreReadAndNothingWaitsOnAFifo) {
    Zoo zoo;
    for (const ReadCase& c : kReadCases) {
        SCOPED_TRACE(c.name);
        const fs::path path = zoo.dir / c.name;
        // The starting values are ones no correct result leaves behind: 0xEE is not among the
        // first four bytes of "ten", and the single byte in whole shows whether a failed read
        // empties its output.
        std::vector<uint8_t> store(4, 0xEE), whole{0xEE};
        FileStatus prefix, all, opened;
        // 99 is more than the store holds, so a reader that fails without setting the count is
        // noticed.
        size_t got = 99;
        int fd = -1;
        // A plain blocking open of a FIFO for reading waits until a writer appears, so all three
        // calls run under this guard.
        EXPECT_TRUE(test::runs_without_waiting_on({zoo.dir / "fifo"}, [&] {
            prefix = read_file_prefix(path, store.data(), store.size(), &got);
            all = read_whole_file(path, 100, whole);
            opened = open_regular_file(path, &fd);
        }));
        EXPECT_EQ(prefix.error, c.error);
        EXPECT_EQ(all.error, c.error);
        EXPECT_EQ(opened.error, c.error);
        EXPECT_EQ(got, c.got);
        // What was read is the file's start; the rest of the store is untouched.
        for (size_t i = 0; i < store.size(); ++i) EXPECT_EQ(store[i], i < c.got ? uint8_t(i) : 0xEE) << i;
        // file_size follows links, so "link-to-ten" expects 10. It throws for a missing name, and
        // the condition keeps it from being called for the failing cases.
        EXPECT_EQ(whole.size(), c.error ? 0u : fs::file_size(path));
        // A descriptor is handed out on success alone, and the caller then owns it and has to
        // close it.
        EXPECT_EQ(fd >= 0, c.error == 0);
        if (fd >= 0) ::close(fd);
        EXPECT_EQ(prefix.ok(), c.error == 0);
        EXPECT_EQ(prefix.reason().empty(), c.error == 0);
    }
    EXPECT_TRUE(fs::is_fifo(zoo.dir / "fifo"));
}

// The limit is inclusive: a file of exactly that size is read, and one byte less gives EFBIG.
TEST(FileIo, WholeFileReadsRespectTheLimit) {
    TempDir dir;
    const std::vector<uint8_t> bytes = test::make_ipl_image(0x1000, 0xFF0010, {0x4E71});  // 128 KB, not uniform
    write_file(dir / "f", bytes);
    const struct {
        size_t limit;
        int error;
    } cases[] = {{bytes.size(), 0}, {bytes.size() + 1, 0}, {bytes.size() - 1, EFBIG}, {0, EFBIG}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        // Old contents must not survive: success replaces these three bytes and EFBIG leaves the
        // vector empty, not holding a partial read.
        std::vector<uint8_t> out{1, 2, 3};
        EXPECT_EQ(read_whole_file(dir / "f", c.limit, out).error, c.error);
        EXPECT_EQ(out, c.error ? std::vector<uint8_t>{} : bytes);
    }
}

TEST(FileIo, ReasonsAreTheSystemsWords) {
    EXPECT_EQ(FileStatus{}.reason(), "");
    EXPECT_EQ(FileStatus{ENOSPC}.reason(), std::strerror(ENOSPC));
    EXPECT_EQ(FileStatus{EROFS}.reason(), std::strerror(EROFS));
    // The code of a name that is no regular file reads as what it means, not as
    // "No such device".
    EXPECT_NE(FileStatus{kNotRegularFile}.reason(), std::strerror(kNotRegularFile));
    // Looks for a fragment only, so the rest of the message can be reworded freely.
    EXPECT_NE(FileStatus{kNotRegularFile}.reason().find("regular file"), std::string::npos);
}

// ---- replacing ----

struct WriteCase {
    const char* what;
    const char* name;    // written through this name
    // For a link this is the name at the end of the chain, relative to the test folder. An empty
    // string marks a case that must be refused.
    const char* target;  // the file that must hold the bytes afterwards ("" none)
    int error;
};

TEST(FileIo, ReplacingWritesTheLinksTargetAndRefusesWhatIsNoFile) {
    const std::vector<uint8_t> bytes = {'n', 'e', 'w'};
    const WriteCase cases[] = {
        {"a new file", "fresh", "fresh", 0},
        {"an existing file", "ten", "ten", 0},
        {"through a link", "link-to-ten", "ten", 0},
        {"through a link into another folder", "link-into-folder", "folder/inner", 0},
        {"through a chain of links", "link-to-link", "ten", 0},
        {"through a dangling link: its target is made", "dangling", "nothing", 0},
        {"a folder in the way", "folder", "", kNotRegularFile},
        {"a FIFO in the way", "fifo", "", kNotRegularFile},
        {"a link to a FIFO", "link-to-fifo", "", kNotRegularFile},
        {"a link to a device", "link-to-device", "", kNotRegularFile},
        {"a link to a folder", "link-to-folder", "", kNotRegularFile},
        {"no such folder", "no-folder/file", "", ENOENT},
        {"a loop of links", "loop-a", "", ELOOP},
    };
    using Writer = FileStatus (*)(const fs::path&, const void*, size_t);
    // Both writers share one signature and must agree on all 13 cases, which makes 26 runs.
    for (const WriteCase& c : cases)
        for (Writer writer : {&write_file_atomic, &write_file_unless_same}) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(writer == &write_file_atomic ? "write_file_atomic" : "write_file_unless_same");
            // Built anew for each run. With a shared one, the first writer would leave "new" in
            // "ten" and write_file_unless_same would find nothing to do.
            Zoo zoo;
            const fs::path& dir = zoo.dir.path();
            write_file(dir / "folder" / "inner", {1});
            fs::create_symlink("folder/inner", dir / "link-into-folder");
            fs::create_symlink("link-to-ten", dir / "link-to-link");
            fs::create_symlink("folder", dir / "link-to-folder");
            // A link can be made before its target exists, so the two can name each other;
            // following them has no end and gives ELOOP.
            fs::create_symlink("loop-b", dir / "loop-a");
            fs::create_symlink("loop-a", dir / "loop-b");
            // Taken after the setup and before the write, so any difference later comes from the
            // writer.
            const std::vector<std::string> before = entries(dir);
            const std::vector<std::string> before_inner = entries(dir / "folder");

            FileStatus status;
            EXPECT_TRUE(test::runs_without_waiting_on(
                {dir / "fifo"}, [&] { status = writer(dir / c.name, bytes.data(), bytes.size()); }));
            EXPECT_EQ(status.error, c.error) << status.reason();
            if (*c.target) {
                EXPECT_EQ(read_file(dir / c.target), bytes);
            }
            // Links stay links, refused things stay what they were, and no temporary
            // file is left anywhere.
            for (const char* link : {"link-to-ten", "link-into-folder", "link-to-link", "dangling", "link-to-fifo",
                                     "link-to-device", "link-to-folder"})
                EXPECT_TRUE(fs::is_symlink(dir / link)) << link;
            EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
            EXPECT_TRUE(fs::is_directory(dir / "folder"));
            // A refused write must leave "ten" at its ten bytes, whereas a successful one may have
            // cut it to the three of "new".
            if (c.error) {
                EXPECT_EQ(read_file(dir / "ten").size(), 10u);
            }
            // Two cases add a name: "fresh" itself, and "nothing" through the dangling link. They
            // are appended at the end, so the list is sorted again to match entries().
            std::vector<std::string> expected = before;
            if (std::string(c.name) == "fresh") expected.push_back("fresh");
            if (std::string(c.name) == "dangling") expected.push_back("nothing");
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(entries(dir), expected);
            // Writing through "link-into-folder" replaces "inner" under the same name, so this
            // listing stays equal even then.
            EXPECT_EQ(entries(dir / "folder"), before_inner);
        }
}

// Follows links, and gives 0 when stat fails.
ino_t inode_of(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(FileIo, AFileHoldingTheBytesAlreadyIsLeftAloneAndAnyOtherIsReplaced) {
    // Files of several blocks, so that a difference in the last one counts too.
    std::vector<uint8_t> bytes(10000);
    // Gives 3, 10, 17 and so on, wrapping at 256: index 36 holds 255 and index 37 holds 6.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + 3);
    std::vector<uint8_t> last_differs = bytes, first_differs = bytes, shorter = bytes, longer = bytes;
    // Flipping one bit is certain to change the byte; the first one goes from 3 to 0x83.
    last_differs.back() ^= 1;
    first_differs.front() ^= 0x80;
    // These two match the wanted bytes over their common length, so a comparison that ignored the
    // sizes would take them for the same file.
    shorter.pop_back();
    longer.push_back(0);
    struct Case {
        const char* what;
        std::vector<uint8_t> on_disk;
        bool replaced;
    };
    const Case cases[] = {
        {"the same bytes", bytes, false},
        {"the last byte differs", last_differs, true},
        {"the first byte differs", first_differs, true},
        {"one byte shorter", shorter, true},
        {"one byte longer", longer, true},
        {"empty", {}, true},
    };
    for (const Case& c : cases)
        for (const char* name : {"file", "link"}) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(name);
            TempDir dir;
            write_file(dir.path() / "file", c.on_disk);
            fs::create_symlink("file", dir / "link");
            const ino_t before = inode_of(dir / "file");
            // If stat failed both times, 0 would equal 0 and pass for a file left alone.
            ASSERT_NE(before, 0u);
            const FileStatus status = write_file_unless_same(dir / name, bytes.data(), bytes.size());
            EXPECT_TRUE(status.ok()) << status.reason();
            EXPECT_EQ(read_file(dir / "file"), bytes);
            // A replacement is a new file renamed over the old one.
            EXPECT_EQ(inode_of(dir / "file") != before, c.replaced);
            EXPECT_TRUE(fs::is_symlink(dir / "link"));
            EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"file", "link"}));
        }
}

TEST(FileIo, AReplacedFileKeepsItsPermissions) {
    TempDir dir;
    // 0664 is a telling case: under the common umask 022 a newly created file can't have group
    // write, so the mode has to be carried over explicitly.
    for (mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0664), mode_t(0755)}) {
        // Traced in decimal, so 0600 appears as 384 and 0755 as 493.
        SCOPED_TRACE(mode);
        write_file(dir / "real", {1, 2, 3});
        ASSERT_EQ(::chmod((dir / "real").c_str(), mode), 0);
        // The folder is reused between rounds and create_symlink fails on an existing name. remove
        // takes away the link and not its target, and in the first round it simply returns false.
        fs::remove(dir / "link");
        fs::create_symlink("real", dir / "link");
        // Shorter than the old three bytes, so a leftover tail would show in the comparison below.
        const uint8_t bytes[] = {9, 9};
        ASSERT_TRUE(write_file_atomic(dir / "link", bytes, sizeof bytes).ok());
        EXPECT_EQ(mode_of(dir / "real"), mode);
        EXPECT_EQ(read_file(dir / "real"), (std::vector<uint8_t>{9, 9}));
    }
}

// Renaming over a file needs write permission on its folder, not on the file. A read-only file in
// a writable folder is therefore refused only if the writer looks at the file itself.
TEST(FileIo, AFileThatMayNotBeWrittenIsLeftAlone) {
    TempDir dir;
    fs::create_directory(dir / "locked");
    write_file(dir / "locked" / "f", {1, 2, 3});
    // An ordinary user's read-only file, or (root writing anything) a read-only mount.
    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod((dir / "locked" / "f").c_str(), 0444), 0);
    }
    // Held until the test ends, so the checks after the loop also run with it in place.
    test::ReadOnlyMount mount(dir / "locked");
    if (::geteuid() == 0 && !mount.mounted()) GTEST_SKIP() << "neither a read-only file nor a mount here";
    // Refused alike whether or not it already holds the bytes.
    for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>{7}, std::vector<uint8_t>{1, 2, 3}}) {
        SCOPED_TRACE(bytes.size());
        for (const FileStatus& status : {write_file_atomic(dir / "locked" / "f", bytes.data(), bytes.size()),
                                         write_file_unless_same(dir / "locked" / "f", bytes.data(), bytes.size())})
            EXPECT_TRUE(status.error == EACCES || status.error == EROFS) << status.reason();
    }
    EXPECT_EQ(read_file(dir / "locked" / "f"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(entries(dir / "locked"), std::vector<std::string>{"f"});
}

// The chain runs from l1 to dir/a/b, then by "../c" to dir/c, then to dir/d. Resolving "../c" from
// dir instead of dir/a would land outside the test folder.
TEST(FileIo, WriteTargetFollowsLinksFromTheirOwnFolder) {
    TempDir dir;
    fs::create_directory(dir / "a");
    fs::create_symlink("a/b", dir / "l1");        // relative: from dir
    fs::create_symlink("../c", dir / "a" / "b");  // relative: from dir/a
    fs::create_symlink(dir / "d", dir / "c");     // absolute
    FileStatus status;
    // dir/d is not created, so weakly_canonical is used: it accepts a missing last part, and it
    // removes the ".." that a followed link may leave in the path.
    EXPECT_EQ(fs::weakly_canonical(write_target(dir / "l1", &status)), fs::weakly_canonical(dir / "d"));
    EXPECT_TRUE(status.ok());
    // A name that is no link comes back unchanged, even when nothing exists there, and the status
    // argument may be left out.
    EXPECT_EQ(write_target(dir / "plain"), dir / "plain");
}

TEST(FileIo, DirectoryWritableTellsWhetherFilesCanBeReplacedThere) {
    TempDir dir;
    write_file(dir / "file", {1});
    fs::create_directory(dir / "locked");
    EXPECT_TRUE(directory_writable(dir.path()).ok());
    EXPECT_EQ(directory_writable(dir / "missing").error, ENOENT);
    EXPECT_EQ(directory_writable(dir / "file").error, ENOTDIR);
    {
        // The guard's scope is this block, so the listings at the end are made after it is gone.
        test::ReadOnlyDir locked(dir / "locked");
        // Skipping returns from the whole test, so the closing checks don't run in that case.
        if (!locked.active()) GTEST_SKIP() << "no way to make a read-only folder here";
        const FileStatus status = directory_writable(dir / "locked");
        EXPECT_TRUE(status.error == EACCES || status.error == EROFS) << status.reason();
    }
    // Asking must leave no trace: a probe file left in either folder would show in these two
    // checks.
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"file", "locked"}));
    EXPECT_TRUE(fs::is_empty(dir / "locked"));
}

}  // namespace
}  // namespace mivoda
