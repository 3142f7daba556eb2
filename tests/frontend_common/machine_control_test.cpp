// The front ends' commands on the machine: each does to the machine what the menu
// command, the window event or the runner's option did when they reached into the
// devices themselves, and the machine's reports wait for the end of the frame.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "machine/machine_control.h"
#include "devices/floppy_image.h"
#include "devices/keyboard.h"
#include "support/machine_fixture.h"
#include "support/report_program.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

// Sends commands through a MachineControl and looks for their effect in the machine's own devices
// or in rec, which records the messages, the sound state and the pictures presented. The machine
// m, rec, dir and rebuild() come from the base fixture; control is a member built from *m, so the
// base constructor must already have made the machine. Tests that run guest code call start_with()
// before anything else. Reports raised during a frame stay queued in the control and reach rec
// only through show_reports().
class MachineControlTest : public test::MachineTest {
protected:
    // A started machine running `code` from its IPL ROM.
    void start_with(const std::vector<uint16_t>& code) {
        // Both ROM files are written before start(), so that the machine finds them in dir when it
        // starts.
        test::write_file(dir / "iplrom.dat",
                         test::make_ipl_image(test::kReportProgramSsp, test::kReportProgramPc, code));
        test::write_file(dir / "cgrom.dat", std::vector<uint8_t>(Bus::kCgRomSize, 0));
        // A failed ASSERT returns from this helper only; the calling test carries on with a
        // machine that did not start.
        ASSERT_TRUE(m->start());
    }
    // Puts a long together from four byte reads, highest byte first: the bytes 12 34 56 78 (hex)
    // make v 0x12, 0x1234, 0x123456 and then 0x12345678.
    uint32_t guest_long(uint32_t address) {
        uint32_t v = 0;
        for (uint32_t i = 0; i < 4; ++i) v = v << 8 | m->bus.access_read(address + i);
        return v;
    }

    MachineControl control{*m};
};

TEST_F(MachineControlTest, ADeviceReportWaitsForTheEndOfTheFrameAndIsShownOnce) {
    start_with(test::report_program());
    // Drops whatever the start itself may have reported, so the checks below see this frame's
    // messages only.
    rec.messages.clear();
    control.run_frame();
    // The frame ran to its end without a box; the three equal reports wait as one.
    EXPECT_TRUE(rec.messages.empty());
    EXPECT_EQ(guest_long(test::kReportMarker), test::kReportMarkerValue);
    EXPECT_EQ(control.reports_waiting(), 1u);
    control.show_reports();
    EXPECT_EQ(rec.messages, std::vector<std::string>{test::kReportedText});
    EXPECT_EQ(control.reports_waiting(), 0u);
    // Shown once: neither another call nor the next frame shows it again.
    control.show_reports();
    control.run_frame();
    control.show_reports();
    EXPECT_EQ(rec.messages.size(), 1u);
}

