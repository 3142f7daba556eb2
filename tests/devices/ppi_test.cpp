// The PPI: port C and its bit set/reset control word, and the joystick ports built
// from host joysticks (a scripted one here) and the keyboard's JoyKey image.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "support/machine_fixture.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

// Drives the PPI through its memory-mapped registers and checks what comes back on the ports, on
// the divider line and at the host joysticks. The fixture's PPI has scripted joysticks but shares
// the machine's keyboard and settings, so a test changes those, calls joystick_poll() to latch the
// ports and then reads ports A and B. Port bits are active low: a pressed direction or button
// reads 0, and 0xFF means nothing is pressed. Port C masks the joystick ports as well as holding
// the divider bits, so the port tests depend on its value after reset.
constexpr uint32_t kPortA = 0xE9A001, kPortB = 0xE9A003, kPortC = 0xE9A005, kControl = 0xE9A007;

// Host joysticks with scripted states; counts the calls the PPI makes.
class FakeJoysticks final : public HostJoysticks {
public:
    // Value-initialised entries stand for "no device", so both ports read 0xFF until a test
    // assigns a stick.
    std::array<JoystickState, 2> states{};
    std::array<std::string, 2> names;
    int opened = 0, closed = 0, updates = 0;
    std::vector<bool> activations;

    bool joystick_open() override { return ++opened, true; }
    void joystick_close() override { ++closed; }
    void joystick_activate(bool on) override { activations.push_back(on); }
    void joystick_update() override { ++updates; }
    // There is no bounds check here: only 0 and 1 are valid, and the tests with -1 or 2 need the
    // PPI to answer before it asks the host.
    JoystickState joystick_state(int n) override { return states[size_t(n)]; }
    std::string joystick_name(int n) override { return names[size_t(n)]; }
    std::string joystick_button_name(int, int b) override { return "B" + std::to_string(b); }
};

// Builds a stick that reads successfully. Bit n of buttons is host button n, and bits at or above
// count are buttons the device lacks, which the PPI must ignore.
JoystickState stick(int x, int y, uint32_t buttons, int count = 4) {
    return JoystickState{JoystickStatus::Ok, x, y, buttons, count};
}

class PpiTest : public test::MachineTest {
protected:
    void SetUp() override {
        // This PPI is separate from m->ppi, which the bus reaches, but holds the machine's
        // keyboard and settings, so later edits to those take effect here.
        ppi = std::make_unique<Ppi>(m->keyboard, m->settings, joysticks);
        ppi->reset();
        ppi->joystick_init();
    }
    uint8_t rd(uint32_t a) { return ppi->read(a); }

    FakeJoysticks joysticks;
    std::unique_ptr<Ppi> ppi;
};

TEST_F(PpiTest, PortCAfterResetKeepsTheAdpcmOff) {
    // Clearing port C first makes the test prove that reset() restores 0x0B, rather than that
    // nothing had changed it.
    ppi->write(kPortC, 0x00);
    ppi->reset();
    EXPECT_EQ(rd(kPortC), 0x0B);
    EXPECT_EQ(ppi->port_c(), 0x0B);
}

TEST_F(PpiTest, MachineResetPutsPortCBack) {
    m->bus.write8(kPortC, 0x30);
    EXPECT_EQ(m->bus.read8(kPortC), 0x30) << "the machine's bus reaches the PPI";
    m->ppi.reset();
    EXPECT_EQ(m->bus.read8(kPortC), 0x0B);
}

struct ControlCase {
    uint8_t before, control, after;
};

