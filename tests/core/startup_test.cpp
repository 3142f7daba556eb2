// Start-up, ROM loading and shutdown of the whole machine, in a Machine and through
// the headless runner.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/file_io.h"
#include "machine/machine.h"
#include "machine/roms.h"
#include "support/host_files.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

using test::make_ipl_image;
using test::read_file;
using test::read_text;
using test::TempDir;
using test::write_file;

// A CG ROM image of full size, all zeros. Tests that are not about the font put it in the folder
// so that start-up loads it and does not spend time building one.
const std::vector<uint8_t> kBlankCgRom(Bus::kCgRomSize, 0);

// Each test gets an empty folder and a host that records messages and progress. Machines made in
// one test share both, so a second machine acts as the next launch of the program: it finds the
// files the first one left, and its messages are added to the same list.
class StartupTest : public ::testing::Test {
protected:
    std::unique_ptr<Machine> make_machine() { return std::make_unique<Machine>(host, dir.path()); }
    // The configuration has to be loaded before start(). The result is start()'s own, so tests of
    // a failing start-up can use this helper too.
    bool start(Machine& m) {
        m.load_configuration();
        return m.start();
    }
    void give_cg_rom() { write_file(dir / "cgrom.dat", kBlankCgRom); }

    TempDir dir;
    // Declared before host, because members are initialised in declaration order and host is made
    // from this object.
    test::RecordingHost recording;
    Host host = recording.host();
};

// The message says what is missing, under which names, where, and what to do, in
// the user's language.
TEST_F(StartupTest, NoIplRomShowsTheMessageAndWritesNothing) {
    // The two first lines differ in shape: the English one runs straight on into the folder's
    // name, while the Japanese one ends its line first. That is why the folder is searched for
    // separately below.
    struct Case {
        Language language;
        const char* first_line;
        const char* advice;
    } cases[] = {
        {Language::English, "No IPL ROM image was found in ", "then start Mivoda again"},
        {Language::Japanese, "BIOS ROM イメージが見つかりません.\n", "もう一度起動してください"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.language));
        // The recorder outlives each pass, so the first language's message must go or the count of
        // one would fail on the second pass.
        recording.messages.clear();
        recording.shown_language = c.language;
        auto m = make_machine();
        EXPECT_FALSE(start(*m));
        ASSERT_EQ(recording.messages.size(), 1u);
        const std::string& text = recording.messages[0];
        // rfind with position 0 can match only at the very start, so this is a prefix test.
        EXPECT_EQ(text.rfind(c.first_line, 0), 0u) << text;
        EXPECT_NE(text.find(dir.path().string()), std::string::npos) << text;
        for (const char* name : kIplRomFiles) EXPECT_NE(text.find(name), std::string::npos) << name;
        EXPECT_NE(text.find(c.advice), std::string::npos) << text;
        // Shutdown is called even though start() failed, and it must not leave default settings,
        // key table or SRAM behind in a folder that may simply be the wrong one. No CG ROM was
        // given either, so the absent cgrom.tmp shows that no font was saved on the way.
        m->shutdown();
        EXPECT_FALSE(std::filesystem::exists(dir / "sram.dat"));
        EXPECT_FALSE(std::filesystem::exists(dir / "tobrane.ini"));
        EXPECT_FALSE(std::filesystem::exists(dir / "keyconf.dat"));
        EXPECT_FALSE(std::filesystem::exists(dir / "cgrom.tmp"));
    }
}

TEST_F(StartupTest, DisplayFailureEndsStartUp) {
    // With an IPL ROM present, the missing-ROM message cannot be the one recorded, which leaves
    // the display as the cause.
    write_file(dir / "iplrom.dat", make_ipl_image(0x2000, 0xFF0010));
    recording.display_ok = false;
    auto m = make_machine();
    EXPECT_FALSE(start(*m));
    ASSERT_EQ(recording.messages.size(), 1u);
    EXPECT_EQ(recording.messages[0], kMsgDisplayFailed.english);
    m->shutdown();
    EXPECT_FALSE(std::filesystem::exists(dir / "tobrane.ini"));
}

