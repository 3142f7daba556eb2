// SRAM: write protection, the SRAM-boot question, the reset-time infection check,
// "sram.dat"; and the system port that holds the write enable and the clock mode.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/file_io.h"
#include "machine/machine.h"
#include "support/host_files.h"
#include "support/machine_fixture.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;

constexpr uint32_t kSramBase = 0xED0000;
// 16 KB, which is also the exact size of a saved "sram.dat".
constexpr uint32_t kSramSize = 0x4000;

// The questions as a Japanese user reads them.
const std::string kBootQuestion =
    "SRAMブートに切り替えようとしています。\nウィルスの危険がない事を確認してください。\n"
    "SRAMブートに切り替え、継続しますか？";
const std::string kInfectedQuestion =
    "このSRAMデータはウィルスに感染している可能性があります。\n該当個所のクリーンアップを行いますか？";

// A recognisable, non-repeating byte for every SRAM offset (bus order).
uint8_t pattern(uint32_t i) { return uint8_t((i * 37 + 11) ^ (i >> 8)); }

class SramTest : public test::MachineTest {
protected:
    void SetUp() override {
        test::MachineTest::SetUp();
        // The recorded questions are compared with the Japanese texts above, so the shown language
        // has to be fixed before a test runs.
        rec.shown_language = Language::Japanese;
    }
    // A machine of its own on another program directory.
    std::unique_ptr<Machine> make_machine(const std::filesystem::path& program_dir) {
        auto machine = std::make_unique<Machine>(host, program_dir);
        // These tests use the bus without going through start(), so the stores are allocated here.
        // The start-up test builds its Machine directly instead.
        machine->bus.allocate_stores();
        return machine;
    }

    // The enable lasts until another value is written to the port, so a test that needs protection
    // has to write one itself.
    void unlock() { m->bus.write8(0xE8E00D, 0x31); }

    // The whole SRAM as the CPU reads it, in bus order.
    std::vector<uint8_t> bus_image() {
        // Going through the bus hides the layout of the store, where the two bytes of each pair
        // are swapped: bus offset i is `store()[i ^ 1]`.
        std::vector<uint8_t> image(kSramSize);
        for (uint32_t i = 0; i < kSramSize; ++i) image[i] = m->bus.read8(kSramBase + i);
        return image;
    }

    // Fills the SRAM with `pattern` through the bus (needs the write enable).
    void fill_with_pattern() {
        // ED0018 holds the boot device, and a write there may ask the user a question. It is
        // skipped and keeps its old value, which is 0 on a fresh machine, so expected images must
        // allow for it.
        for (uint32_t i = 0; i < kSramSize; ++i)
            if (kSramBase + i != 0xED0018) m->bus.write8(kSramBase + i, pattern(i));
    }
};

TEST_F(SramTest, WritesNeedTheUnlockValueInTheSystemPort) {
    // The whole byte must match 0x31. 0x30, 0x71 and 0xB1 each differ from it in one bit, and 0x13
    // has its digits swapped.
    const uint8_t kEnables[] = {0x00, 0x01, 0x13, 0x30, 0x31, 0x32, 0x71, 0xB1, 0xFF};
    for (uint8_t enable : kEnables) {
        SCOPED_TRACE(testing::Message() << "E8E00D = 0x" << std::hex << int(enable));
        // Restores known contents first, because the previous value in the list may have let its
        // writes through.
        unlock();
        m->bus.write8(0xED0101, 0x11);
        m->bus.write16(0xED0200, 0x2233);
        // The last long of the store, so the upper limit is covered as well.
        m->bus.write32(0xED3FFC, 0x44556677);

        m->bus.write8(0xE8E00D, enable);
        // The port keeps a value that does not unlock, so reading it back says nothing about
        // writability by itself.
        EXPECT_EQ(m->bus.read8(0xE8E00D), enable);
        m->bus.write8(0xED0101, 0xA5);
        m->bus.write16(0xED0200, 0x5AC3);
        m->bus.write32(0xED3FFC, 0x8899AABB);

        bool writable = enable == 0x31;
        EXPECT_EQ(m->bus.read8(0xED0101), writable ? 0xA5 : 0x11);
        EXPECT_EQ(m->bus.read16(0xED0200), writable ? 0x5AC3 : 0x2233);
        EXPECT_EQ(m->bus.read32(0xED3FFC), writable ? 0x8899AABBu : 0x44556677u);
        EXPECT_TRUE(rec.questions.empty());
    }
}

