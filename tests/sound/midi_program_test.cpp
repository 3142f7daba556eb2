// The MIDI board on the whole machine, seen through the headless runner's MIDI log:
// a 68000 driver in the IPL ROM sends a note, a program change and a system
// exclusive message and takes the board's interrupts; a second run applies a tone
// map, a third has no board. Then Human68k itself, with and without the board, and
// a program of ours playing a note under it.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "support/dump_fields.h"
#include "support/human68k.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

using test::be32;
using test::read_file;
using test::write_file;

// One line of the runner's log. The bytes stay as text so that a whole message compares with a
// literal such as "90 3C 64".
struct LogLine {
    long frame = -1;
    std::string bytes;  // "90 3C 64"
};

// "FRAME B1 B2 ..." per line.
std::vector<LogLine> read_log(const std::filesystem::path& path) {
    std::vector<LogLine> lines;
    std::istringstream in(test::read_text(path));
    std::string text;
    while (std::getline(in, text)) {
        LogLine l;
        // Only the first space splits the line, so "3 90 3C 64" gives frame 3 and "90 3C 64". With
        // no space, find returns npos, the whole line becomes the number and the bytes stay empty.
        const size_t space = text.find(' ');
        l.frame = std::stol(text.substr(0, space));
        l.bytes = space == std::string::npos ? "" : text.substr(space + 1);
        lines.push_back(l);
    }
    return lines;
}

// Drops the frame numbers, so one comparison covers the content, count and order of the messages.
std::vector<std::string> messages_of(const std::vector<LogLine>& log) {
    std::vector<std::string> m;
    for (const LogLine& l : log) m.push_back(l.bytes);
    return m;
}

constexpr long kFrames = 30;

class MidiProgram : public ::testing::Test {
protected:
    // Runs the driver with these settings; the RAM results and the log come back.
    void run(const std::string& settings) {
        // The ROM, the settings and any map file must be in the directory before the runner
        // starts, because it is a separate process that gets only the path.
        write_file(dir / "iplrom.dat", read_file(test::test_program("ipl_midi")));
        write_file(dir / "cgrom.dat", {});
        test::write_text(dir / "tobrane.ini", "[Tobrane]\n" + settings);
        // The dump covers 0x20 bytes from guest address 0x1000, so offset 0x08 in ram is guest
        // address 0x1008.
        const auto dump = dir / "r.bin", log = dir / "midi.log";
        std::string err;
        const int status = test::run_command(std::string(MIVODA_HEADLESS) + " --dir " + dir.path().string() +
                                                 " --frames " + std::to_string(kFrames) + " --midi-log " +
                                                 log.string() + " --dump-ram 0x1000:0x20:" + dump.string(),
                                             nullptr, &err);
        ASSERT_EQ(status, 0) << err;
        ram = read_file(dump);
        ASSERT_EQ(ram.size(), 0x20u);
        // The driver's marker is checked before the other results, which mean nothing if the
        // driver did not run.
        ASSERT_EQ(be32(ram, 0x00), 0x4D494449u) << "the program did not run";
        midi_log = read_log(log);
    }

    // gtest builds a new fixture for each test, so the directory starts fresh, and a file a test
    // writes before run() is there for the runner.
    test::TempDir dir;
    std::vector<uint8_t> ram;
    std::vector<LogLine> midi_log;
};

// Written as the log prints them, upper-case hex with single spaces, because they are compared as
// text.
const char* const kGmReset = "F0 7E 7F 09 01 F7";
const char* const kGsReset = "F0 41 10 42 12 40 00 7F 00 41 F7";

TEST_F(MidiProgram, DriverSendsMessagesAndTakesTheBoardsInterrupts) {
    run("");
    // Each entry holds a label, an offset into the dump and the value expected there.
    const test::LongField fields[] = {
        {"stage reached", 0x04, 5},
        {"general-timer interrupts", 0x08, 10},
        {"transmit-ready interrupts: one per byte leaving a buffer with room", 0x0C, 256},
        {"unexpected exceptions", 0x10, 0},
        {"vector register in the timer interrupt", 0x14, 0x8E},
        {"no bus error", 0x18, 0},
        {"transmitter status with the buffer full", 0x1C, 0x01},
    };
    test::expect_fields(ram, fields);

    // With no tone map the program change stays C0 00. The GS reset in the middle comes from the
    // driver itself; the final GM reset comes from the emulator.
    EXPECT_EQ(messages_of(midi_log),
              (std::vector<std::string>{"90 3C 64", "90 3E 64", "C0 00", kGsReset, "80 3C 00", kGmReset}))
        << "the driver's messages, then the GM module reset at exit";
    ASSERT_FALSE(midi_log.empty());
    // Stops one short of the end, because the last entry is the exit reset and has its own frame
    // check below.
    for (size_t i = 0; i + 1 < midi_log.size(); ++i) {
        EXPECT_GE(midi_log[i].frame, 0);
        EXPECT_LT(midi_log[i].frame, 3) << "sent within the first frames, after ten 1 ms timer periods";
        if (i > 0) {
            EXPECT_GE(midi_log[i].frame, midi_log[i - 1].frame);
        }
    }
    EXPECT_EQ(midi_log.back().frame, kFrames) << "the module reset comes after the last frame";
}

