// IPL ROM images offered by the user: which files pass as one, and how they and a
// CG ROM image beside them are copied into the program directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "machine/roms.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

using test::make_ipl_image;
using test::read_file;
using test::TempDir;
using test::write_file;

// An image with the given reset vector at FF0000 (64 KB into the file).
std::vector<uint8_t> with_vector(uint32_t ssp, uint32_t pc, size_t size = kIplRomImageSize) {
    std::vector<uint8_t> image(size, 0xFF);
    const uint32_t longs[2] = {ssp, pc};
    for (int i = 0; i < 2; ++i)
        for (int b = 0; b < 4; ++b) image[0x10000 + 4 * i + b] = uint8_t(longs[i] >> (24 - 8 * b));
    return image;
}

TEST(RomImages, OnlyAnImageOfTheRightSizeAndVectorsPasses) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;  // empty: no file (or, for "a folder", a folder)
        RomImageProblem problem;
    } cases[] = {
        {"the machine's", make_ipl_image(0x2000, 0xFF0010), RomImageProblem::None},
        {"longer, as some dumps are", with_vector(0x2000, 0xFF0010, 0x40000), RomImageProblem::None},
        {"a vector into the lower half", with_vector(0x2000, 0xFC0000), RomImageProblem::None},
        {"missing", {}, RomImageProblem::Unreadable},
        {"a folder", {}, RomImageProblem::Unreadable},
        {"one byte short", std::vector<uint8_t>(kIplRomImageSize - 1, 0), RomImageProblem::WrongSize},
        {"empty file", std::vector<uint8_t>{}, RomImageProblem::WrongSize},
        {"a disk image", std::vector<uint8_t>(1261568, 0xE5), RomImageProblem::WrongSize},
        {"a vector into RAM", with_vector(0x2000, 0x001000), RomImageProblem::NotAnIplRom},
        {"an odd first instruction", with_vector(0x2000, 0xFF0011), RomImageProblem::NotAnIplRom},
        {"an odd stack", with_vector(0x2001, 0xFF0010), RomImageProblem::NotAnIplRom},
        {"all zeros", std::vector<uint8_t>(kIplRomImageSize, 0), RomImageProblem::NotAnIplRom},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::filesystem::path p = dir / "offered.dat";
        if (std::string(c.name) == "a folder")
            std::filesystem::create_directory(p);
        else if (std::string(c.name) != "missing")
            write_file(p, c.bytes);
        EXPECT_EQ(check_ipl_rom_image(p), c.problem);
    }
}

// The machines' own IPL ROMs (X68000, XVI, Compact, X68030) pass the check.
TEST(RomImages, TheRealIplRomsPass) {
    const std::filesystem::path dir = std::filesystem::path(MIVODA_TESTDATA) / "x68000";
    if (!std::filesystem::exists(dir / "iplrom.dat")) GTEST_SKIP() << "no ROM images in " << dir;
    for (const char* name : kIplRomFiles) {
        if (!std::filesystem::exists(dir / name)) continue;
        EXPECT_EQ(check_ipl_rom_image(dir / name), RomImageProblem::None) << name;
    }
}

TEST(RomImages, EveryProblemIsSaidInBothLanguages) {
    const RomImageProblem problems[] = {RomImageProblem::Unreadable, RomImageProblem::WrongSize,
                                        RomImageProblem::NotAnIplRom};
    for (RomImageProblem p : problems) {
        const std::string en = rom_image_problem_text(p, Language::English);
        const std::string ja = rom_image_problem_text(p, Language::Japanese);
        EXPECT_FALSE(en.empty());
        EXPECT_FALSE(ja.empty());
        EXPECT_NE(en, ja);
        for (RomImageProblem q : problems) {
            if (q != p) {
                EXPECT_NE(en, rom_image_problem_text(q, Language::English));
            }
        }
    }
}

// The image keeps a name the loader looks for (in any case), anything else becomes
// iplrom.dat; after that the directory counts as holding an IPL ROM.
TEST(RomImages, InstalledUnderANameTheLoaderTakes) {
    struct Case {
        const char* offered;
        const char* installed;
    } cases[] = {
        {"iplrom.dat", "iplrom.dat"},
        {"IPLROM30.DAT", "iplrom30.dat"},
        {"iplromXV.dat", "iplromxv.dat"},
        {"x68000 ipl.bin", "iplrom.dat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offered);
        TempDir from, program;
        const std::vector<uint8_t> image = make_ipl_image(0x2000, 0xFF0010, {0x4E71});
        write_file(from / c.offered, image);
        EXPECT_FALSE(ipl_rom_present(program.path()));
        std::filesystem::path installed;
        ASSERT_TRUE(install_rom_images(from / c.offered, program.path(), &installed).ok());
        EXPECT_EQ(installed, program / c.installed);
        EXPECT_EQ(read_file(program / c.installed), image);
        EXPECT_TRUE(ipl_rom_present(program.path()));
        EXPECT_FALSE(std::filesystem::exists(program / kCgRomFile)) << "no CG ROM came with it";
    }
}

TEST(RomImages, ACgRomBesideTheImageComesAlongUnlessTheFolderHasOne) {
    struct Case {
        const char* name;
        size_t beside;      // bytes of the cgrom.dat beside the image; 0: none
        size_t already;     // bytes of the cgrom.dat already in the program directory; 0: none
        size_t afterwards;  // bytes of the program directory's cgrom.dat after the copy; 0: none
    } cases[] = {
        {"one beside", kCgRomImageSize, 0, kCgRomImageSize},
        {"one of another size beside", 1000, 0, 0},
        {"one there already", kCgRomImageSize, 5, 5},
        {"none anywhere", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir from, program;
        write_file(from / "iplrom.dat", make_ipl_image(0x2000, 0xFF0010));
        if (c.beside) write_file(from / kCgRomFile, std::vector<uint8_t>(c.beside, 0x42));
        if (c.already) write_file(program / kCgRomFile, std::vector<uint8_t>(c.already, 0x17));
        ASSERT_TRUE(install_rom_images(from / "iplrom.dat", program.path()).ok());
        if (c.afterwards == 0) {
            EXPECT_FALSE(std::filesystem::exists(program / kCgRomFile));
        } else {
            EXPECT_EQ(read_file(program / kCgRomFile).size(), c.afterwards);
        }
    }
}

TEST(RomImages, AFolderThatCannotTakeTheImageSaysWhy) {
    TempDir from, program;
    write_file(from / "iplrom.dat", make_ipl_image(0x2000, 0xFF0010));
    // Where the image would go, a folder of that name: it is not replaced.
    std::filesystem::create_directory(program / "iplrom.dat");
    const FileStatus status = install_rom_images(from / "iplrom.dat", program.path());
    EXPECT_FALSE(status.ok());
    EXPECT_FALSE(status.reason().empty());
    EXPECT_TRUE(std::filesystem::is_directory(program / "iplrom.dat"));
    // A file that vanished before the copy.
    EXPECT_FALSE(install_rom_images(from / "gone.dat", program.path()).ok());
}

}  // namespace
}  // namespace mivoda