TEST_F(SramTest, AboveTheStoreReadsFFAndTakesNothing) {
    // Several of these equal a store offset once cut to 14 bits: ED4000 and EDC000 give 0, ED4018
    // gives 0x18 and ED7FFF gives 0x3FFF. A mirrored decode would therefore change the pattern.
    const uint32_t kAddresses[] = {0xED4000, 0xED4001, 0xED4018, 0xED5555, 0xED7FFF, 0xEDC000, 0xEDFFFF};
    unlock();
    fill_with_pattern();
    for (uint32_t address : kAddresses) {
        SCOPED_TRACE(testing::Message() << std::hex << address);
        EXPECT_EQ(m->bus.read8(address), 0xFF);
        // 0xB0 also probes that the SRAM-boot question is not asked for an alias
        // of ED0018.
        m->bus.write8(address, 0xB0);
        EXPECT_EQ(m->bus.read8(address), 0xFF);
    }
    EXPECT_EQ(m->bus.read16(0xED4000), 0xFFFF);
    // The last long of the range, up to EDFFFF.
    EXPECT_EQ(m->bus.read32(0xEDFFFC), 0xFFFFFFFFu);
    // Nothing reached the store through the low address bits.
    std::vector<uint8_t> expected(kSramSize);
    for (uint32_t i = 0; i < kSramSize; ++i) expected[i] = pattern(i);
    expected[0x18] = 0;  // fill_with_pattern leaves the boot device alone
    EXPECT_EQ(bus_image(), expected);
    EXPECT_TRUE(rec.questions.empty());
}

