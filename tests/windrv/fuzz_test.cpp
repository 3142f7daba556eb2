// Random requests into the bridge's port over a served folder: random request
// headers, name records built from hostile pieces, file control blocks taken from
// real opens and then mangled, pointers anywhere. Whatever comes, nothing outside
// the served folder changes, and nothing crashes (the sanitizer build runs this too).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <random>

#include "bridge_fixture.h"

namespace mivoda {
namespace {

namespace fs = std::filesystem;

// One line per entry under `top`, not following links: kind, mode, size, time,
// and a file's bytes or a link's target. Leaves out the folders in `skip` and what
// is under them.
std::map<std::string, std::string> manifest(const fs::path& top, const std::vector<fs::path>& skip) {
    std::map<std::string, std::string> out;
    std::vector<fs::path> pending{top};
    while (!pending.empty()) {
        const fs::path at = pending.back();
        pending.pop_back();
        for (const fs::directory_entry& e : fs::directory_iterator(at)) {
            const fs::path p = e.path();
            if (std::find(skip.begin(), skip.end(), p) != skip.end()) continue;
            struct stat st {};
            if (::lstat(p.c_str(), &st) != 0) continue;
            std::string line = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                               std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
            if (S_ISLNK(st.st_mode)) line += " -> " + fs::read_symlink(p).string();
            if (S_ISREG(st.st_mode)) line += " " + test::read_text(p);
            if (S_ISDIR(st.st_mode)) pending.push_back(p);
            out[p.string()] = line;
        }
    }
    return out;
}

class WinDrvFuzz : public test::Bridge {
protected:
    static constexpr uint32_t kFcbs = 0x30000;   // eight FCBs, 0x100 apart
    static constexpr uint32_t kFinds = 0x38000;  // four search buffers
    static constexpr int kFcbCount = 8;

    WinDrvFuzz() {
        outside = dir / "outside";
        fs::create_directory(outside);
        test::write_text(outside / "secret.txt", "secret");
        test::write_text(dir / "beside.txt", "beside");
        populate();
        settings.WinDrvDir[1] = second().string();
        fs::create_directory(second());
        bridge->reset();
    }

    // The served folder's files, and links out of it, put back as they were.
    void populate() {
        for (const char* name : {"A.TXT", "LongFileName01.txt", "SUB", "out", "up", "secret.txt"})
            fs::remove_all(root() / name);
        test::write_text(root() / "A.TXT", "alpha");
        test::write_text(root() / "LongFileName01.txt", "long");
        fs::create_directory(root() / "SUB");
        test::write_text(root() / "SUB" / "B.BIN", std::string(300, 'b'));
        fs::create_directory_symlink(outside, root() / "out");
        fs::create_directory_symlink("..", root() / "up");
        fs::create_symlink(outside / "secret.txt", root() / "secret.txt");
        fs::create_symlink(dir / "beside.txt", root() / "SUB" / "beside.txt");
    }

    fs::path second() const { return dir / "second"; }
    // Everything but the two served folders.
    std::map<std::string, std::string> around() const { return manifest(dir.path(), {root(), second()}); }

    uint32_t pick(std::initializer_list<uint32_t> choices) {
        return *(choices.begin() + std::uniform_int_distribution<size_t>(0, choices.size() - 1)(rng));
    }
    uint32_t below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng); }
    uint8_t any_byte() { return uint8_t(below(256)); }

    // A piece of a name: something real, something hostile, or noise.
    std::string piece() {
        static const char* const kPieces[] = {
            "A",   "TXT", "SUB",      "B",    "BIN", "..",  ".",  "out",      "up",      "secret", "beside",
            "*",   "?",   "????????", "??",   "/",   "\\",  ":",  "C:",       "/etc",    "..\x2F", "LongFileName01",
            "NEW", "x",   "\x95\x5C", "\x81", " ",   "a+b", "\t", "..\t..\t", "outside", "second"};
        if (below(6) == 0) {
            std::string noise;
            for (uint32_t i = below(12); i > 0; --i) noise += char(any_byte());
            return noise;
        }
        return kPieces[below(sizeof kPieces / sizeof kPieces[0])];
    }

