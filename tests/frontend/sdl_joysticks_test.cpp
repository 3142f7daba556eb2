// Host joysticks over SDL, driven with SDL's virtual joysticks: devices plugged in
// and pulled out while running, more axes and buttons than the machine has, game
// controllers by their mapping, and the joystick port the guest reads.
#include <gtest/gtest.h>

#include <SDL.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <memory>
#include <vector>

#include "machine/machine.h"
#include "frontend/qt/main_window.h"
#include "frontend/sdl/sdl_joysticks.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

// A virtual device; detached when the object goes.
class VirtualStick {
public:
    VirtualStick(int axes, int buttons, int hats) {
        index_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_FLIGHT_STICK, axes, buttons, hats);
        open();
    }
    explicit VirtualStick(const char* controller_name) {
        SDL_VirtualJoystickDesc d{};
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        d.naxes = SDL_CONTROLLER_AXIS_MAX;
        d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        d.name = controller_name;
        index_ = SDL_JoystickAttachVirtualEx(&d);
        open();
    }
    ~VirtualStick() { unplug(); }
    bool ok() const { return joystick_ != nullptr; }
    void axis(int a, int16_t v) { SDL_JoystickSetVirtualAxis(joystick_, a, v); }
    void button(int b, bool down) { SDL_JoystickSetVirtualButton(joystick_, b, down ? 1 : 0); }
    void hat(Uint8 v) { SDL_JoystickSetVirtualHat(joystick_, 0, v); }
    void unplug() {
        if (!joystick_) return;
        const int32_t instance = SDL_JoystickInstanceID(joystick_);
        SDL_JoystickClose(joystick_);
        joystick_ = nullptr;
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == instance) SDL_JoystickDetachVirtual(i);
    }

private:
    void open() {
        // Our own handle, to set its values (SDL counts the opens).
        if (index_ >= 0) joystick_ = SDL_JoystickOpen(index_);
    }
    int index_ = -1;
    SDL_Joystick* joystick_ = nullptr;
};

class SdlJoysticksTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sticks.open()) << SDL_GetError(); }
    SdlJoysticks sticks;
};

TEST_F(SdlJoysticksTest, APlainJoystickPluggedInAndPulledOut) {
    sticks.update();
    EXPECT_EQ(sticks.state(0).status, JoystickStatus::Absent);
    {
        VirtualStick stick(6, 40, 1);  // more axes and buttons than the machine has
        ASSERT_TRUE(stick.ok()) << SDL_GetError();
        sticks.update();
        JoystickState s = sticks.state(0);
        ASSERT_EQ(s.status, JoystickStatus::Ok);
        EXPECT_EQ(s.button_count, kMaxJoystickButtons);
        EXPECT_FALSE(sticks.name(0).empty());
        EXPECT_EQ(sticks.button_name(0, 0), "Button 1");
        EXPECT_EQ(sticks.button_name(0, 32), "");

        stick.axis(0, -32768);
        stick.axis(1, 32767);
        stick.axis(5, 32767);  // axes beyond the second are not ours
        stick.button(0, true);
        stick.button(31, true);
        stick.button(39, true);  // beyond 32: ignored
        sticks.update();
        s = sticks.state(0);
        EXPECT_EQ(s.x, -1000);
        EXPECT_EQ(s.y, 1000);
        EXPECT_EQ(s.buttons, 0x80000001u);

        stick.axis(0, 0);
        stick.axis(1, 0);
        stick.hat(SDL_HAT_RIGHTUP);  // the hat counts as the stick
        sticks.update();
        s = sticks.state(0);
        EXPECT_EQ(s.x, 1000);
        EXPECT_EQ(s.y, -1000);

        sticks.activate(false);
        sticks.update();
        EXPECT_EQ(sticks.state(0).status, JoystickStatus::ReadFailed) << "inactive: nothing pressed";
        sticks.activate(true);
    }
    sticks.update();
    EXPECT_EQ(sticks.state(0).status, JoystickStatus::Absent) << "pulled out";
    EXPECT_EQ(sticks.name(0), "");
    sticks.update();
}