TEST_F(SramTest, SwitchToSramBootAsksFirst) {
    enum Access { kByte, kWord, kLong };
    struct Case {
        const char* name;
        bool warning;
        bool unlocked;
        Access access;
        uint32_t address;
        uint32_t value;
        // Filled in even where no question is due; `asks` decides whether one may appear.
        std::vector<bool> answers;
        bool asks;
        uint8_t at_18;  // ED0018 and ED0019 afterwards (both hold 0x77 before)
        uint8_t at_19;
    };
    // The question depends on the byte that lands on ED0018, whatever the access size. The long
    // 0x1122B0CC at ED0016 puts 11, 22, B0, CC on ED0016 to ED0019, so it asks; the word 00B0 puts
    // B0 on ED0019 and does not. "No" stores 0 at ED0018 instead of keeping the old 0x77, and the
    // other bytes of the access are written as usual.
    const Case kCases[] = {
        {"word B000, No", true, true, kWord, 0xED0018, 0xB000, {false}, true, 0x00, 0x00},
        {"word B000, Yes", true, true, kWord, 0xED0018, 0xB000, {true}, true, 0xB0, 0x00},
        {"word B0AB, No: second byte stored", true, true, kWord, 0xED0018, 0xB0AB, {false}, true, 0x00, 0xAB},
        {"word B0AB, Yes", true, true, kWord, 0xED0018, 0xB0AB, {true}, true, 0xB0, 0xAB},
        {"byte B0, No", true, true, kByte, 0xED0018, 0xB0, {false}, true, 0x00, 0x77},
        {"byte B0, Yes", true, true, kByte, 0xED0018, 0xB0, {true}, true, 0xB0, 0x77},
        {"long through ED0018, No", true, true, kLong, 0xED0016, 0x1122B0CC, {false}, true, 0x00, 0xCC},
        {"long through ED0018, Yes", true, true, kLong, 0xED0016, 0x1122B0CC, {true}, true, 0xB0, 0xCC},
        {"warning off", false, true, kByte, 0xED0018, 0xB0, {false}, false, 0xB0, 0x77},
        {"protected: dropped before asking", true, false, kByte, 0xED0018, 0xB0, {true}, false, 0x77, 0x77},
        {"another boot device", true, true, kByte, 0xED0018, 0xB1, {false}, false, 0xB1, 0x77},
        {"B0 at ED0019", true, true, kByte, 0xED0019, 0xB0, {false}, false, 0x77, 0xB0},
        {"word 00B0", true, true, kWord, 0xED0018, 0x00B0, {false}, false, 0x00, 0xB0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        m->settings.SRAMBootWarning = c.warning;
        unlock();
        // Needs the write enable, so it comes before the enable under test. 0x77 is not the SRAM
        // boot value and asks nothing.
        m->bus.write16(0xED0018, 0x7777);
        m->bus.write8(0xE8E00D, c.unlocked ? 0x31 : 0x00);
        rec.questions.clear();
        rec.answers.assign(c.answers.begin(), c.answers.end());

        switch (c.access) {
        case kByte: m->bus.write8(c.address, uint8_t(c.value)); break;
        case kWord: m->bus.write16(c.address, uint16_t(c.value)); break;
        case kLong: m->bus.write32(c.address, c.value); break;
        }

        if (c.asks) {
            // ASSERT, since the next line indexes the list. One access asks once, even a word or
            // long that is stored as several bytes.
            ASSERT_EQ(rec.questions.size(), 1u);
            EXPECT_EQ(rec.questions[0], kBootQuestion);
        } else {
            EXPECT_TRUE(rec.questions.empty());
        }
        EXPECT_EQ(m->bus.read8(0xED0018), c.at_18);
        EXPECT_EQ(m->bus.read8(0xED0019), c.at_19);
    }
}

TEST_F(SramTest, CheckOffersToCleanTheKnownInfection) {
    struct Case {
        const char* name;
        uint32_t entry;  // long at ED3F60
        uint32_t boot;   // long at ED0010
        bool warning;
        bool answer;
        bool asks;
    };
    // Both longs must match for the question to appear. 0x00026000 is the entry value with its two
    // words swapped, which a comparison in the wrong word order would accept.
    const Case kCases[] = {
        {"pattern, No", 0x60000002, 0x00ED3F60, true, false, true},
        {"pattern, Yes", 0x60000002, 0x00ED3F60, true, true, true},
        {"pattern, warning off", 0x60000002, 0x00ED3F60, false, true, false},
        {"other branch", 0x60000004, 0x00ED3F60, true, true, false},
        {"branch in its low word only", 0x00026000, 0x00ED3F60, true, true, false},
        {"boot address elsewhere", 0x60000002, 0x00ED3F62, true, true, false},
        {"standard boot address", 0x60000002, 0x00ED0100, true, true, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir case_dir;
        // A machine with a directory of its own per case, so that "sram.dat" existing afterwards
        // can be put down to this case's check.
        m = make_machine(case_dir.path());
        m->settings.SRAMBootWarning = c.warning;
        unlock();
        fill_with_pattern();
        m->bus.write32(0xED3F60, c.entry);
        m->bus.write32(0xED0010, c.boot);
        // Set in the store directly, as a bus write of B0 would bring up the boot question. The ^
        // 1 turns the bus offset into the store offset.
        m->sram.store()[0x18 ^ 1] = 0xB0;  // an infected machine boots from SRAM
        m->bus.write8(0xE8E00D, 0x00);     // the cleanup does not need the write enable
        std::vector<uint8_t> expected = bus_image();
        rec.questions.clear();
        rec.answers = {c.answer};

        m->sram.check();

        if (!c.asks) {
            EXPECT_TRUE(rec.questions.empty());
            EXPECT_EQ(bus_image(), expected);
            // Without a question there is no save either.
            EXPECT_FALSE(std::filesystem::exists(case_dir / "sram.dat"));
            continue;
        }
        ASSERT_EQ(rec.questions.size(), 1u);
        EXPECT_EQ(rec.questions[0], kInfectedQuestion);
        if (c.answer) {
            // Cleaning wipes 0x3C00 to the end, which takes in the entry at 0x3F60, sets the boot
            // address to 00ED0100 and the boot device to 0. The rest must stay as it was.
            for (uint32_t i = 0x3C00; i < kSramSize; ++i) expected[i] = 0;
            expected[0x10] = 0x00;
            expected[0x11] = 0xED;
            expected[0x12] = 0x01;
            expected[0x13] = 0x00;
            expected[0x18] = 0x00;
        }
        std::vector<uint8_t> image = bus_image();
        EXPECT_EQ(image, expected);
        if (c.answer) {
            EXPECT_EQ(m->bus.read16(0xED0010), 0x00ED);
        }
        // Saved whatever the answer, in bus order.
        EXPECT_EQ(read_file(case_dir / "sram.dat"), expected);
    }
}

TEST_F(SramTest, CheckAsksAgainAtEveryResetUntilCleaned) {
    unlock();
    m->bus.write32(0xED3F60, 0x60000002);
    m->bus.write32(0xED0010, 0x00ED3F60);
    // Two refusals and then a Yes: the first three resets ask, and the fourth finds nothing to ask
    // about. A refusal keeps the pattern through the save and reload, so the next check matches
    // again.
    rec.answers = {false, false, true};
    const size_t kQuestionsAfterReset[] = {1, 2, 3, 3};
    for (size_t expected : kQuestionsAfterReset) {
        m->full_reset();
        EXPECT_EQ(rec.questions.size(), expected);
    }
    EXPECT_EQ(m->bus.read32(0xED0010), 0x00ED0100u);
}

TEST_F(SramTest, CheckReadsTheFileBackAfterSaving) {
    // The save cannot succeed here, so what the reload finds is what the machine
    // keeps: no file, an empty SRAM.
    m = make_machine(dir / "absent");
    unlock();
    fill_with_pattern();
    m->bus.write32(0xED3F60, 0x60000002);
    m->bus.write32(0xED0010, 0x00ED3F60);
    // With a No the check does not clean, so the zeros expected below can come from the reload
    // alone.
    rec.answers = {false};

    m->sram.check();

    EXPECT_EQ(rec.questions.size(), 1u);
    // The failed save is not reported to the user.
    EXPECT_TRUE(rec.messages.empty());
    EXPECT_EQ(bus_image(), std::vector<uint8_t>(kSramSize, 0));
    EXPECT_FALSE(std::filesystem::exists(dir / "absent"));
}

TEST_F(SramTest, SaveWritesBusOrderAndKeepsTheStore) {
    // An older, longer file is replaced whole.
    write_file(dir / "sram.dat", std::vector<uint8_t>(20000, 0xEE));
    unlock();
    fill_with_pattern();
    m->bus.write8(0xED0018, 0x42);
    std::vector<uint8_t> image = bus_image();

    m->sram.save();

    std::vector<uint8_t> file = read_file(dir / "sram.dat");
    ASSERT_EQ(file.size(), kSramSize);
    // pattern(0) is 0x0B and pattern(1) is 0x30: the file starts 0B 30, while the store, checked
    // further down, starts 30 0B.
    EXPECT_EQ(file[0x0000], pattern(0x0000));
    EXPECT_EQ(file[0x0001], pattern(0x0001));
    EXPECT_EQ(file[0x0018], 0x42);
    EXPECT_EQ(file, image);
    EXPECT_FALSE(std::filesystem::exists(dir / "sram.dat.new"));
    // One entry in the directory: the save leaves no temporary file behind under any name.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
    // The store is still in its own order, for the CPU and the bus alike.
    EXPECT_EQ(bus_image(), image);
    EXPECT_EQ(m->sram.store()[0], pattern(1));
    EXPECT_EQ(m->sram.store()[1], pattern(0));

    // A second machine finds the same SRAM.
    auto other = make_machine(dir.path());
    // Loading must undo the order used by save(), or the second machine would see swapped pairs.
    other->sram.load();
    for (uint32_t i = 0; i < kSramSize; ++i) ASSERT_EQ(other->bus.read8(kSramBase + i), image[i]) << i;
}

TEST_F(SramTest, LoadFillsWhatTheFileHolds) {
    struct Case {
        const char* name;
        bool present;
        size_t length;
    };
    // Odd lengths end in the middle of a swapped pair. With 3 bytes, bus offset 2 goes to store
    // offset 3, and store offset 2, which is bus offset 3, must be 0. Bytes past 0x4000 are
    // ignored.
    const Case kCases[] = {
        {"missing", false, 0},  {"empty", true, 0},       {"one byte", true, 1},
        {"one pair", true, 2},  {"odd length", true, 3},  {"almost half", true, 0x1FFF},
        {"full", true, 0x4000}, {"longer", true, 0x4001}, {"much longer", true, 0x6000},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir / "sram.dat");
        if (c.present) {
            std::vector<uint8_t> bytes(c.length);
            for (size_t i = 0; i < c.length; ++i) bytes[i] = pattern(uint32_t(i));
            write_file(dir / "sram.dat", bytes);
        }
        // Old contents must not survive a load.
        for (uint32_t i = 0; i < kSramSize; ++i) m->sram.store()[i] = 0xEE;

        m->sram.load();

        for (uint32_t i = 0; i < kSramSize; ++i) {
            uint8_t want = i < c.length ? pattern(i) : 0;
            ASSERT_EQ(m->bus.read8(kSramBase + i), want) << "offset " << i;
            ASSERT_EQ(m->sram.store()[i ^ 1], want) << "store offset " << (i ^ 1);
        }
    }
    // A missing, short or overlong file is accepted silently.
    EXPECT_TRUE(rec.messages.empty());
    EXPECT_TRUE(rec.questions.empty());
}

TEST_F(SramTest, StartUpLoadsTheFileBeforeTheFirstReset) {
    write_file(dir / "iplrom.dat", test::make_ipl_image(0x2000, 0xFF0010));
    write_file(dir / "cgrom.dat", std::vector<uint8_t>(Bus::kCgRomSize, 0));
    std::vector<uint8_t> infected(kSramSize, 0);
    for (uint32_t i = 0; i < kSramSize; ++i) infected[i] = pattern(i);
    // Both longs are spelled out high byte first, because the file is in bus order.
    const uint8_t kEntry[] = {0x60, 0x00, 0x00, 0x02};
    const uint8_t kBoot[] = {0x00, 0xED, 0x3F, 0x60};
    for (int i = 0; i < 4; ++i) {
        infected[0x3F60 + i] = kEntry[i];
        infected[0x10 + i] = kBoot[i];
    }
    write_file(dir / "sram.dat", infected);
    // Built after the files are in place and without make_machine(), so that start() has to do the
    // whole set-up.
    m = std::make_unique<Machine>(host, dir.path());
    rec.answers = {false};

    m->load_configuration();
    ASSERT_TRUE(m->start());

    // The check can match just when the file is already in the store. Loading after the first
    // reset would find an empty SRAM and ask nothing.
    ASSERT_EQ(rec.questions.size(), 1u);
    EXPECT_EQ(rec.questions[0], kInfectedQuestion);
    EXPECT_EQ(m->bus.read8(0xED0100), pattern(0x100));
    m->shutdown();
    // After the No, the file still holds the same image once the machine has shut down.
    EXPECT_EQ(read_file(dir / "sram.dat"), infected);
}

TEST_F(SramTest, ALinkedFileStaysLinkedAndKeepsItsPermissions) {
    namespace fs = std::filesystem;
    fs::create_directory(dir / "keep");
    write_file(dir / "keep" / "sram.real", std::vector<uint8_t>(kSramSize, 0));
    ASSERT_EQ(::chmod((dir / "keep" / "sram.real").c_str(), 0600), 0);
    // The target is relative, so it is resolved from the folder of the link and not from the
    // working directory.
    fs::create_symlink("keep/sram.real", dir / "sram.dat");
    unlock();
    // The linked file holds zeros, so the pattern in it later proves that the save went through.
    fill_with_pattern();
    const std::vector<uint8_t> image = bus_image();

    EXPECT_TRUE(m->sram.save().ok());

    // Renaming a new file over "sram.dat" would replace the link itself; the save has to work on
    // the file it points to, and keep its 0600 mode.
    EXPECT_TRUE(fs::is_symlink(dir / "sram.dat"));
    EXPECT_EQ(read_file(dir / "keep" / "sram.real"), image);
    EXPECT_EQ(fs::status(dir / "keep" / "sram.real").permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write);
    m->sram.load();
    EXPECT_EQ(bus_image(), image);
}

TEST_F(SramTest, WhatIsNoFileIsNeitherWaitedOnNorReplaced) {
    namespace fs = std::filesystem;
    // `make` puts the object at the path, and `still` tells whether it survived unchanged.
    const struct {
        const char* what;
        std::function<void(const fs::path&)> make;
        std::function<bool(const fs::path&)> still;
    } kCases[] = {
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
         [](const fs::path& p) { return fs::is_fifo(p); }},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); },
         [](const fs::path& p) { return fs::is_directory(p) && fs::is_empty(p); }},
        {"a link to a device", [](const fs::path& p) { fs::create_symlink("/dev/null", p); },
         [](const fs::path& p) { return fs::is_symlink(p) && fs::is_character_file(p); }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const fs::path file = dir / "sram.dat";
        // Removes the object of the previous case. For the link this takes away the link, not the
        // device behind it.
        fs::remove_all(file);
        c.make(file);
        unlock();
        fill_with_pattern();

        // Read as a missing file would be: all zeros.
        EXPECT_TRUE(test::runs_without_waiting_on({file}, [&] { m->sram.load(); }));
        EXPECT_EQ(bus_image(), std::vector<uint8_t>(kSramSize, 0));
        // The load has just cleared the store; it is filled again so that the last check can see
        // whether the failed save left it alone.
        fill_with_pattern();
        FileStatus saved;
        EXPECT_TRUE(test::runs_without_waiting_on({file}, [&] { saved = m->sram.save(); }));
        EXPECT_EQ(saved.error, kNotRegularFile);
        EXPECT_TRUE(c.still(file));
        EXPECT_EQ(bus_image()[0x100], pattern(0x100)) << "the store is kept";
    }
    EXPECT_TRUE(rec.messages.empty());
}