    // Half of them name what is there (or could be made), half are hostile.
    void random_name_record(uint32_t at) {
        static const char* const kReal[][3] = {
            {"\t", "A", "TXT"},      {"\t", "LongFileName01", "txt"}, {"\tSUB\t", "B", "BIN"},   {"\t", "SUB", ""},
            {"\t", "NEW", "DAT"},    {"\tSUB\t", "NEW", ""},          {"\t", "????????", "???"}, {"\tSUB\t", "*", "*"},
            {"\t", "secret", "txt"}, {"\tSUB\t", "beside", "txt"},
        };
        std::string path(1, '\t'), base, ext;
        if (below(2)) {
            const auto& real = kReal[below(sizeof kReal / sizeof kReal[0])];
            path = real[0];
            base = real[1];
            ext = real[2];
        } else {
            for (uint32_t i = below(4); i > 0; --i) path += piece() + "\t";
            if (below(5) == 0) path = piece();
            base = piece() + (below(3) == 0 ? piece() : "");
            ext = below(2) ? piece() : "";
        }
        std::string record(NameRecord::kSize, '\0');
        record[NameRecord::kDrive] = char(below(8) == 0 ? any_byte() : kGuestDrive);
        for (size_t i = 0; i + 1 < NameRecord::kPathSize && i < path.size(); ++i)
            record[NameRecord::kPath + i] = path[i];
        for (size_t i = 0; i < 8; ++i) record[NameRecord::kName1 + i] = i < base.size() ? base[i] : ' ';
        for (size_t i = 0; i < 3; ++i) record[NameRecord::kExt + i] = i < ext.size() ? ext[i] : ' ';
        for (size_t i = 0; i < 10; ++i) record[NameRecord::kName2 + i] = 8 + i < base.size() ? base[8 + i] : '\0';
        for (uint32_t i = below(4) == 0 ? below(6) : 0; i > 0; --i) record[below(NameRecord::kSize)] = char(any_byte());
        poke(at, record);
    }

    // An FCB as an open left it, with a few bytes changed, or one of pure noise.
    void mangle_fcb(uint32_t at) {
        if (below(8) == 0) {
            for (uint32_t i = 0; i < WinDrv::kFcbBytes; ++i) bus().write8(at + i, any_byte());
            return;
        }
        static const uint32_t kFields[] = {WinDrv::kFcbPosition, WinDrv::kFcbMode,  WinDrv::kFcbName1,
                                           WinDrv::kFcbExt,      WinDrv::kFcbName2, WinDrv::kFcbSize,
                                           WinDrv::kFcbHash,     WinDrv::kFcbDrive};
        for (uint32_t i = below(3); i > 0; --i)
            bus().write8(at + kFields[below(sizeof kFields / sizeof kFields[0])] + below(4), any_byte());
    }

    uint32_t pointer() {
        switch (below(10)) {
        case 0: return below(GuestMemory::kAddressSpace);
        case 1: return Bus::kMainRamData - below(64);
        case 2: return pick({0xE9F000, 0xC00000, 0xFFFFF0, 0});
        case 3: return kNewName;
        case 4: return kBuffer + below(0x100);
        case 5: return kFinds + 0x40 * below(4);
        default: return kFcbs + 0x100 * below(kFcbCount);
        }
    }

    uint32_t size() { return pick({0, 1, 5, 300, below(4096), 0xFFFFFFFF, 0x0FFFFFFF, 0x80000000, below(0x20000)}); }

    // Mostly the commands on names and open files, where the host is reached; now
    // and then any code at all, the initialise (which closes every file) seldom.
    uint8_t command() {
        static const uint8_t kDeep[] = {
            WinDrv::kOpen,          WinDrv::kCreate,          WinDrv::kRead,          WinDrv::kWrite,
            WinDrv::kSeek,          WinDrv::kFileDate,        WinDrv::kClose,         WinDrv::kFindFirst,
            WinDrv::kFindNext,      WinDrv::kDelete,          WinDrv::kRename,        WinDrv::kAttribute,
            WinDrv::kMakeDirectory, WinDrv::kRemoveDirectory, WinDrv::kCheckDirectory};
        uint8_t code = kDeep[below(sizeof kDeep)];
        if (below(5) == 0) code = uint8_t(WinDrv::kCheckDirectory + below(WinDrv::kLock - WinDrv::kCheckDirectory + 1));
        if (below(20) == 0) code = any_byte();
        if (below(200) == 0) code = WinDrv::kInitialise;
        if (below(4) == 0) code |= 0x80;
        return code;
    }