TEST_F(SdlJoysticksTest, AGameControllerByItsMapping) {
    VirtualStick pad("Test Pad");
    ASSERT_TRUE(pad.ok()) << SDL_GetError();
    sticks.update();
    ASSERT_EQ(sticks.state(0).status, JoystickStatus::Ok);
    EXPECT_EQ(sticks.name(0), "Test Pad");
    EXPECT_EQ(sticks.button_name(0, SDL_CONTROLLER_BUTTON_A), "a");
    pad.button(SDL_CONTROLLER_BUTTON_B, true);
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    pad.axis(SDL_CONTROLLER_AXIS_LEFTY, 32767);
    sticks.update();
    const JoystickState s = sticks.state(0);
    EXPECT_EQ(s.x, -1000) << "the D-pad is the stick too";
    EXPECT_EQ(s.y, 1000);
    EXPECT_TRUE(s.buttons & (1u << SDL_CONTROLLER_BUTTON_B));
    EXPECT_FALSE(s.buttons & (1u << SDL_CONTROLLER_BUTTON_A));
}

TEST_F(SdlJoysticksTest, TwoSlotsAndAThirdDeviceWaitsForOne) {
    auto first = std::make_unique<VirtualStick>(2, 4, 0);
    VirtualStick second(2, 4, 0), third(2, 8, 0);
    ASSERT_TRUE(first->ok() && second.ok() && third.ok());
    sticks.update();
    EXPECT_EQ(sticks.state(0).button_count, 4);
    EXPECT_EQ(sticks.state(1).button_count, 4);
    first.reset();  // pulled out: the waiting one takes its slot
    sticks.update();
    EXPECT_EQ(sticks.state(0).status, JoystickStatus::Ok);
    EXPECT_EQ(sticks.state(0).button_count, 8);
    EXPECT_EQ(sticks.state(1).button_count, 4);
    EXPECT_EQ(sticks.state(2).status, JoystickStatus::Absent);
    EXPECT_EQ(sticks.state(-1).status, JoystickStatus::Absent);
}

TEST(SdlJoysticksScale, AxesToThousandths) {
    EXPECT_EQ(SdlJoysticks::scale_axis(0), 0);
    EXPECT_EQ(SdlJoysticks::scale_axis(32767), 1000);
    EXPECT_EQ(SdlJoysticks::scale_axis(-32768), -1000);
    EXPECT_EQ(SdlJoysticks::scale_axis(16384), 500);
    EXPECT_EQ(SdlJoysticks::scale_axis(-16417), -501);
}

// The whole way: a controller plugged in while the desktop program runs moves the
// joystick port the guest reads.
TEST(DesktopJoystick, APadPluggedInWhileRunningReachesPortA) {
    test::TempDir dir;
    test::write_file(dir / "iplrom.dat", test::make_ipl_image(0x2000, 0xFF0010, {0x60FE}));
    test::write_file(dir / "cgrom.dat", std::vector<uint8_t>(0xC0000, 0));
    MainWindow window(QString::fromStdString(dir.path().string()));
    ASSERT_TRUE(window.start_machine());
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));  // joysticks read only while active
    // Frames on the machine's thread, when asked for; between them the machine
    // stands still and the test reads it.
    window.machine_thread().pause();
    Machine& m = window.machine();
    auto frames = [&](int n) { window.run_frames(n); };
    frames(2);
    EXPECT_EQ(m.bus.access_read(Ppi::kPortA), 0xFF);
    {
        VirtualStick pad("Plugged Pad");
        ASSERT_TRUE(pad.ok()) << SDL_GetError();
        pad.axis(SDL_CONTROLLER_AXIS_LEFTX, -32768);
        pad.button(SDL_CONTROLLER_BUTTON_A, true);  // host button 0: button 1 by default
        frames(2);
        EXPECT_EQ(m.bus.access_read(Ppi::kPortA), 0xBB) << "left and trigger B";
        EXPECT_EQ(m.ppi.joystick_name(0), "Plugged Pad");
    }
    frames(2);
    EXPECT_EQ(m.bus.access_read(Ppi::kPortA), 0xFF) << "pulled out";
    window.close();
}

}  // namespace
}  // namespace mivoda
