/*
 * Answers the guest's accesses to two joystick ports and the control port C. Once per frame
 * joystick_poll turns host joystick states into active-low images in joy_port. A guest read picks
 * up an image through joystick_read, unless port C masks that port. Guest writes reach port C
 * whole or one bit at a time, and both ways end in set_port_c, which signals divider_line when the
 * rate bits change.
 */
#include "devices/ppi.h"

#include "core/bus.h"
#include "core/settings.h"
#include "core/host.h"
#include "devices/keyboard.h"

namespace mivoda {

namespace {

constexpr uint8_t kControlBitNumber = 0x0E;  // bits 3-1: the port C bit to set or clear
constexpr uint8_t kControlSetBit = 0x01;
constexpr unsigned kPortCAdpcmRateShift = 2;

constexpr const char* kUnknownDevice = "不明なデバイス";

// Port bits fed by the host buttons mapped as buttons 1-4.
constexpr uint8_t kButtonBits[kJoyButtons] = {Ppi::kJoyTriggerB, Ppi::kJoyTriggerA, Ppi::kJoyButton3, Ppi::kJoyButton4};

bool valid_slot(int n) { return n >= 0 && n < kJoysticks; }

}  // namespace

Ppi::Ppi(Keyboard& keyboard, const Settings& settings, HostJoysticks& joysticks)
    : keyboard_(keyboard), settings_(settings), joysticks_(joysticks) {}

void Ppi::reset() { port_c_ = kPortCReset; }

uint8_t Ppi::read(uint32_t address) {
    switch (address & Bus::kPageMask) {
    case kPortA& Bus::kPageMask: return (port_c_ & kPortCJoystick1Off) ? kNothingPressed : joystick_read(0);
    case kPortB& Bus::kPageMask: return (port_c_ & kPortCJoystick2Off) ? kNothingPressed : joystick_read(1);
    case kPortC& Bus::kPageMask: return port_c_;
    default: return 0xFF;
    }
}

void Ppi::write(uint32_t address, uint8_t value) {
    switch (address & Bus::kPageMask) {
    case kPortC& Bus::kPageMask: set_port_c(value); break;
    case kControl& Bus::kPageMask:
        if (!(value & kControlModeWord)) {
            // Control value 0x09 has bit number (0x09 & 0x0E) >> 1 = 4 and bit 0 set, so it turns
            // on 0x10 and port A then reads 0xFF; 0x08 turns the same bit off again.
            const uint8_t bit = uint8_t(1u << ((value & kControlBitNumber) >> 1));
            set_port_c((value & kControlSetBit) ? uint8_t(port_c_ | bit) : uint8_t(port_c_ & ~bit));
        }
        break;
    default: break;  // ports A and B are inputs
    }
}

void Ppi::set_port_c(uint8_t value) {
    // The comparison needs the old port C, so it comes before the store. Going from 0x0B to 0x07
    // differs in 0x0C, and the line then receives (0x07 & 0x0C) >> 2 = 1.
    const bool rate_changed = ((port_c_ ^ value) & kPortCAdpcmRate) != 0;
    port_c_ = value;
    if (rate_changed) divider_line(uint8_t((value & kPortCAdpcmRate) >> kPortCAdpcmRateShift));
}

uint8_t Ppi::joystick_read(int n) const {
    if (!valid_slot(n)) return kNothingPressed;
    // Works on a copy: the JoyKey overlay is applied afresh at each read and never gets into the
    // stored image.
    uint8_t v = joy_port[size_t(n)];
    const int joykey_port = settings_.JoyKeyJoy2 ? 1 : 0;
    // JoyKey is active high, the port active low: a key held clears its bit.
    if (settings_.JoyKey && n == joykey_port) v ^= keyboard_.joy_key_state;
    return v;
}

void Ppi::joystick_init() {
    joy_port.fill(kNothingPressed);
    keyboard_.joy_key_state = 0;
    joysticks_.joystick_open();
}

void Ppi::joystick_shutdown() { joysticks_.joystick_close(); }

void Ppi::joystick_activate(bool on) { joysticks_.joystick_activate(on); }

uint8_t Ppi::port_image(int n, int x, int y, uint32_t buttons, int button_count) const {
    uint8_t v = kNothingPressed;
    // The comparisons are strict, so x = -500 is still centred, while -501 clears kJoyLeft and
    // gives 0xFB.
    if (x < -kAxisThreshold) v &= uint8_t(~kJoyLeft);
    if (x > kAxisThreshold) v &= uint8_t(~kJoyRight);
    if (y < -kAxisThreshold) v &= uint8_t(~kJoyUp);
    if (y > kAxisThreshold) v &= uint8_t(~kJoyDown);
    // Each mapped button toggles its bit, so two buttons mapped to one host button
    // cancel out. A number beyond the device's buttons (32: none) never matches.
    for (int m = 0; m < kJoyButtons; ++m) {
        const int32_t host_button = settings_.JoyButton[n][m];
        // The range test must precede the shift below, as a negative or too large number is no
        // valid shift count.
        if (host_button < 0 || host_button >= button_count || host_button >= kMaxJoystickButtons) continue;
        if ((buttons >> host_button) & 1) v ^= kButtonBits[m];
    }
    return v;
}

void Ppi::joystick_poll() {
    // The update comes first, so that the states read in the loop belong to this frame.
    joysticks_.joystick_update();
    for (int n = 0; n < kJoysticks; ++n) {
        const JoystickState s = joysticks_.joystick_state(n);
        switch (s.status) {
        case JoystickStatus::Absent:
        // Releasing the port keeps a direction or button from staying held after the joystick is
        // gone.
        case JoystickStatus::ReadFailed: joy_port[size_t(n)] = kNothingPressed; break;
        case JoystickStatus::PollFailed: return;  // this port and the later one keep their images
        case JoystickStatus::Ok: joy_port[size_t(n)] = port_image(n, s.x, s.y, s.buttons, s.button_count); break;
        }
    }
}

std::string Ppi::joystick_name(int n) {
    // The slot test comes first, so a bad number never reaches the host.
    if (!valid_slot(n) || joysticks_.joystick_state(n).status == JoystickStatus::Absent) return {};
    std::string name = joysticks_.joystick_name(n);
    return name.empty() ? kUnknownDevice : name;
}

std::string Ppi::joystick_button_name(int n, int button) {
    if (!valid_slot(n) || button < 0 || button >= kMaxJoystickButtons) return {};
    return joysticks_.joystick_button_name(n, button);
}

}  // namespace mivoda