TEST_F(StartupTest, ResetLoadsTheVectorsFromTheIplRom) {
    // The arguments are the initial stack pointer, the initial program counter and the code words
    // placed at FF0010. 4E71 is a NOP, used here as a recognisable word.
    write_file(dir / "iplrom.dat", make_ipl_image(0x00002000, 0x00FF0010, {0x4E71}));
    give_cg_rom();
    auto m = make_machine();
    ASSERT_TRUE(start(*m));
    EXPECT_TRUE(recording.messages.empty());
    EXPECT_EQ(m->cpu.ctx.a[7], 0x2000u);
    EXPECT_EQ(m->cpu.ctx.pc, 0xFF0010u);
    // 2700 is supervisor mode (2000) with the interrupt mask at 7 (0700), the state a 68000 has
    // after reset.
    EXPECT_EQ(m->cpu.ctx.sr(), 0x2700);
    EXPECT_EQ(m->bus.read16(0xFF0010), 0x4E71);

    // A reset keeps main memory.
    m->bus.write16(0x1000, 0xABCD);
    m->full_reset();
    EXPECT_EQ(m->bus.read16(0x1000), 0xABCD);
    m->shutdown();
    EXPECT_TRUE(std::filesystem::exists(dir / "tobrane.ini"));
    EXPECT_EQ(read_file(dir / "keyconf.dat").size(), 512u);
}

TEST_F(StartupTest, IplRomFilesAreTriedInOrder) {
    // Each image has its own start address, so the program counter after reset tells which file
    // was loaded. The files are written in the reverse of the search order, so the order of
    // creation cannot produce the right answer by chance.
    write_file(dir / "iplrom30.dat", make_ipl_image(0x3000, 0xFF0030));
    write_file(dir / "iplromxv.dat", make_ipl_image(0x1111, 0xFF0020));
    give_cg_rom();
    {
        auto m = make_machine();
        ASSERT_TRUE(start(*m));
        EXPECT_EQ(m->cpu.ctx.pc, 0xFF0020u);  // iplromxv.dat comes before iplrom30.dat
    }
    // Added beside the other two, iplrom.dat must win over both.
    write_file(dir / "iplrom.dat", make_ipl_image(0x1000, 0xFF0040));
    auto m = make_machine();
    ASSERT_TRUE(start(*m));
    EXPECT_EQ(m->cpu.ctx.pc, 0xFF0040u);
}

TEST_F(StartupTest, LowerHalfIsACopyOrTheScsiFiller) {
    std::vector<uint8_t> plain = make_ipl_image(0x2000, 0xFF0010, {0x1234, 0x5678});
    // Marks the image's first word, which appears at FE0000, and at FC0000 as well when the lower
    // half is a copy.
    plain[0] = 0xDE;
    plain[1] = 0xAD;
    write_file(dir / "iplrom.dat", plain);
    give_cg_rom();
    {
        auto m = make_machine();
        ASSERT_TRUE(start(*m));
        EXPECT_EQ(m->bus.read16(0xFC0000), 0xDEAD);
        EXPECT_EQ(m->bus.read16(0xFC0000), m->bus.read16(0xFE0000));
        // The code words sit at FF0010, and the copy lies 20000 hex lower, so they show again at
        // FD0010.
        EXPECT_EQ(m->bus.read32(0xFD0010), 0x12345678u);
    }
    // Built from the same image, so that only the marker differs. Its index is the address less
    // the image's base: FF0800 - FE0000 = 10800.
    std::vector<uint8_t> scsi = plain;
    // The long 00FC0000 at FF0800 marks an image with a built-in SCSI ROM.
    scsi[0x10800] = 0x00;
    scsi[0x10801] = 0xFC;
    scsi[0x10802] = 0x00;
    scsi[0x10803] = 0x00;
    write_file(dir / "iplrom.dat", scsi);
    auto m = make_machine();
    ASSERT_TRUE(start(*m));
    EXPECT_EQ(m->bus.read16(0xFC0024), 0x4455);  // "DU"
    // The lower half is zero after the stub up to offset 2000, and FF from there on. FC2000 is the
    // first byte of the FF part and FC1000 lies inside the zeros.
    EXPECT_EQ(m->bus.read8(0xFC2000), 0xFF);
    EXPECT_EQ(m->bus.read8(0xFC1000), 0x00);
    // The stub begins with a pointer to its own offset 14. Further on, offset 2A holds 70FF, a
    // MOVEQ #-1,D0, right after the six characters that start with "DU" at 24.
    EXPECT_EQ(m->bus.read32(0xFC0000), 0x00FC0014u);
    EXPECT_EQ(m->bus.read16(0xFC002A), 0x70FF);
    // The upper half keeps the image as it was; the stub replaces the copy, not the original.
    EXPECT_EQ(m->bus.read16(0xFE0000), 0xDEAD);
}