// ---- System port ----

class SysPortTest : public SramTest {};

TEST_F(SysPortTest, RegistersKeepTheBitsTheyHave) {
    struct Case {
        uint32_t address;
        uint8_t written;
        uint8_t read;
    };
    // Each register masks what is written: E8E003 keeps 0x0B, so 0xFF reads 0x0B and 0x04 reads 0.
    // E8E009 and E8E00B read 0xFF whatever is written, and so do the open addresses.
    const Case kCases[] = {
        // clang-format off
        {0xE8E001, 0xFF, 0x0F}, {0xE8E001, 0xA5, 0x05}, {0xE8E003, 0xFF, 0x0B}, {0xE8E003, 0x04, 0x00},
        {0xE8E003, 0x0A, 0x0A}, {0xE8E005, 0xFF, 0x1F}, {0xE8E005, 0xE0, 0x00}, {0xE8E007, 0xFF, 0x0E},
        {0xE8E007, 0x01, 0x00}, {0xE8E009, 0x00, 0xFF}, {0xE8E009, 0x5A, 0xFF}, {0xE8E00B, 0x00, 0xFF},
        {0xE8E00D, 0xFF, 0xFF}, {0xE8E00D, 0x31, 0x31}, {0xE8E00F, 0xFF, 0x0F}, {0xE8E00F, 0xF0, 0x00},
        // Even addresses and the rest of the page are open.
        {0xE8E000, 0x00, 0xFF}, {0xE8E002, 0x00, 0xFF}, {0xE8E00E, 0x00, 0xFF}, {0xE8E010, 0x00, 0xFF},
        {0xE8E011, 0x00, 0xFF}, {0xE8E013, 0x00, 0xFF}, {0xE8E021, 0x00, 0xFF}, {0xE8E801, 0x00, 0xFF},
        // clang-format on
        {0xE8FFFF, 0x00, 0xFF},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.address << " <- " << int(c.written));
        m->bus.write8(c.address, c.written);
        EXPECT_EQ(m->bus.read8(c.address), c.read);
    }
}

