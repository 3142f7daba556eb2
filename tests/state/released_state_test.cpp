// State files saved by earlier releases (tests/state/data) load and run on in this
// one: the busy test program, saved after 600 frames with a blank floppy in drive 0
// and the clock fixed at "2026-12-25 12:00:00". States people keep must not be
// orphaned by a later change of any component's fields.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "core/bus.h"
#include "machine/save_state.h"
#include "devices/floppy_image.h"
#include "support/human68k.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

using test::read_file;
using test::run_headless;
using test::shell_quote;
using test::TempDir;

// One kept state file and where its release saved it from.
struct ReleasedState {
    const char* file;       // in tests/state/data
    uint32_t version;       // the format version it was saved in
    const char* image_dir;  // the folder of the floppy image the state names
    // Whether the image goes back only after a question: a state too old to
    // record the image's contents cannot tell that it is unchanged.
    bool asks_for_image;
};

const ReleasedState kReleasedStates[] = {
    {"busy-v1.mvs", 1, "/tmp/mivoda-state-v1", true},
    {"busy-v2.mvs", 2, "/tmp/mivoda-state-v2", false},
};

// The state names its image, so the test puts the same blank disk back there (the
// same bytes whoever writes it, so runs side by side agree; written beside it and
// renamed into place).
void recreate_saved_image(const std::filesystem::path& image_dir) {
    std::error_code ec;
    std::filesystem::create_directories(image_dir, ec);
    const std::filesystem::path temp = image_dir / ("disk.xdf." + std::to_string(::getpid()));
    test::write_file(temp, std::vector<uint8_t>(kRawImageSize, 0xE5));
    std::filesystem::rename(temp, image_dir / "disk.xdf", ec);
    ASSERT_FALSE(ec) << ec.message();
}

std::string arg(const std::filesystem::path& path) { return shell_quote(path.string()); }

std::filesystem::path released_file(const ReleasedState& r) {
    return std::filesystem::path(MIVODA_TEST_SOURCES) / "state/data" / r.file;
}

// Loads the state into a machine running the busy program, runs 300 frames and
// checks that the program goes on from where it was saved.
void load_and_run_on(const ReleasedState& r) {
    // The file is of the version the table says.
    StateFileHeader header;
    std::vector<uint8_t> state;
    ASSERT_EQ(decode_state_file(read_file(released_file(r)), header, state), StateRefusal::None);
    EXPECT_EQ(header.format_version, r.version);

    recreate_saved_image(r.image_dir);
    TempDir dir;
    std::filesystem::copy_file(test::test_program("ipl_busy"), dir / "iplrom.dat");
    test::write_file(dir / "cgrom.dat", std::vector<uint8_t>(Bus::kCgRomSize, 0));
    test::write_text(dir / "tobrane.ini", "[Tobrane]\r\nFrameRate=1\r\n");

    std::string out, err;
    // --answer yes: the test program may have changed since, which only changes the
    // IPL ROM's CRC; the state must load all the same.
    ASSERT_EQ(run_headless("--dir " + arg(dir.path()) + " --answer yes --load-state " + arg(released_file(r)) +
                               " --frames 300 --dump-ram 0x1000:64:" + arg(dir / "after.ram"),
                           &out, &err),
              0)
        << err;
    // The image it names went back in without an error, asked about only when
    // the state cannot say what it held.
    EXPECT_EQ(err.find("エラー"), std::string::npos) << err;
    const std::string changed = kMsgStateImageChanged.english;
    const std::string question = changed.substr(0, changed.find('\n'));
    EXPECT_EQ((out + err).find(question) != std::string::npos, r.asks_for_image) << out << err;

    // Saved at frame 600 with 600 frames counted, 74 Mercury restarts: the program
    // goes on counting from there without an unexpected exception.
    const std::vector<uint8_t> ram = read_file(dir / "after.ram");
    ASSERT_EQ(ram.size(), 64u);
    EXPECT_EQ(test::be32(ram, 0x00), 0x42555359u);  // 'BUSY'
    EXPECT_EQ(test::be32(ram, 0x04), 900u);         // frames
    EXPECT_GT(test::be32(ram, 0x08), 0x45Au);       // Timer C interrupts
    EXPECT_GT(test::be32(ram, 0x1C), 0x4Au);        // Mercury restarts
    EXPECT_EQ(test::be32(ram, 0x20), 0u);           // unexpected exceptions
}

TEST(ReleasedState, EachReleasedStateLoadsAndRunsOn) {
    for (const ReleasedState& r : kReleasedStates) {
        SCOPED_TRACE(r.file);
        load_and_run_on(r);
    }
}

}  // namespace
}  // namespace mivoda