TEST_F(PpiTest, ControlWordSetsAndClearsSingleBits) {
    // With bit 7 clear, bits 3-1 of the control word give the port C bit and bit 0 its new value.
    // 0x7B is 0111 1011: bits 3-1 are 101, so bit 5 is set and 0x00 becomes 0x20. With bit 7 set
    // it is a mode word, and port C keeps its value.
    const ControlCase cases[] = {
        {0x0B, 0x07, 0x0B},  // bit 3 set (already)
        {0x03, 0x07, 0x0B},  // bit 3 set
        {0x0B, 0x06, 0x03},  // bit 3 cleared
        {0x0B, 0x01, 0x0B},  // bit 0 set (already)
        {0x0B, 0x00, 0x0A},  // bit 0 cleared
        {0x00, 0x0F, 0x80},  // bit 7 set
        {0xFF, 0x0E, 0x7F},  // bit 7 cleared
        {0x00, 0x09, 0x10},  // bit 4: joystick 1 off
        {0x00, 0x7B, 0x20},  // bits 6-4 of the control do not matter
        {0x0B, 0x92, 0x0B},  // a mode word changes nothing
        {0x0B, 0xFF, 0x0B},
    };
    for (const ControlCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "control 0x" << std::hex << int(c.control));
        // Writing the starting value directly keeps the cases independent of one another.
        ppi->write(kPortC, c.before);
        ppi->write(kControl, c.control);
        EXPECT_EQ(rd(kPortC), c.after);
    }
}

TEST_F(PpiTest, WritesElsewhereChangeNothing) {
    for (uint32_t a : {kPortA, kPortB, 0xE9A000u, 0xE9A008u, 0xE9BFFFu}) ppi->write(a, 0x00);
    EXPECT_EQ(rd(kPortC), 0x0B);
    // Reads of the control port and of undecoded addresses give 0xFF, not the last value written.
    for (uint32_t a : {0xE9A000u, 0xE9A002u, 0xE9A007u, 0xE9A009u, 0xE9BFFFu}) EXPECT_EQ(rd(a), 0xFF) << a;
}