TEST_F(StartupTest, ScsiMarkerOutsideTheWindowIsIgnored) {
    // The test covers even addresses FF0600-FF0BFE only: a marker at FF0C00 or an
    // odd address does not count.
    for (uint32_t at : {0xFF0C00u, 0xFF0601u, 0xFF05FEu}) {
        std::vector<uint8_t> image = make_ipl_image(0x2000, 0xFF0010);
        // Overwrites the vectors as well, since no machine is started here and just the image's
        // size matters. 11 occurs in neither the marker nor the filler, so it identifies a copy.
        std::fill(image.begin(), image.end(), 0x11);
        uint32_t off = at - 0xFE0000;
        image[off] = 0x00;
        image[off + 1] = 0xFC;
        image[off + 2] = 0x00;
        image[off + 3] = 0x00;
        // The store holds both halves, with the image in the upper one. The lower half starts as
        // zeros, so finding 11 there proves that ipl_rom_complete copied it.
        std::vector<uint8_t> store(0x40000, 0);
        std::copy(image.begin(), image.end(), store.begin() + 0x20000);
        ipl_rom_complete(store.data());
        // The completed store keeps the two bytes of each word swapped, so the byte at bus offset
        // 24 is at index 25. Offset 24 is where the stub would have its "D".
        EXPECT_EQ(store[0x0024 ^ 1], 0x11) << std::hex << at;  // a copy, not the stub
    }
    // The counterpart: FF0BFE is the last even address that counts. The marker's four bytes run on
    // to FF0C01, so it is the starting address that must lie in the window, not the whole long.
    std::vector<uint8_t> store(0x40000, 0x11);
    uint32_t off = 0x20000 + (0xFF0BFE - 0xFE0000);
    store[off] = 0x00;
    store[off + 1] = 0xFC;
    store[off + 2] = 0x00;
    store[off + 3] = 0x00;
    ipl_rom_complete(store.data());
    EXPECT_EQ(store[0x0024 ^ 1], 'D');
}

TEST_F(StartupTest, ShortRomImagesFillOnlyTheirLength) {
    std::vector<uint8_t> ipl = make_ipl_image(0x2000, 0xFF0010);
    // The vectors occupy 10000-10007, so the file ends right after them and the start address
    // FF0010 itself lies beyond its end. A short image is still accepted and started.
    ipl.resize(0x10008);  // just past the reset vectors
    write_file(dir / "iplrom.dat", ipl);
    std::vector<uint8_t> cg(100, 0x77);
    write_file(dir / "cgrom.dat", cg);
    auto m = make_machine();
    ASSERT_TRUE(start(*m));
    EXPECT_EQ(m->cpu.ctx.pc, 0xFF0010u);
    EXPECT_EQ(m->bus.read8(0xFF0010), 0x00);  // past the file: zero
    // 100 bytes are 64 hex, so F00063 is the last byte from the file and F00064 the first one past
    // it.
    EXPECT_EQ(m->bus.read8(0xF00063), 0x77);
    EXPECT_EQ(m->bus.read8(0xF00064), 0x00);
}

TEST_F(StartupTest, OversizedRomImagesUseOnlyTheirFirstPart) {
    std::vector<uint8_t> ipl = make_ipl_image(0x2000, 0xFF0010);
    // The 99 bytes follow the 20000 that are used. The program counter still comes from offset
    // 10004, so the extra length neither shifts the image nor replaces its vectors.
    ipl.resize(0x30000, 0x99);
    write_file(dir / "iplrom.dat", ipl);
    std::vector<uint8_t> cg(Bus::kCgRomSize + 4096, 0x33);
    write_file(dir / "cgrom.dat", cg);
    auto m = make_machine();
    ASSERT_TRUE(start(*m));
    // FBFFFF is the last byte of the CG ROM window, just below the IPL ROM's lower half at FC0000.
    EXPECT_EQ(m->bus.read8(0xFBFFFF), 0x33);
    EXPECT_EQ(m->cpu.ctx.pc, 0xFF0010u);
}

