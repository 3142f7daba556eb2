// Skipping a waiting loop's repeats changes nothing the machine does: programs run
// with and without it leave the same saved state (every register, memory, device
// and the cycle count) frame after frame, and a waiting one is skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "machine/machine_control.h"
#include "machine/save_state.h"
#include "support/human68k.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

class LoopSkipTest : public ::testing::Test {
protected:
    LoopSkipTest() : host{rec, rec, rec, rec, rec, rec, rec, rec, rec, rec} {}

    std::unique_ptr<Machine> started(bool skip) {
        auto machine = std::make_unique<Machine>(host, dir.path());
        machine->load_configuration();
        EXPECT_TRUE(machine->start());
        machine->loop_skip.set_enabled(skip);
        return machine;
    }

    test::RecordingHost rec;
    Host host;
    test::TempDir dir;
};

struct ProgramCase {
    const char* program;
    bool waits;  // its main loop waits, and is skipped
};

TEST_F(LoopSkipTest, ProgramsRunAlikeWithAndWithoutIt) {
    constexpr int kFrames = 48, kCompareEvery = 6;
    const ProgramCase cases[] = {
        {"ipl_idle_wait", true},  // polls a frame count, traps, divides, MOVEM in its loop
        {"ipl_timing", false},    // counts its loops: no pass repeats
        {"ipl_busy", false},      // DMA, sound, sprites, timers, the keyboard
    };
    for (const ProgramCase& c : cases) {
        SCOPED_TRACE(c.program);
        test::write_file(dir / "iplrom.dat", test::read_file(test::test_program(c.program)));
        std::unique_ptr<Machine> plain = started(false), skipping = started(true);
        for (int f = 1; f <= kFrames; ++f) {
            plain->run_frame();
            skipping->run_frame();
            if (f % kCompareEvery != 0) continue;
            SCOPED_TRACE(f);
            EXPECT_EQ(skipping->clock.cycles_run(), plain->clock.cycles_run());
            EXPECT_TRUE(capture_state(*skipping) == capture_state(*plain)) << "the states part";
        }
        EXPECT_EQ(plain->loop_skip.skipped_instructions(), 0u);
        if (c.waits) {
            // Most of its time is the wait: more instructions skipped than a frame has lines.
            EXPECT_GT(skipping->loop_skip.skipped_instructions(), uint64_t(kFrames) * plain->crtc.v_total);
        }
        // The program's own view: frames counted, work done, nothing unexpected.
        const uint8_t* ram = skipping->bus.main_ram();
        const uint8_t* ram0 = plain->bus.main_ram();
        EXPECT_TRUE(std::equal(ram, ram + 0x1020, ram0));
    }
}

// Skipping on, then off, then on again between frames: the runs stay alike.
TEST_F(LoopSkipTest, SwitchedBetweenFramesTheRunGoesOnAlike) {
    test::write_file(dir / "iplrom.dat", test::read_file(test::test_program("ipl_idle_wait")));
    std::unique_ptr<Machine> plain = started(false), skipping = started(true);
    for (int f = 0; f < 40; ++f) {
        if (f == 12 || f == 30) skipping->loop_skip.set_enabled(true);
        if (f == 20) skipping->loop_skip.set_enabled(false);
        plain->run_frame();
        skipping->run_frame();
    }
    EXPECT_GT(skipping->loop_skip.skipped_instructions(), 0u);
    EXPECT_TRUE(capture_state(*skipping) == capture_state(*plain));
}

// Human68k booted from its floppy to the prompt, waiting for a key: the same
// machine at the end, its picture too, with most of the wait skipped.
class LoopSkipHuman68kTest : public test::Human68kTest {};

TEST_F(LoopSkipHuman68kTest, BootingToThePromptEndsAlike) {
    test::RecordingHost rec;
    Host host{rec, rec, rec, rec, rec, rec, rec, rec, rec, rec};
    // Each run in a program directory of its own, as a first start finds it.
    auto boot = [&](bool skip, uint64_t* skipped) {
        test::TempDir dir;
        test::install_ipl_rom(dir.path());
        const std::filesystem::path floppy = dir / "human302.xdf";
        std::filesystem::copy_file(test::x68000_testdata() / "human302.xdf", floppy);
        auto machine = std::make_unique<Machine>(host, dir.path());
        MachineControl m(*machine);
        m.load_configuration();
        EXPECT_TRUE(m.start());
        m.start_clock_at(*MachineControl::parse_clock_time("2021-03-04 05:06:07"));
        EXPECT_TRUE(m.insert_disk(0, floppy.string(), true, ImageType::Raw));
        m.set_loop_skip(skip);
        for (int f = 0; f < 1100; ++f) {
            if (f == 1099) m.draw_next_frame();
            m.run_frame();
        }
        *skipped = m.skipped_instructions();
        std::vector<uint8_t> state = capture_state(*machine);
        const auto& pixels = machine->compositor.back_buffer;
        state.insert(state.end(), reinterpret_cast<const uint8_t*>(pixels.data()),
                     reinterpret_cast<const uint8_t*>(pixels.data() + pixels.size()));
        m.shutdown();
        return state;
    };
    uint64_t none = 0, skipped = 0;
    const std::vector<uint8_t> plain = boot(false, &none);
    const std::vector<uint8_t> with_skip = boot(true, &skipped);
    EXPECT_EQ(none, 0u);
    EXPECT_GT(skipped, 1000000u) << "the prompt's wait is millions of instructions";
    EXPECT_EQ(with_skip.size(), plain.size());
    size_t first = 0;
    while (first < plain.size() && first < with_skip.size() && plain[first] == with_skip[first]) ++first;
    EXPECT_EQ(first, plain.size()) << "the machines part at byte " << first;
}

}  // namespace
}  // namespace mivoda
