// The host directories the bridge serves: taken whole from the settings file, and
// refused (reported, not served, their places kept) when they cannot be opened.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "bridge_fixture.h"
#include "machine/config_file.h"

namespace mivoda {
namespace {

namespace fs = std::filesystem;
using test::write_text;

class WinDrvFolders : public test::Bridge {
protected:
    // The names a search of a unit's root returns.
    std::vector<std::string> names_on(uint8_t unit) {
        // Eighteen question marks fill both name fields, 8 and 10 wide, and three the extension,
        // so the pattern fits any name.
        put_name(kName, "\\",
                 "????????"
                 "??????????",
                 "???");
        std::vector<std::string> names;
        // The first call takes the pattern and the search buffer, the later ones the buffer alone,
        // which carries the search from call to call. Any nonzero result ends the loop, so a unit
        // that refuses the search gives an empty list.
        for (int32_t r = request(WinDrv::kFindFirst, WinDrv::kAttrArchive, kName, kFind, 0, unit); r == 0;
             r = request(WinDrv::kFindNext, 0, 0, kFind, 0, unit))
            names.push_back(found_name());
        return names;
    }
};

// A folder of 265 bytes whose first 259 bytes are its parent's path.
TEST_F(WinDrvFolders, ALongFolderIsServedWholeAndWrittenBackWhole) {
    fs::path parent = dir.path();
    if (parent.string().size() > 200) GTEST_SKIP() << "the temporary directory's path is too long";
    // Components of at most 200 bytes, each with its '/', and never one byte left over.
    for (size_t left = 259 - parent.string().size(); left > 0;) {
        size_t len = std::min<size_t>(200, left - 1);
        // A single byte left could hold only the '/'. With 202 to fill, a component of 200 would
        // leave 1, so it is cut to 199 and the last round adds '/' and one letter.
        if (left - (len + 1) == 1) --len;
        parent /= std::string(len, 'p');
        left -= len + 1;
    }
    const fs::path folder = parent / "child";
    // 259 bytes of parent, 1 for the '/' and 5 for "child".
    ASSERT_EQ(folder.string().size(), 265u);
    fs::create_directories(folder);
    write_text(parent / "PARENT.TXT", "the parent's file");
    write_text(folder / "CHILD.TXT", "the folder's file");

    const fs::path ini = dir / "tobrane.ini", keys = dir / "keyconf.dat";
    write_text(ini, "[Tobrane]\nWinDrvDir1=" + folder.string() + "\n");
    KeyMapTable keymap{};
    config_load(ini, keys, settings, keymap);
    bridge->reset();
    ASSERT_EQ(bridge->unit_count(), 1);
    EXPECT_EQ(bridge->unit_root(0), folder.string());
    EXPECT_EQ(names_on(0), std::vector<std::string>{"CHILD.TXT"});
    // A path cut at 259 bytes would name the parent, which exists, and its file would then open.
    EXPECT_EQ(open_file("\\", "PARENT", "TXT", WinDrv::kModeReadWrite), WinDrv::kErrNotFound);
    EXPECT_TRUE(rec.messages.empty());

    ASSERT_TRUE(config_save(ini, keys, settings, keymap));
    const std::string written = test::read_text(ini);
    // The closing newline in the search string matters: a path cut short in saving would not
    // match.
    EXPECT_NE(written.find("WinDrvDir1=" + folder.string() + "\n"), std::string::npos) << written;
}

struct Unusable {
    const char* what;
    int error;        // what the message gives as the reason
    bool needs_user;  // root reads and searches every directory
};

// make_unusable picks what to build by comparing these texts, so a text changed here has to change
// there too.
const Unusable kUnusable[] = {
    {"missing", ENOENT, false},
    {"a plain file", ENOTDIR, false},
    {"a link to nowhere", ENOENT, false},
    {"a name longer than the host takes", ENAMETOOLONG, false},
    {"a path longer than the host takes", ENAMETOOLONG, false},
    {"unreadable", EACCES, true},
    {"not searchable", EACCES, true},
};

// Makes the unusable folder of a case; its path.
std::string make_unusable(const Unusable& c, const fs::path& base) {
    // For "missing", nothing is made under this name and the path comes back as it is.
    const fs::path p = base / "bad";
    const std::string what = c.what;
    if (what == "a plain file") write_text(p, "x");
    if (what == "a link to nowhere") fs::create_symlink(base / "nowhere", p);
    // Common file systems stop at 255 bytes for one component, so 300 is refused.
    if (what == "a name longer than the host takes") return (base / std::string(300, 'n')).string();
    if (what == "a path longer than the host takes") {
        // Built from components of 200 bytes, each acceptable by itself, so the length of the
        // whole path is what gets refused.
        std::string long_path = base.string();
        while (long_path.size() <= kSettingStringMax) long_path += "/" + std::string(200, 'l');
        return long_path;
    }
    if (what == "unreadable" || what == "not searchable") {
        // The file goes in before the mode changes: 0300 takes away listing and 0600 takes away
        // searching, and without search permission nothing could be created inside.
        fs::create_directory(p);
        write_text(p / "IN.TXT", "x");
        ::chmod(p.c_str(), what == "unreadable" ? 0300 : 0600);
    }
    return p.string();
}

TEST_F(WinDrvFolders, AFolderThatCannotBeOpenedIsReportedAndNotServed) {
    for (const Unusable& c : kUnusable) {
        SCOPED_TRACE(c.what);
        if (c.needs_user && ::geteuid() == 0) continue;  // nothing is unreadable to root
        test::TempDir base;
        const std::string bad = make_unusable(c, base.path());
        const fs::path good = base / "good";
        fs::create_directory(good);
        write_text(good / "GOOD.TXT", "x");
        settings.WinDrvDir[0] = bad;
        settings.WinDrvDir[1] = good.string();
        rec.messages.clear();
        bridge->reset();

        ASSERT_EQ(rec.messages.size(), 1u);
        const std::string& message = rec.messages[0];
        EXPECT_EQ(message.find(kMsgWinDrvFolderUnusable.english), 0u) << message;
        EXPECT_NE(message.find("\n" + bad + "\n" + std::strerror(c.error)), std::string::npos) << message;
        EXPECT_EQ(message.find(good.string()), std::string::npos) << message;

        // The folder keeps its place, so the one after it keeps its drive letter.
        ASSERT_EQ(bridge->unit_count(), 2);
        EXPECT_FALSE(bridge->unit_served(0));
        EXPECT_TRUE(bridge->unit_served(1));
        EXPECT_TRUE(names_on(0).empty());
        EXPECT_EQ(names_on(1), std::vector<std::string>{"GOOD.TXT"});
        put_name(kName, "\\", "MADE", "TXT");
        poke(kFcb, std::string(96, '\0'));
        EXPECT_EQ(request(WinDrv::kCreate, WinDrv::kAttrArchive, kName, 0, kFcb, 0), WinDrv::kErrFailed);
        // Free space on the unserved unit is answered with 0, not with an error code.
        EXPECT_EQ(request(WinDrv::kFreeSpace, 0, kBuffer, 0, 0, 0), 0);
        // Gives the owner full access again, without which the folder's file could not be removed.
        if (c.needs_user) ::chmod(bad.c_str(), 0700);
    }
}

TEST_F(WinDrvFolders, OneMessageNamesEveryFolderAndAFolderMadeLaterStaysUnserved) {
    const fs::path missing = dir / "missing", file = dir / "file", good = dir / "good";
    write_text(file, "x");
    fs::create_directory(good);
    // The good folder sits between two bad ones, so the count of 3 shows that both kept their
    // places, the last one included.
    settings.WinDrvDir[0] = missing.string();
    settings.WinDrvDir[1] = good.string();
    settings.WinDrvDir[2] = file.string();
    bridge->reset();
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_NE(rec.messages[0].find("\n" + missing.string() + "\n" + std::strerror(ENOENT)), std::string::npos);
    EXPECT_NE(rec.messages[0].find("\n" + file.string() + "\n" + std::strerror(ENOTDIR)), std::string::npos);
    EXPECT_EQ(bridge->unit_count(), 3);

    // Made after the table was built: not served until the next reset.
    fs::create_directory(missing);
    write_text(missing / "LATE.TXT", "x");
    EXPECT_TRUE(names_on(0).empty());
    rec.messages.clear();
    // The other obstacle goes too: the plain file is replaced by a directory, so the reset finds
    // all three usable and reports nothing.
    fs::remove(file);
    fs::create_directory(file);
    bridge->reset();
    EXPECT_TRUE(rec.messages.empty());
    EXPECT_EQ(names_on(0), std::vector<std::string>{"LATE.TXT"});
}

}  // namespace
}  // namespace mivoda
