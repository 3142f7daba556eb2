// The headless runner's screenshot is the picture of the last frame run, whatever
// the frame skip: a program whose colour changes every frame (ipl_frame_colour)
// must leave the same picture as a run that draws every frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/bus.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

class HeadlessScreenshot : public ::testing::Test {
protected:
    void SetUp() override {
        test::write_file(dir / "iplrom.dat", test::read_file(test::test_program("ipl_frame_colour")));
        test::write_file(dir / "cgrom.dat", std::vector<uint8_t>(Bus::kCgRomSize, 0));
    }
    // The PNG a run of `frames` frames leaves, FrameRate as given (0: the default,
    // the automatic skip); `extra` adds options.
    std::vector<uint8_t> shot(int frame_rate, int frames, const std::string& extra = "") {
        test::write_text(dir / "tobrane.ini",
                         frame_rate ? "[Tobrane]\nFrameRate=" + std::to_string(frame_rate) + "\n" : "[Tobrane]\n");
        const std::filesystem::path png = dir / "shot.png";
        std::filesystem::remove(png);
        std::string err;
        EXPECT_EQ(test::run_command(std::string(MIVODA_HEADLESS) + " --dir " + dir.path().string() + " --frames " +
                                        std::to_string(frames) + " --screenshot " + png.string() +
                                        " --dump-ram 0x1000:4:" + (dir / "done.bin").string() + extra,
                                    nullptr, &err),
                  0)
            << err;
        EXPECT_EQ(test::read_file(dir / "done.bin"), (std::vector<uint8_t>{'D', 'O', 'N', 'E'}))
            << "the program did not set its screen up";
        return test::read_file(png);
    }
    test::TempDir dir;
};

TEST_F(HeadlessScreenshot, IsTheLastFramesPictureWhateverTheFrameSkip) {
    // Four runs in a row end at every place of a skip cycle of up to four frames.
    for (int frames = 40; frames < 44; ++frames) {
        SCOPED_TRACE(::testing::Message() << frames << " frames");
        const std::vector<uint8_t> every_frame = shot(1, frames);
        ASSERT_FALSE(every_frame.empty());
        // The picture changes every frame, so an older one would differ.
        EXPECT_NE(every_frame, shot(1, frames + 1));
        for (const int frame_rate : {0, 2, 3, 8}) {
            SCOPED_TRACE(::testing::Message() << "FrameRate " << frame_rate);
            EXPECT_EQ(shot(frame_rate, frames), every_frame);
        }
    }
}

// A loaded state's run shows its last frame too, whatever the skip's count the
// state brought. (Its first twenty frames show the start-up picture, as any run's.)
TEST_F(HeadlessScreenshot, AfterALoadedStateIsTheLastFramesPicture) {
    const std::string state = (dir / "at40.mvs").string();
    shot(1, 41, " --save-state " + state + " --save-state-at 40");
    for (int frames = 21; frames < 25; ++frames) {
        SCOPED_TRACE(::testing::Message() << frames << " frames after the load");
        const std::vector<uint8_t> every_frame = shot(1, 40 + frames);
        EXPECT_EQ(shot(0, frames, " --load-state " + state), every_frame);
        EXPECT_EQ(shot(8, frames, " --load-state " + state), every_frame);
    }
}

}  // namespace
}  // namespace mivoda