TEST_F(MidiProgram, ToneMapTranslatesTheProgramChange) {
    // Programs in the map count from 1 and on the wire from 0: program 1 is sent as 00, and its
    // replacement 17 as 10 hex. The CRLF ends and lower-case "gs" must parse too.
    test::write_text(dir / "map.def", "@1 gs\r\n2 1 17\r\n@10 RHYTHM\r\n");
    run("MIDI_Type=2\nToneMapping=1\nToneMapFile=" + (dir / "map.def").string() + "\n");
    EXPECT_EQ(be32(ram, 0x04), 5u);
    EXPECT_EQ(messages_of(midi_log),
              (std::vector<std::string>{"90 3C 64", "90 3E 64", "C0 10", kGsReset, "80 3C 00", kGsReset}))
        << "program 1 sent as 17; the GS module reset at exit";
}

TEST_F(MidiProgram, WithoutTheBoardTheGuestGetsABusError) {
    run("MIDI_SW=0\n");
    // The flag at 0x18 is 0 and the stage at 0x04 reaches 5 when the board is fitted, so these two
    // values show where the driver gave up.
    EXPECT_EQ(be32(ram, 0x18), 1u) << "bus error";
    EXPECT_EQ(be32(ram, 0x04), 1u) << "stopped at the first access";
    EXPECT_TRUE(midi_log.empty()) << "no board, no module reset";
}

using MidiHuman68k = test::Human68kTest;

TEST_F(MidiHuman68k, BootsWithAndWithoutTheBoardAndPlaysANote) {
    for (bool board : {true, false}) {
        SCOPED_TRACE(board ? "board fitted" : "no board");
        // A new directory for each pass keeps the log and floppy image of the first boot away from
        // the second.
        test::TempDir dir;
        test::install_ipl_rom(dir.path());
        test::write_text(dir / "tobrane.ini", std::string("[Tobrane]\nMIDI_SW=") + (board ? "1" : "0") + "\n");
        const auto image = dir / "boot.xdf";
        // The floppy builder takes "\\n" (backslash, n) between AUTOEXEC.BAT lines.
        const std::string autoexec = board ? "VER > RESULT.TXT\\nX_MIDI >> RESULT.TXT" : "VER > RESULT.TXT";
        std::string error;
        ASSERT_TRUE(test::make_boot_floppy(image, {{test::x_program("x_midi")}, autoexec, ""}, &error)) << error;
        const auto log = dir / "midi.log";
        ASSERT_EQ(test::run_headless("--dir " + test::shell_quote(dir.path().string()) + " --fdd0 " +
                                         test::shell_quote(image.string()) + " --frames 1500 --midi-log " +
                                         test::shell_quote(log.string()),
                                     nullptr, &error),
                  0)
            << error;
        // The guest's output is read back from the floppy image, so the run must have ended first.
        const auto result = test::read_floppy_file(image, "RESULT.TXT");
        ASSERT_TRUE(result.has_value()) << "AUTOEXEC.BAT did not run";
        EXPECT_NE(result->find("Human68k version 3.02"), std::string::npos) << *result;
        const std::vector<std::string> sent = messages_of(read_log(log));
        if (board) {
            EXPECT_NE(result->find("x_midi done"), std::string::npos) << *result;
            // The note ends with 91 45 00, a note on with velocity 0, which MIDI treats as note
            // off. The last entry is the module reset at exit.
            EXPECT_EQ(sent, (std::vector<std::string>{"C1 18", "91 45 64", "91 45 00", kGmReset}));
        } else {
            EXPECT_TRUE(sent.empty());
        }
    }
}

}  // namespace
}  // namespace mivoda