    // One random request through the port.
    void one_request() {
        const uint8_t code = command();
        if (below(2)) random_name_record(kName);
        if (below(3) == 0) random_name_record(kNewName);
        if (below(6) == 0) mangle_fcb(kFcbs + 0x100 * below(kFcbCount));
        if (below(2)) {
            for (uint32_t i = 0; i < 0x100; ++i) bus().write8(kBuffer + i, any_byte());
        }
        for (uint32_t i = 0; i < WinDrv::kRequestSize; ++i) bus().write8(kRequest + i, any_byte());
        bus().write8(kRequest + WinDrv::kReqUnit, uint8_t(below(4) == 0 ? any_byte() : below(2)));
        bus().write8(
            kRequest + WinDrv::kReqByte,
            uint8_t(pick({0, 1, 2, 3, WinDrv::kAttrArchive, WinDrv::kAttrDirectory, 0x30, 0x08, 0xFF, any_byte()})));
        const bool names = code != WinDrv::kRead && code != WinDrv::kWrite;
        poke32(kRequest + WinDrv::kReqOperand1, below(3) == 0 ? pointer() : names ? kName : kBuffer);
        poke32(kRequest + WinDrv::kReqOperand2, below(2) ? size() : pointer());
        uint32_t fcb = below(5) == 0 ? pointer() : kFcbs + 0x100 * below(kFcbCount);
        if (!opened.empty() && below(4) != 0) fcb = opened[below(uint32_t(opened.size()))];
        poke32(kRequest + WinDrv::kReqOperand3, fcb);
        if ((code & WinDrv::kCommandMask) == WinDrv::kInitialise && below(2)) bus().write8(kRequest + 22, 4);
        cpu.a[5] = below(50) == 0 ? below(GuestMemory::kAddressSpace) : kRequest;
        cpu.d[0] = code;
        bridge->write(kPort, 0);
        // FCBs of files that are open now get the most requests.
        const uint8_t done = code & WinDrv::kCommandMask;
        if ((done == WinDrv::kOpen || done == WinDrv::kCreate) && cpu.a[5] == kRequest &&
            peek32(kRequest + WinDrv::kReqOperand2) == 0 && opened.size() < 64)
            opened.push_back(fcb);
        if (done == WinDrv::kInitialise) opened.clear();
    }

    fs::path outside;
    std::vector<uint32_t> opened;
    std::mt19937 rng{20240601};
};

TEST_F(WinDrvFuzz, RandomRequestsChangeNothingOutsideTheServedFolders) {
    const auto before = around();
    // Real opens first, so that mangled FCBs reach real entries.
    for (int i = 0; i < kFcbCount; ++i) {
        const char* const names[][2] = {{"A", "TXT"}, {"LONGFILENAME01", "TXT"}};
        put_name(kName, i % 3 == 2 ? "\\SUB\\" : "\\", i % 3 == 2 ? "B" : names[i % 2][0],
                 i % 3 == 2 ? "BIN" : names[i % 2][1]);
        poke(kFcbs + 0x100 * i, std::string(0x100, '\0'));
        bus().write8(kFcbs + 0x100 * i + WinDrv::kFcbMode, uint8_t(i % 3));
        request(WinDrv::kOpen, 0, kName, 0, kFcbs + 0x100 * i);
    }
    constexpr int kRequests = 60000;
    for (int i = 0; i < kRequests; ++i) {
        one_request();
        if (i % 15000 == 14999) {
            ASSERT_EQ(around(), before) << "after request " << i;
        }
        // Now and then the served folder gets its files back to work on.
        if (i % 1000 == 999) populate();
    }
    EXPECT_EQ(around(), before);
    EXPECT_TRUE(fs::is_directory(root()));
    // The bridge still works afterwards.
    request(WinDrv::kInitialise);
    test::write_text(root() / "LAST.TXT", "last");
    EXPECT_EQ(open_file("\\", "LAST", "TXT", WinDrv::kModeRead), 0);
    EXPECT_EQ(read(100), 4);
}

}  // namespace
}  // namespace mivoda