TEST_F(StartupTest, CgRomDatComesBeforeCgRomTmp) {
    write_file(dir / "iplrom.dat", make_ipl_image(0x2000, 0xFF0010));
    // With cgrom.dat absent, cgrom.tmp is good enough. Once both exist, the fill value 44 in place
    // of 22 shows that cgrom.dat was preferred.
    write_file(dir / "cgrom.tmp", std::vector<uint8_t>(Bus::kCgRomSize, 0x22));
    {
        auto m = make_machine();
        ASSERT_TRUE(start(*m));
        EXPECT_EQ(m->bus.read8(0xF00000), 0x22);
    }
    write_file(dir / "cgrom.dat", std::vector<uint8_t>(Bus::kCgRomSize, 0x44));
    auto m = make_machine();
    ASSERT_TRUE(start(*m));
    EXPECT_EQ(m->bus.read8(0xF00000), 0x44);
}

TEST_F(StartupTest, MissingCgRomIsBuiltAndSavedOnce) {
    write_file(dir / "iplrom.dat", make_ipl_image(0x2000, 0xFF0010));
    {
        auto m = make_machine();
        ASSERT_TRUE(start(*m));
        // Equal values mean that the progress display was carried through to its end.
        EXPECT_EQ(recording.progress_max, 15756);
        EXPECT_EQ(recording.progress_last, 15756);
    }
    std::vector<uint8_t> tmp = read_file(dir / "cgrom.tmp");
    ASSERT_EQ(tmp.size(), Bus::kCgRomSize);
    // No file under the .new name may remain beside the finished cgrom.tmp.
    EXPECT_FALSE(std::filesystem::exists(dir / "cgrom.tmp.new"));
    // The letter A of the 8 x 16 font has pixels.
    uint32_t ink = 0;
    // The font's glyphs take 16 bytes each, one per row. A is character 41 hex, so 3AC10 - 41 x 10
    // puts character 0 at 3A800. Some rows of a glyph may be blank, so all 16 are combined before
    // testing for ink.
    for (int i = 0; i < 16; ++i) ink |= tmp[0x3AC10 + i];
    EXPECT_NE(ink, 0u);

    // The next start loads it instead of building.
    recording.progress_max = -1;
    // The -1 set above can survive only if this start reports no progress, which is how loading is
    // told from building.
    auto m = make_machine();
    ASSERT_TRUE(start(*m));
    EXPECT_EQ(recording.progress_max, -1);
    // Row 5 of the A, read through the bus, must match the same offset in the file, so the file
    // holds the font in bus order.
    EXPECT_EQ(m->bus.read8(0xF3AC10 + 5), tmp[0x3AC10 + 5]);
}

// ---- files that are not what they should be ----

// The message a failed shutdown save gives: each file's path, then the reason.
std::string shutdown_failure(const std::vector<std::pair<std::filesystem::path, std::string>>& files) {
    std::string text = kMsgShutdownSaveFailed.english;
    // Callers compare the whole text, so the pairs must be given in the order in which shutdown
    // reports them: sram.dat, tobrane.ini, keyconf.dat.
    for (const auto& [path, reason] : files) text += "\n" + path.string() + "\n" + reason;
    return text;
}