// The divider line: port C's bits 3-2 reach the ADPCM whenever they change, and
// only then (the ADPCM starts its resampler again on each change), however port C
// is written.
TEST_F(PpiTest, DividerLineFollowsBits3And2Only) {
    struct Probe {
        std::vector<int> seen;
        void divider(uint8_t field) { seen.push_back(field); }
    } probe;
    // Connected after SetUp's reset, so the probe sees just the changes made by the cases below.
    ppi->divider_line.connect<&Probe::divider>(probe);
    struct Case {
        const char* what;
        uint32_t address;
        uint8_t value;
        std::vector<int> seen;  // what the line carried, if anything
    };
    // Port C carries over from case to case, so the order matters. It starts at 0x0B, whose bits
    // 3-2 are 2; 0x07 makes them 1, 0x34 leaves them at 1 and the line stays silent, and 0x0C
    // makes them 3. Control word 0x06 then clears bit 3, leaving 0x04, and the line carries 1.
    const Case cases[] = {
        {"reset value again", kPortC, 0x0B, {}},
        {"divider 0 to 1", kPortC, 0x07, {1}},
        {"output-off and joystick bits only", kPortC, 0x34, {}},
        {"divider 1 to 3", kPortC, 0x0C, {3}},
        {"control word clears bit 3", kControl, 0x06, {1}},
        {"control word sets bit 3", kControl, 0x07, {3}},
        {"control word on bit 0", kControl, 0x01, {}},
        {"control word clears bit 2", kControl, 0x04, {2}},
        {"mode word", kControl, 0x80, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        probe.seen.clear();
        ppi->write(c.address, c.value);
        EXPECT_EQ(probe.seen, c.seen);
    }
}

struct PortCase {
    const char* what;
    JoystickState joy0, joy1;
    uint8_t port_a, port_b;
};

TEST_F(PpiTest, JoystickPortsFromHostSticks) {
    const JoystickState none{};
    // Bits 0 to 3 are up, down, left and right; buttons 1 and 2 are bits 6 and 5. Left, up and
    // button 1 pull bits 2, 0 and 6 low: 0xFF - 0x04 - 0x01 - 0x40 = 0xBA. An axis counts from 501
    // on either side, so 500 still reads as centred.
    const PortCase cases[] = {
        {"no joysticks", none, none, 0xFF, 0xFF},
        {"centred", stick(0, 0, 0), none, 0xFF, 0xFF},
        {"left and up, button 1", stick(-1000, -1000, 0x1), none, 0xBA, 0xFF},
        {"right and down", stick(1000, 1000, 0), none, 0xF5, 0xFF},
        {"just inside the dead zone", stick(500, -500, 0), none, 0xFF, 0xFF},
        {"just beyond it", stick(501, -501, 0), none, 0xF6, 0xFF},
        {"buttons 2, 3, 4", stick(0, 0, 0x2 | 0x4 | 0x8), none, 0x4F, 0xFF},
        {"unmapped host buttons", stick(0, 0, 0xFFFFFFF0u, 32), none, 0xFF, 0xFF},
        {"a button the device does not have", stick(0, 0, 0x8, 3), none, 0xFF, 0xFF},
        {"second stick", none, stick(-1000, 0, 0x3), 0xFF, 0x9B},
        {"a read failure shows nothing pressed", JoystickState{JoystickStatus::ReadFailed, -1000, 0, 1, 4}, none, 0xFF,
         0xFF},
        {"axes beyond the range", stick(-99999, 99999, 0), none, 0xF9, 0xFF},
    };
    for (const PortCase& c : cases) {
        SCOPED_TRACE(c.what);
        joysticks.states = {c.joy0, c.joy1};
        ppi->joystick_poll();
        EXPECT_EQ(rd(kPortA), c.port_a);
        EXPECT_EQ(rd(kPortB), c.port_b);
        // joystick_read(0) agrees with port A here because port C's mask bits 4 and 5 are clear
        // after reset.
        EXPECT_EQ(ppi->joystick_read(0), c.port_a);
    }
}

TEST_F(PpiTest, PortCMasksTheJoystickPorts) {
    joysticks.states = {stick(-1000, 0, 0), stick(1000, 0, 0)};
    ppi->joystick_poll();
    // Bit 4 hides port A and bit 5 port B. No poll follows either write, so the mask has to work
    // at the read and leave the latched stick state intact: port A shows 0xFB again once bit 4 is
    // clear.
    ppi->write(kPortC, 0x10);
    EXPECT_EQ(rd(kPortA), 0xFF);
    EXPECT_EQ(rd(kPortB), 0xF7);
    ppi->write(kPortC, 0x20);
    EXPECT_EQ(rd(kPortA), 0xFB);
    EXPECT_EQ(rd(kPortB), 0xFF);
}

TEST_F(PpiTest, ButtonMapFromTheSettings) {
    struct MapCase {
        const char* what;
        // Entry b names the host button that acts as button b + 1. Values outside 0-31 must be
        // rejected before they become a shift count, since shifting a 32-bit value by 32 or more
        // is undefined in C++.
        int32_t map[4];
        uint32_t buttons;
        uint8_t want;
    } cases[] = {
        {"host button 5 as button 1", {5, 1, 2, 3}, 1u << 5, 0xBF},
        {"32 never matches", {32, 32, 32, 32}, 0xFFFFFFFFu, 0xFF},
        {"nonsense numbers never match", {-1, 1000, INT32_MIN, 33}, 0xFFFFFFFFu, 0xFF},
        {"two buttons from one host button", {0, 0, 32, 32}, 1u, 0x9F},
        {"one host button as all four", {0, 0, 0, 0}, 1u, 0x0F},
    };
    for (const MapCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (int b = 0; b < 4; ++b) m->settings.JoyButton[0][b] = c.map[b];
        // A count of 32 makes every host button exist, so the map alone decides the result.
        joysticks.states = {stick(0, 0, c.buttons, 32), {}};
        ppi->joystick_poll();
        EXPECT_EQ(rd(kPortA), c.want);
    }
}

TEST_F(PpiTest, AFailedPollKeepsThisAndTheLaterPort) {
    joysticks.states = {stick(-1000, 0, 0), stick(1000, 0, 0)};
    ppi->joystick_poll();
    // The second stick is centred here, yet port B must keep 0xF7: a failed poll of the first
    // stick ends the whole round before the second is looked at.
    joysticks.states = {JoystickState{JoystickStatus::PollFailed}, stick(0, 0, 0)};
    ppi->joystick_poll();
    EXPECT_EQ(rd(kPortA), 0xFB);
    EXPECT_EQ(rd(kPortB), 0xF7) << "the poll ended before the second stick";
    // Now the first stick is read before the failure, so port A is updated to 0xFF and port B
    // alone keeps its old state.
    joysticks.states = {stick(0, 0, 0), JoystickState{JoystickStatus::PollFailed}};
    ppi->joystick_poll();
    EXPECT_EQ(rd(kPortA), 0xFF);
    EXPECT_EQ(rd(kPortB), 0xF7);
    joysticks.states = {};  // pulled out
    ppi->joystick_poll();
    EXPECT_EQ(rd(kPortA), 0xFF);
    EXPECT_EQ(rd(kPortB), 0xFF);
}

TEST_F(PpiTest, JoyKeyLaysTheArrowsOverOnePort) {
    struct JoyKeyCase {
        const char* what;
        bool joykey, joy2;
        uint8_t port_a, port_b;
    } cases[] = {
        {"JoyKey off", false, false, 0xFF, 0xFF},
        {"JoyKey on port 1", true, false, 0xFE, 0xFF},
        {"JoyKey on port 2", true, true, 0xFF, 0xFE},
        {"port 2 chosen but JoyKey off", false, true, 0xFF, 0xFF},
    };
    // The key stays down through all the cases, so what changes the ports is the settings, taken
    // up at the next poll.
    m->keyboard.key_down(Vk::UP, true);
    for (const JoyKeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        m->settings.JoyKey = c.joykey;
        m->settings.JoyKeyJoy2 = c.joy2;
        ppi->joystick_poll();
        EXPECT_EQ(rd(kPortA), c.port_a);
        EXPECT_EQ(rd(kPortB), c.port_b);
    }
    // Over a real stick: the keys and the stick add up (and X is trigger A).
    m->settings.JoyKey = true;
    m->settings.JoyKeyJoy2 = false;
    m->keyboard.key_down('X', false);
    joysticks.states = {stick(1000, 0, 0), {}};
    ppi->joystick_poll();
    // Up from the keyboard clears bit 0, X clears bit 5 and the stick's right clears bit 3, giving
    // 0xD6.
    EXPECT_EQ(rd(kPortA), 0xFF & ~0x01 & ~0x20 & ~0x08);
    // Initialising the joysticks clears the JoyKey image.
    ppi->joystick_init();
    EXPECT_EQ(m->keyboard.joy_key_state, 0);
}

TEST_F(PpiTest, HostJoystickLifecycleAndNames) {
    // The one open comes from joystick_init() in SetUp.
    EXPECT_EQ(joysticks.opened, 1);
    ppi->joystick_activate(false);
    ppi->joystick_activate(true);
    EXPECT_EQ(joysticks.activations, (std::vector<bool>{false, true}));
    ppi->joystick_poll();
    // One poll refreshes the host once, not once per stick.
    EXPECT_EQ(joysticks.updates, 1);
    EXPECT_EQ(ppi->joystick_name(0), "") << "no device";
    joysticks.states[0] = stick(0, 0, 0);
    joysticks.names = {"", "Pad"};
    joysticks.states[1] = stick(0, 0, 0);
    // A device that is present but reports an empty name gets a placeholder, while an absent
    // device or a number out of range gives an empty string.
    EXPECT_EQ(ppi->joystick_name(0), "不明なデバイス");
    EXPECT_EQ(ppi->joystick_name(1), "Pad");
    EXPECT_EQ(ppi->joystick_name(2), "");
    EXPECT_EQ(ppi->joystick_button_name(1, 3), "B3");
    EXPECT_EQ(ppi->joystick_button_name(1, 32), "");
    ppi->joystick_shutdown();
    EXPECT_EQ(joysticks.closed, 1);
}

TEST_F(PpiTest, OutOfRangeJoystickNumbersReadNothing) {
    // Numbers outside 0-1 read as 0xFF, the same as an idle port.
    EXPECT_EQ(ppi->joystick_read(-1), 0xFF);
    EXPECT_EQ(ppi->joystick_read(2), 0xFF);
}

}  // namespace
}  // namespace mivoda