TEST_F(SysPortTest, RegistersAreSeparate) {
    struct Reg {
        uint32_t address;
        uint8_t written;
        uint8_t read;
    };
    // The values differ from one another and lie within each register's mask, so two addresses
    // sharing storage would be noticed.
    const Reg kRegs[] = {{0xE8E001, 0x03, 0x03}, {0xE8E003, 0x09, 0x09}, {0xE8E005, 0x15, 0x15},
                         {0xE8E007, 0x0C, 0x0C}, {0xE8E00D, 0x31, 0x31}, {0xE8E00F, 0x06, 0x06}};
    for (const Reg& r : kRegs) EXPECT_EQ(m->bus.read8(r.address), 0x00) << std::hex << r.address;  // program start
    for (const Reg& r : kRegs) m->bus.write8(r.address, r.written);
    for (const Reg& r : kRegs) EXPECT_EQ(m->bus.read8(r.address), r.read) << std::hex << r.address;

    // A machine reset keeps them.
    m->full_reset();
    // This includes the 0x31 at E8E00D: SRAM that was writable before a reset is writable after
    // it.
    for (const Reg& r : kRegs) EXPECT_EQ(m->bus.read8(r.address), r.read) << std::hex << r.address;
    // The even byte is open and reads FF in the high half; the low half is the register at E8E001.
    EXPECT_EQ(m->bus.read16(0xE8E000), 0xFF03);
}

TEST_F(SysPortTest, ClockModeByteFollowsTheSetting) {
    struct Case {
        uint8_t xvi_mode;
        uint8_t read;
    };
    // Out-of-range modes run at 10 MHz.
    const Case kCases[] = {{0, 0xFF}, {1, 0xFE}, {2, 0xFE}, {3, 0xFF}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "XVIMode " << int(c.xvi_mode));
        // Changed on a running machine with no reset in between: the next read must already follow
        // the setting.
        m->settings.XVIMode = c.xvi_mode;
        // The register takes no writes, so this 0 must not show in the reads below.
        m->bus.write8(0xE8E00B, 0x00);
        EXPECT_EQ(m->bus.read8(0xE8E00B), c.read);
        EXPECT_EQ(m->bus.read16(0xE8E00A), 0xFF00 | c.read);
        // The neighbouring port does not change with the clock mode.
        EXPECT_EQ(m->bus.read8(0xE8E009), 0xFF);
    }
}

}  // namespace
}  // namespace mivoda
