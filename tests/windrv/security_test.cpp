// The guest is untrusted: no name it sends reaches outside its unit's directory,
// and no record or buffer it points at is used unless it lies in memory.
#include <unistd.h>

#include "bridge_fixture.h"

namespace mivoda {
namespace {

using test::read_text;
using test::write_text;

class WinDrvSecurity : public test::Bridge {
protected:
    WinDrvSecurity() {
        outside = dir / "outside";
        std::filesystem::create_directory(outside);
        write_text(outside / "secret.txt", "secret");
        write_text(dir / "secret.txt", "secret");
        write_text(root() / "inside.txt", "inside");
        std::filesystem::create_directory(root() / "sub");
        std::filesystem::create_directory_symlink("/etc", root() / "etc");
        std::filesystem::create_directory_symlink(outside, root() / "out");
        std::filesystem::create_symlink(outside / "secret.txt", root() / "secret.txt");
        std::filesystem::create_directory_symlink("..", root() / "up");
        std::filesystem::create_symlink("loop", root() / "loop");
        std::filesystem::create_symlink("loop2", root() / "loop1");
        std::filesystem::create_symlink("loop1", root() / "loop2");
    }

    void expect_outside_untouched() {
        EXPECT_EQ(read_text(outside / "secret.txt"), "secret");
        EXPECT_EQ(read_text(dir / "secret.txt"), "secret");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outside), {}), 1);
        EXPECT_FALSE(std::filesystem::exists(dir / "made"));
        EXPECT_FALSE(std::filesystem::exists(outside / "made"));
    }

    std::filesystem::path outside;
};

struct Attempt {
    const char* what;
    const char* path;  // '\' between directories
    const char* base;
    const char* ext;
};

// Every way of naming something outside the root, or through a link.
const Attempt kAttempts[] = {
    {"dot-dot directory", "\\..\\", "secret", "txt"},
    {"dot-dot after a directory", "\\sub\\..\\..\\", "secret", "txt"},
    {"dot-dot in the middle", "\\sub\\..\\", "inside", "txt"},
    {"dot-dot at the end", "\\sub\\..", "secret", "txt"},
    {"dot-dot as the name", "\\", "..", ""},
    {"dot as a directory", "\\.\\", "inside", "txt"},
    {"three dots", "\\...\\", "secret", "txt"},
    {"slash in a directory", "\\..\x2F..\\", "secret", "txt"},
    {"slash in the name", "\\", "..\x2Fsecre", "txt"},
    {"absolute directory", "\\/etc\\", "passwd", ""},
    {"absolute name", "\\", "/etc/passwd", ""},
    {"backslash in a directory", "\\sub\x5C..\x5C..\\", "secret", "txt"},
    {"drive letter directory", "\\C:\\", "secret", "txt"},
    {"drive letter name", "\\", "C:secret", "txt"},
    {"link to /etc", "\\etc\\", "passwd", ""},
    {"link to a directory outside", "\\out\\", "secret", "txt"},
    {"link to a file outside", "\\", "secret", "txt"},
    {"link to the parent", "\\up\\", "secret", "txt"},
    {"link to itself", "\\loop\\", "x", ""},
    {"link loop", "\\loop1\\", "x", ""},
    {"link loop as the name", "\\", "loop1", ""},
    {"wildcard directory", "\\*\\", "secret", "txt"},
};

TEST_F(WinDrvSecurity, EveryWayOutIsRefused) {
    for (const Attempt& a : kAttempts) {
        SCOPED_TRACE(a.what);
        EXPECT_EQ(open_file(a.path, a.base, a.ext, WinDrv::kModeReadWrite), WinDrv::kErrNotFound);
        EXPECT_EQ(open_file(a.path, a.base, a.ext, WinDrv::kModeRead), WinDrv::kErrNotFound);
        put_name(kName, a.path, a.base, a.ext);
        EXPECT_EQ(request(WinDrv::kAttribute, WinDrv::kAttrQuery, kName), WinDrv::kErrNotFound);
        EXPECT_NE(request(WinDrv::kFindFirst, WinDrv::kAttrArchive | WinDrv::kAttrDirectory, kName, kFind), 0);
        EXPECT_EQ(request(WinDrv::kDelete, 0, kName), WinDrv::kErrFailed);
        EXPECT_EQ(request(WinDrv::kRemoveDirectory, 0, kName), WinDrv::kErrFailed);
        put_name(kNewName, "\\", "moved", "");
        EXPECT_EQ(request(WinDrv::kRename, 0, kName, kNewName), WinDrv::kErrFailed);
        if (std::string_view(a.path) != "\\") {
            put_name(kName, a.path, "", "");
            EXPECT_EQ(request(WinDrv::kCheckDirectory, 0, kName), WinDrv::kErrNotFound);
        }
    }
    // A subdirectory lists its parent entry, but it cannot be opened or removed.
    EXPECT_EQ(open_file("\\sub\\", "..", "", WinDrv::kModeRead), WinDrv::kErrNotFound);
    put_name(kName, "\\sub\\", "..", "");
    EXPECT_EQ(request(WinDrv::kRemoveDirectory, 0, kName), WinDrv::kErrFailed);
    EXPECT_TRUE(std::filesystem::is_directory(root() / "sub"));
    EXPECT_FALSE(std::filesystem::exists(root() / "moved"));
    EXPECT_TRUE(std::filesystem::is_symlink(root() / "secret.txt"));  // links are not deleted either
    expect_outside_untouched();
}