// Opening a FIFO normally blocks until something opens its other end, so a file routine that
// opened one without checking would hang the program at start or at exit. Every row replaces one
// or more of the machine's files with FIFOs and states what must still work.
TEST_F(StartupTest, AFifoUnderAnyNameIsTakenAsMissingWithoutWaiting) {
    namespace fs = std::filesystem;
    const std::string not_a_file = FileStatus{kNotRegularFile}.reason();
    // Order inside the lists matters. In the rows that start, given[0] is the IPL ROM expected to
    // be used, and fifos[0] is compared with map.def to pick out the tone map row.
    const struct {
        const char* what;
        std::vector<const char*> fifos;
        std::vector<const char*> given;  // regular files written beside them
        bool starts;
        bool builds_cg_rom;
        std::vector<const char*> lost;  // files shutdown cannot write
    } kCases[] = {
        {"the only IPL ROM", {"iplrom.dat"}, {"cgrom.dat"}, false, false, {}},
        {"the first IPL ROM name", {"iplrom.dat"}, {"iplromxv.dat", "cgrom.dat"}, true, false, {}},
        // clang-format off
        {"every IPL ROM name", {"iplrom.dat", "iplromxv.dat", "iplromco.dat", "iplrom30.dat"}, {"cgrom.dat"},
         false, false, {}},
        // clang-format on
        {"the CG ROM", {"cgrom.dat"}, {"iplrom.dat"}, true, true, {}},
        {"both CG ROM names", {"cgrom.dat", "cgrom.tmp"}, {"iplrom.dat"}, true, true, {}},
        {"the SRAM", {"sram.dat"}, {"iplrom.dat", "cgrom.dat"}, true, false, {"sram.dat"}},
        {"the settings and the key table",
         {"tobrane.ini", "keyconf.dat"},
         {"iplrom.dat", "cgrom.dat"},
         true,
         false,
         {"tobrane.ini", "keyconf.dat"}},
        {"the tone map", {"map.def"}, {"iplrom.dat", "cgrom.dat", "tobrane.ini"}, true, false, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // Each row needs a folder and a recorder of its own, since FIFOs and messages left by one
        // row would change the next.
        TempDir here;
        test::RecordingHost rec;
        Host h = rec.host();
        std::vector<fs::path> fifos;
        for (const char* name : c.fifos) {
            fifos.push_back(here / name);
            ASSERT_EQ(::mkfifo(fifos.back().c_str(), 0644), 0);
        }
        for (const char* name : c.given) {
            // iplrom.dat starts at FF0010 and an image under another name at FF0020, so the
            // program counter identifies it later. The settings file, which just the tone map row
            // has, turns tone mapping on and points it at the FIFO.
            const std::string n = name;
            // clang-format off
            if (n == "cgrom.dat") write_file(here / n, kBlankCgRom);
            else if (n == "tobrane.ini") test::write_text(here / n, "[Tobrane]\nToneMapping=1\nToneMapFile=" + (here / "map.def").string() + "\n");
            else write_file(here / n, make_ipl_image(0x2000, n == "iplrom.dat" ? 0xFF0010 : 0xFF0020));
            // clang-format on
        }
        Machine m(h, here.path());
        bool started = false, saved = false;
        // Loading, start and shutdown all run under the watch, because each of them opens files.
        // The machine and the flags live outside the lambda so that they can be checked
        // afterwards.
        EXPECT_TRUE(test::runs_without_waiting_on(fifos, [&] {
            m.load_configuration();
            started = m.start();
            saved = m.shutdown();
        }));
        EXPECT_EQ(started, c.starts);
        // Saving must not replace the FIFO with a regular file either.
        for (const fs::path& fifo : fifos) EXPECT_TRUE(fs::is_fifo(fifo)) << fifo;
        std::vector<std::pair<fs::path, std::string>> lost;
        for (const char* name : c.lost) lost.emplace_back(here / name, not_a_file);
        // Built in the order in which the messages appear: start-up's first, then shutdown's. Rows
        // with neither expect silence, which includes a built font that could not be saved because
        // cgrom.tmp is a FIFO.
        std::vector<std::string> expected;
        if (!c.starts) expected.push_back(fill_text(kMsgNoIplRom.english, {here.path().string()}));
        if (!lost.empty()) expected.push_back(shutdown_failure(lost));
        EXPECT_EQ(rec.messages, expected);
        // Shutdown reports whether files were lost, not whether the machine had started: with the
        // only IPL ROM unusable, start() fails and shutdown() still returns true.
        EXPECT_EQ(saved, lost.empty());
        if (!c.starts || !started) continue;
        EXPECT_EQ(m.cpu.ctx.pc, std::string(c.given[0]) == "iplromxv.dat" ? 0xFF0020u : 0xFF0010u);
        // 15756 is the progress maximum of a font build, and -1 means that no progress was
        // reported.
        EXPECT_EQ(rec.progress_max, c.builds_cg_rom ? 15756 : -1);
        // The key table falls back to the default both when keyconf.dat is a FIFO and when it does
        // not exist.
        EXPECT_EQ(m.key_map, default_key_map());
        EXPECT_EQ(m.tone_map.loaded(), std::string(c.fifos[0]) == "map.def");
        // The value 5 comes back as 5 in every row that started, with the unreadable map as well
        // as with none.
        EXPECT_EQ(m.tone_map.map(0, 5), 5);
    }
}

TEST_F(StartupTest, LinkedFilesStayLinksAndTheirTargetsKeepTheirPermissions) {
    namespace fs = std::filesystem;
    write_file(dir / "iplrom.dat", make_ipl_image(0x2000, 0xFF0010));
    give_cg_rom();
    TempDir elsewhere;
    for (const char* name : {"tobrane.ini", "sram.dat", "keyconf.dat"}) {
        write_file(elsewhere / name, {});
        // Owner-only permissions are narrower than those a newly created file usually gets, so a
        // save that replaced the target and did not write into it would show.
        ASSERT_EQ(::chmod((elsewhere / name).c_str(), 0600), 0);
        fs::create_symlink(elsewhere / name, dir / name);
    }
    auto m = make_machine();
    ASSERT_TRUE(start(*m));
    // One changed value each for the settings and the SRAM, so that the checks below see data from
    // this run and not just files that exist. Writing 31 to E8E00D unlocks the SRAM and has to
    // come before the write to ED0101.
    m->settings.SampleRate = 11025;
    m->bus.write8(0xE8E00D, 0x31);
    m->bus.write8(0xED0101, 0x5A);
    EXPECT_TRUE(m->shutdown());
    EXPECT_TRUE(recording.messages.empty());
    for (const char* name : {"tobrane.ini", "sram.dat", "keyconf.dat"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(fs::is_symlink(dir / name));
        EXPECT_EQ(fs::status(elsewhere / name).permissions() & fs::perms::mask,
                  fs::perms::owner_read | fs::perms::owner_write);
    }
    EXPECT_NE(read_text(elsewhere / "tobrane.ini").find("SampleRate=11025"), std::string::npos);
    // ED0101 is offset 101 from the SRAM's base at ED0000. at() throws on a file that is too
    // short, so an empty target fails the test.
    EXPECT_EQ(read_file(elsewhere / "sram.dat").at(0x101), 0x5A);
    EXPECT_EQ(read_file(elsewhere / "keyconf.dat").size(), kKeyMapSize);
}

TEST_F(StartupTest, AReadOnlyProgramDirectoryIsReportedAtStartAndAtShutdown) {
    namespace fs = std::filesystem;
    // Files in the folder itself, or links out of it to a folder that takes them.
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "linked elsewhere" : "in the folder");
        TempDir here, elsewhere;
        test::RecordingHost rec;
        Host h = rec.host();
        write_file(here / "iplrom.dat", make_ipl_image(0x2000, 0xFF0010));
        write_file(here / "cgrom.dat", kBlankCgRom);
        // The links point at files that do not exist yet, so shutdown has to create them in the
        // other folder, through the link.
        if (linked)
            for (const char* name : {"tobrane.ini", "sram.dat", "keyconf.dat"})
                fs::create_symlink(elsewhere / name, here / name);
        // Must follow the writes above, which need the folder to be writable.
        test::ReadOnlyDir read_only(here.path());
        if (!read_only.active()) GTEST_SKIP() << "no way to make a read-only folder here";
        // The expected reason is asked of the host here, while the folder is read-only, since its
        // wording depends on the system's error.
        const FileStatus why = directory_writable(here.path());
        ASSERT_FALSE(why.ok());

        Machine m(h, here.path());
        m.load_configuration();
        ASSERT_TRUE(m.start());
        // A copy, because shutdown adds its own message to the same list.
        const std::vector<std::string> at_start = rec.messages;
        const bool saved = m.shutdown();

        // A read-only folder is no reason for a warning when the three files to be saved all lead
        // out of it.
        if (linked) {
            EXPECT_TRUE(rec.messages.empty());
            EXPECT_TRUE(saved);
            EXPECT_EQ(read_file(elsewhere / "sram.dat").size(), size_t(Sram::kSize));
            continue;
        }
        EXPECT_EQ(at_start, std::vector<std::string>{std::string(kMsgDirNotWritable.english) + "\n" +
                                                     here.path().string() + "\n" + why.reason()});
        EXPECT_FALSE(saved);
        // Guards the index below. The second message names the three files in shutdown's order,
        // each with the folder's reason.
        ASSERT_EQ(rec.messages.size(), 2u);
        EXPECT_EQ(rec.messages[1], shutdown_failure({{here / "sram.dat", why.reason()},
                                                     {here / "tobrane.ini", why.reason()},
                                                     {here / "keyconf.dat", why.reason()}}));
        EXPECT_FALSE(fs::exists(here / "tobrane.ini"));
    }
}