TEST_F(MachineControlTest, CommandsDoWhatTheMenuDid) {
    // act works through the control and check looks at the machine behind it, so a control that
    // merely remembered a setting without passing it on would fail.
    struct Case {
        const char* what;
        std::function<void(MachineControl&)> act;
        std::function<void(Machine&)> check;
    };
    const Case cases[] = {
        {"NMI raises level 7", [](MachineControl& c) { c.nmi(); }, [](Machine& mm) { EXPECT_TRUE(mm.irq.pending(7)); }},
        {"the reset clears a waiting NMI",
         [](MachineControl& c) {
             // The NMI is raised first because a reset with nothing pending would pass whether or
             // not it clears anything.
             c.nmi();
             c.reset();
         },
         [](Machine& mm) { EXPECT_FALSE(mm.irq.pending(7)); }},
        {"No-Wait on: a frame is always due",
         [](MachineControl& c) {
             c.set_no_wait(true);
             EXPECT_TRUE(c.no_wait());
             EXPECT_EQ(c.ms_until_frame_due(0), 0u);
             EXPECT_TRUE(c.frame_due(0));
         },
         [](Machine& mm) { EXPECT_TRUE(mm.scheduler.no_wait); }},
        {"No-Wait off: the next frame waits for its period",
         [](MachineControl& c) {
             // Switched on first, so that switching it off is a real change and not just the
             // starting state.
             c.set_no_wait(true);
             c.set_no_wait(false);
             // The pacing restarts at 1000 and is asked about the same instant, so no part of the
             // frame's period has passed and the wait must be above zero.
             c.restart_pacing(1000);
             EXPECT_GT(c.ms_until_frame_due(1000), 0u);
         },
         [](Machine& mm) { EXPECT_FALSE(mm.scheduler.no_wait); }},
        {"a key down and up reach the keyboard",
         [](MachineControl& c) {
             c.key_down('A', false);
             c.key_up('A', false);
         },
         [](Machine& mm) { EXPECT_EQ(mm.keyboard.queue().size(), 2u); }},
        {"Mouse Mode captures the mouse", [](MachineControl& c) { c.set_mouse_capture(true); },
         [](Machine& mm) { EXPECT_TRUE(mm.scc.mouse_captured()); }},
        {"and lets it go",
         [](MachineControl& c) {
             c.set_mouse_capture(true);
             c.set_mouse_capture(false);
         },
         [](Machine& mm) { EXPECT_FALSE(mm.scc.mouse_captured()); }},
        {"the settings' volumes reach the generators",
         [](MachineControl& c) {
             // Writing the fields comes first; apply_settings() is the step that carries them to
             // the generators.
             c.settings().OPM_Volume = 3;
             c.settings().PCM_Volume = 0;
             c.settings().MCR_Volume = 5;
             c.apply_settings();
         },
         [](Machine& mm) {
             // Setting the same volumes again changes nothing; other ones would.
             const double opm = mm.opm.volume_divisor(), pcm = mm.adpcm.volume_multiplier(),
                          mcr = mm.mercury.volume_divisor();
             mm.opm.set_volume(3);
             mm.adpcm.set_volume(0);
             mm.mercury.set_volume(5);
             EXPECT_EQ(mm.opm.volume_divisor(), opm);
             EXPECT_EQ(mm.adpcm.volume_multiplier(), pcm);
             EXPECT_EQ(mm.mercury.volume_divisor(), mcr);
             // 16 differs from all three volumes set above, so each value must move. Without this
             // half, a set_volume() that did nothing would pass the equal checks.
             mm.opm.set_volume(16);
             mm.adpcm.set_volume(16);
             mm.mercury.set_volume(16);
             EXPECT_NE(mm.opm.volume_divisor(), opm);
             EXPECT_NE(mm.adpcm.volume_multiplier(), pcm);
             EXPECT_NE(mm.mercury.volume_divisor(), mcr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rebuild();
        // The fixture's control was built from *m before the rebuild, so each case builds its own
        // from the machine as it is now.
        MachineControl ctl(*m);
        c.act(ctl);
        c.check(*m);
    }
}

// The host joysticks as the window's activation reaches them.
struct JoystickSpy final : HostJoysticks {
    // Keeps each call in order, so a test can compare the whole sequence and not just the last
    // state.
    std::vector<bool> activations;
    bool joystick_open() override { return false; }
    void joystick_close() override {}
    void joystick_activate(bool on) override { activations.push_back(on); }
    void joystick_update() override {}
    JoystickState joystick_state(int) override { return {}; }
    std::string joystick_name(int) override { return {}; }
    std::string joystick_button_name(int, int) override { return {}; }
};

TEST_F(MachineControlTest, ActivationReachesTheHostJoysticks) {
    JoystickSpy spy;
    // The interfaces are given by position: the spy takes the joysticks' place and rec fills the
    // others. Spy and host are declared before the machine, so they are destroyed after it.
    Host with_spy{rec, rec, rec, rec, rec, rec, rec, spy, rec, rec};
    Machine machine(with_spy, dir.path());
    MachineControl c(machine);
    c.activate_joysticks(false);
    c.activate_joysticks(true);
    // The extra parentheses keep the macro from splitting its argument at the comma inside the
    // braces.
    EXPECT_EQ(spy.activations, (std::vector<bool>{false, true}));
}

TEST_F(MachineControlTest, SoundPausesNestWithTheMachinesOwn) {
    m->open_sound();
    ASSERT_TRUE(control.sound_ok());
    ASSERT_TRUE(rec.audio_playing);
    // Pauses are counted: two pauses need two resumes, so after the first resume one still holds
    // and the sound stays off.
    control.pause_sound();
    EXPECT_FALSE(rec.audio_playing);
    control.pause_sound();
    control.resume_sound();
    EXPECT_FALSE(rec.audio_playing) << "one pause still holds";
    control.resume_sound();
    EXPECT_TRUE(rec.audio_playing);
    // An extra resume does not start what a later pause stops.
    control.resume_sound();
    // If the extra resume counted, the depth would be -1 and this pause would only bring it back
    // to 0, leaving the sound playing.
    control.pause_sound();
    EXPECT_FALSE(rec.audio_playing);
}

TEST_F(MachineControlTest, DriveViewFollowsInsertionAndEjection) {
    const std::string image = (dir / "disk.xdf").string();
    ASSERT_TRUE(create_blank_image(image.c_str()));
    // Taken before the insertion, so the later comparison shows that the drive's change moved the
    // generation on.
    const uint32_t generation = control.drive_status_generation();

    ASSERT_TRUE(control.insert_disk(1, image, false, ImageType::Raw));
    FloppyDriveView v = control.drive(1);
    EXPECT_EQ(v.pending_path, image);
    EXPECT_TRUE(v.image_path.empty());
    EXPECT_TRUE(v.can_eject()) << "a disk on its way in can be taken out";
    // An inserted disk stays pending until the countdown has run kInsertionFrames times; only then
    // does its path move from pending_path to image_path. The countdown is called directly, so no
    // frame has to run.
    for (int f = 0; f < FloppyDrives::kInsertionFrames; ++f) m->floppy_drives.disk_change_countdown();
    v = control.drive(1);
    EXPECT_EQ(v.image_path, image);
    EXPECT_EQ(v.name, "disk.xdf");
    EXPECT_EQ(v.access_lamp, 1);
    EXPECT_TRUE(v.menu_enabled);
    EXPECT_NE(control.drive_status_generation(), generation);
    EXPECT_TRUE(control.drive(0).image_path.empty()) << "the other drive stays empty";

    control.eject_disk(1);
    v = control.drive(1);
    EXPECT_TRUE(v.image_path.empty());
    EXPECT_TRUE(v.name.empty());
    EXPECT_EQ(v.access_lamp, 0);
    EXPECT_FALSE(v.can_eject());

    // Drives the menus do not have: nothing, and nothing changes.
    for (int d : {-1, 2, 3}) {
        // Numbers below and above the menus' two drives are tried, and drive() itself must answer
        // them with an empty view.
        EXPECT_FALSE(control.insert_disk(d, image, false, ImageType::Raw)) << d;
        control.eject_disk(d);
        EXPECT_TRUE(control.drive(d).image_path.empty()) << d;
    }
}

TEST_F(MachineControlTest, AFailedHardDiskCreationIsReportedForTheCaller) {
    // The directories "no" and "such" are not created under dir, so the chosen file cannot be
    // created either.
    rec.chosen_file = (dir / "no" / "such" / "disk.hdf").string();
    EXPECT_FALSE(control.choose_hard_disk(0));
    EXPECT_TRUE(rec.messages.empty()) << "the chooser's caller shows it";
    ASSERT_EQ(control.reports_waiting(), 1u);
    control.show_reports();
    EXPECT_EQ(rec.messages, std::vector<std::string>{Sasi::kMsgCreateFailed.english});
}

TEST_F(MachineControlTest, ThePictureIsPresentedAgainOnRequest) {
    start_with({0x60FE});
    // Counted from after the start, so pictures presented before this point do not matter; each
    // request must then add exactly one.
    const int before = rec.presented;
    control.present_again();
    EXPECT_EQ(rec.presented, before + 1);
    control.redraw();
    EXPECT_EQ(rec.presented, before + 2);
    const ContentSize size = control.content_size();
    EXPECT_GT(size.width, 0);
    EXPECT_LE(size.width, MachineControl::kMaxContentWidth);
    EXPECT_GT(size.height, 0);
    EXPECT_LE(size.height, MachineControl::kMaxContentHeight);
}

}  // namespace
}  // namespace mivoda