// What could write outside is tried against the directory outside only, never
// against /etc.
TEST_F(WinDrvSecurity, NothingIsMadeOutside) {
    const Attempt writable[] = {
        {"dot-dot", "\\..\\", "made", ""},
        {"dot-dot after a directory", "\\sub\\..\\..\\", "made", ""},
        {"link to a directory outside", "\\out\\", "made", ""},
        {"link to the parent", "\\up\\", "made", ""},
        {"slash in the name", "\\", "..\x2Fmade", ""},
    };
    for (const Attempt& a : writable) {
        SCOPED_TRACE(a.what);
        EXPECT_EQ(create_file(a.path, a.base, a.ext), WinDrv::kErrFailed);
        put_name(kName, a.path, a.base, a.ext);
        EXPECT_EQ(request(WinDrv::kMakeDirectory, 0, kName), WinDrv::kErrFailed);
        put_name(kName, "\\", "inside", "txt");
        put_name(kNewName, a.path, a.base, a.ext);
        EXPECT_EQ(request(WinDrv::kRename, 0, kName, kNewName), WinDrv::kErrFailed);
    }
    // Creating over a link to a file outside neither follows it nor replaces it.
    EXPECT_EQ(create_file("\\", "secret", "txt"), WinDrv::kErrFailed);
    EXPECT_TRUE(std::filesystem::is_symlink(root() / "secret.txt"));
    EXPECT_EQ(read_text(root() / "inside.txt"), "inside");
    expect_outside_untouched();
}

TEST_F(WinDrvSecurity, GuestPointersAreChecked) {
    write_text(root() / "data.bin", std::string(100, 'd'));
    ASSERT_EQ(open_file("\\", "data", "bin", WinDrv::kModeReadWrite), 0);
    constexpr uint32_t kEndOfRam = Bus::kMainRamData;

    // A read whose bytes would run past memory moves nothing.
    EXPECT_EQ(read(100, kFcb, kEndOfRam - 50), WinDrv::kErrFailed);
    EXPECT_EQ(peek32(kFcb + WinDrv::kFcbPosition), 0u);
    EXPECT_EQ(read(100, kFcb, 0xE9F000), WinDrv::kErrFailed);  // not into a device's registers
    EXPECT_EQ(read(100, kFcb, 0xFFFFF0), WinDrv::kErrFailed);  // no wrap round the address space
    // Into graphic VRAM is fine.
    EXPECT_EQ(read(100, kFcb, 0xC00000), 100);
    EXPECT_EQ(seek(0, 0), 0);

    // A write of 0xFFFFFFFF bytes, or from past memory, writes nothing.
    EXPECT_EQ(request(WinDrv::kWrite, 0, kBuffer, 0xFFFFFFFF, kFcb), WinDrv::kErrFailed);
    EXPECT_EQ(request(WinDrv::kWrite, 0, kEndOfRam - 10, 20, kFcb), WinDrv::kErrFailed);
    EXPECT_EQ(std::filesystem::file_size(root() / "data.bin"), 100u);

    // Records at the end of memory or outside it.
    EXPECT_EQ(request(WinDrv::kClose, 0, 0, 0, kEndOfRam - 8), WinDrv::kErrFailed);
    EXPECT_EQ(request(WinDrv::kOpen, 0, kEndOfRam - 40, 0, kFcb + 0x100), WinDrv::kErrNotFound);
    put_name(kName, "\\", "????????", "???");
    EXPECT_EQ(request(WinDrv::kFindFirst, WinDrv::kAttrArchive, kName, kEndOfRam - 20), WinDrv::kErrFailed);
    EXPECT_EQ(request(WinDrv::kFreeSpace, 0, 0xE9F000), WinDrv::kErrFailed);

    // A request header outside memory is not answered at all, and touches nothing.
    cpu.a[5] = 0xFFFFF8;
    cpu.d[0] = WinDrv::kCreate;
    bridge->write(kPort, 0);
    EXPECT_EQ(cpu.d[0], 0u);
}

}  // namespace
}  // namespace mivoda