// ---- the headless runner ----

std::string headless(const std::string& args, int& status, std::string* out = nullptr) {
    std::string err;
    // The error output is returned, the exit status goes to the caller's variable, and standard
    // output is collected when out is given.
    status = test::run_command(std::string(MIVODA_HEADLESS) + " " + args, out, &err);
    return err;
}

// The error box's line names the folder searched, in the locale's language.
TEST(Headless, NoRomExitsOneWithTheMessage) {
    // Each row sets all four variables, blanking the unused ones, so the locale of whoever runs
    // the tests has no influence. In the last row LC_ALL=ja_JP.UTF-8 overrides LANG=C.
    struct Case {
        const char* environment;
        std::string line;
    } cases[] = {
        {"LANGUAGE= LC_ALL= LC_MESSAGES= LANG=C", "Mivoda error: No IPL ROM image was found in "},
        {"LANGUAGE= LC_ALL= LC_MESSAGES= LANG=en_US.UTF-8", "Mivoda error: No IPL ROM image was found in "},
        {"LANGUAGE= LC_ALL= LC_MESSAGES= LANG=ja_JP.UTF-8", "Mivoda エラー: BIOS ROM イメージが見つかりません. 探したフォルダ: "},
        {"LANGUAGE= LC_ALL=ja_JP.UTF-8 LC_MESSAGES= LANG=C", "Mivoda エラー: BIOS ROM イメージが見つかりません. 探したフォルダ: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.environment);
        TempDir dir;
        int status = 0;
        std::string err;
        // Run directly and not through headless(), because the variable assignments have to stand
        // before the program's name.
        status = test::run_command(
            std::string(c.environment) + " " + MIVODA_HEADLESS + " --dir " + dir.path().string() + " --frames 1",
            nullptr, &err);
        EXPECT_EQ(status, 1);
        EXPECT_NE(err.find(c.line + dir.path().string()), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "one line: " << err;
        EXPECT_FALSE(std::filesystem::exists(dir / "tobrane.ini"));
        EXPECT_FALSE(std::filesystem::exists(dir / "sram.dat"));
    }
}

TEST(Headless, AReadOnlyProgramDirectoryIsReportedAndEndsWithStatusOne) {
    TempDir dir;
    // 4E71 is a NOP at FF0010 and 60FC a short branch by -4 at FF0012. Counted from FF0014, it
    // leads back to FF0010, so the program loops for as many frames as are asked for.
    write_file(dir / "iplrom.dat", make_ipl_image(0x2000, 0xFF0010, {0x4E71, 0x60FC}));
    write_file(dir / "cgrom.dat", kBlankCgRom);
    test::ReadOnlyDir read_only(dir.path());
    if (!read_only.active()) GTEST_SKIP() << "no way to make a read-only folder here";
    // Taken while the folder is still read-only, as afterwards there would be no reason to report.
    const std::string reason = directory_writable(dir.path()).reason();
    int status = 0;
    const std::string err = headless("--dir " + dir.path().string() + " --frames 2", status);
    // The run itself goes on; what it could not keep is named with the reason, and
    // the status says the files were lost.
    EXPECT_EQ(status, 1) << err;
    // Message lines reach the terminal joined by spaces.
    const std::string_view warning(kMsgDirNotWritable.english);
    // The message's own line breaks do not reach the output, so the search uses just the text
    // before the first one.
    EXPECT_NE(err.find(warning.substr(0, warning.find('\n'))), std::string::npos) << err;
    EXPECT_NE(err.find((dir / "sram.dat").string()), std::string::npos) << err;
    EXPECT_NE(err.find(reason), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(dir / "tobrane.ini"));
}

TEST(Headless, StartsResetsAndSavesEveryKey) {
    TempDir dir;
    write_file(dir / "iplrom.dat", make_ipl_image(0x2000, 0xFF0010, {0x4E71, 0x60FC}));
    write_file(dir / "cgrom.dat", kBlankCgRom);
    int status = 0;
    std::string out;
    // An argument of --dump-ram is address, length and file. The address may be hexadecimal with
    // 0x or decimal, and the option may be repeated. The first dump reads from the ROM area, so it
    // is not limited to main memory.
    std::string err = headless("--dir " + dir.path().string() + " --frames 3 --stats --dump-ram 0xFF0010:4:" +
                                   (dir / "dump.bin").string() + " --dump-ram 16:2:" + (dir / "dump2.bin").string(),
                               status, &out);
    EXPECT_EQ(status, 0) << err;
    // There was no settings file before this run, so the values listed are the defaults as written
    // at shutdown.
    std::string ini = read_text(dir / "tobrane.ini");
    for (const char* key :
         {"[Tobrane]", "WinPosX=", "FrameRate=7", "StartDir=", "SampleRate=22050", "MIDI_SW=true", "MIDI_Reset=false",
          "SRAMBootWarning=true", "XVIMode=0", "ToneMapFile=", "Joy1Button1=0", "Joy2Button4=3", "HDD0=", "HDD15="})
        EXPECT_NE(ini.find(key), std::string::npos) << key;
    EXPECT_EQ(read_file(dir / "dump.bin"), (std::vector<uint8_t>{0x4E, 0x71, 0x60, 0xFC}));
    EXPECT_EQ(read_file(dir / "dump2.bin").size(), 2u);
    EXPECT_EQ(out.rfind("frames=3 cycles=", 0), 0u) << out;
}

TEST(Headless, UsageErrorsExitTwo) {
    TempDir dir;
    // The folder has no IPL ROM, which alone would end with status 1, so status 2 shows that the
    // arguments are judged first. A bare --frames is followed by --dir here, which is no number of
    // frames either.
    for (const char* args :
         {"--frames", "--frames x", "--clock 3", "--answer maybe", "--dump-ram 1:2", "--dump-ram zz:2:f", "--bogus"}) {
        int status = 0;
        std::string err = headless(std::string(args) + " --dir " + dir.path().string(), status);
        EXPECT_EQ(status, 2) << args;
        EXPECT_NE(err.find("usage:"), std::string::npos) << args;
    }
}

TEST(Headless, ModesTheMenusDoNotOfferAreSavedAsZero) {
    TempDir dir;
    write_file(dir / "iplrom.dat", make_ipl_image(0x2000, 0xFF0010));
    write_file(dir / "cgrom.dat", kBlankCgRom);
    // All three values are out of range. The two modes come back as 0, but FrameRate falls back to
    // 7, the value a fresh settings file gets.
    test::write_text(dir / "tobrane.ini", "[Tobrane]\nXVIMode=3\nWinStretch=7\nFrameRate=0\n");
    int status = 0;
    headless("--dir " + dir.path().string() + " --frames 1", status);
    EXPECT_EQ(status, 0);
    const std::string ini = read_text(dir / "tobrane.ini");
    EXPECT_NE(ini.find("XVIMode=0"), std::string::npos) << ini;
    EXPECT_NE(ini.find("WinStretch=0"), std::string::npos) << ini;
    EXPECT_NE(ini.find("FrameRate=7"), std::string::npos) << ini;
}

TEST(Headless, CommandLineClockIsNotSaved) {
    TempDir dir;
    write_file(dir / "iplrom.dat", make_ipl_image(0x2000, 0xFF0010));
    write_file(dir / "cgrom.dat", kBlankCgRom);
    int status = 0;
    // There is no settings file, so the configured mode is the default 0. The 2 applies to this
    // run and must not reach the file at shutdown.
    headless("--dir " + dir.path().string() + " --frames 1 --clock 2", status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(read_text(dir / "tobrane.ini").find("XVIMode=0"), std::string::npos);
}

}  // namespace
}  // namespace mivoda
