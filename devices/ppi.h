// 8255 PPI (E9A000): ports A and B are the two joystick ports, port C carries the
// ADPCM's output enables and rate divider and the joystick ports' masks. The port
// images come from up to two host joysticks, read once per frame, with the keyboard's
// JoyKey image laid over one of them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/line.h"

namespace mivoda {

class HostJoysticks;
class Keyboard;
struct Settings;

class Ppi {
public:
    // Bus addresses (other addresses of the page read 0xFF).
    static constexpr uint32_t kPortA = 0xE9A001;
    static constexpr uint32_t kPortB = 0xE9A003;
    static constexpr uint32_t kPortC = 0xE9A005;
    static constexpr uint32_t kControl = 0xE9A007;

    // Port C.
    static constexpr uint8_t kPortCAdpcmLeftOff = 0x01;
    static constexpr uint8_t kPortCAdpcmRightOff = 0x02;
    static constexpr uint8_t kPortCAdpcmRate = 0x0C;     // sample-rate divider
    static constexpr uint8_t kPortCJoystick1Off = 0x10;  // port A reads 0xFF
    static constexpr uint8_t kPortCJoystick2Off = 0x20;  // port B reads 0xFF
    static constexpr uint8_t kPortCReset = 0x0B;

    // Control word: bit 7 set is a mode word (ignored); clear, it sets (bit 0 = 1) or
    // clears the port C bit numbered by bits 3-1.
    static constexpr uint8_t kControlModeWord = 0x80;

    // Joystick port bits, active low (a cleared bit is pressed or deflected).
    static constexpr uint8_t kJoyUp = 0x01;
    static constexpr uint8_t kJoyDown = 0x02;
    static constexpr uint8_t kJoyLeft = 0x04;
    static constexpr uint8_t kJoyRight = 0x08;
    static constexpr uint8_t kJoyButton4 = 0x10;
    static constexpr uint8_t kJoyTriggerA = 0x20;  // button 2
    static constexpr uint8_t kJoyTriggerB = 0x40;  // button 1
    static constexpr uint8_t kJoyButton3 = 0x80;
    static constexpr uint8_t kNothingPressed = 0xFF;

    // Axis deflection beyond which a direction counts as pushed (of 1000).
    static constexpr int kAxisThreshold = 500;

    // `keyboard` owns the JoyKey image; `settings` gives JoyKey, JoyKeyJoy2 and the
    // button map; `joysticks` are the host's.
    Ppi(Keyboard& keyboard, const Settings& settings, HostJoysticks& joysticks);

    // Port C's divider bits (3-2, as a number 0-3) whenever they change: on the board
    // they select the ADPCM's rate, which samples the rest of port C itself.
    OutputLine<uint8_t> divider_line;

    // Port C back to 0x0B: both ADPCM outputs off.
    void reset();

    // Page handlers for E9A000-E9BFFF.
    uint8_t read(uint32_t address);
    void write(uint32_t address, uint8_t value);

    // Port C: ADPCM output enables (bits 0-1) and rate divider (bits 3-2), joystick
    // port masks (bits 4-5).
    uint8_t port_c() const { return port_c_; }

    // The port value of joystick n (0 or 1), with the JoyKey image laid over the port
    // JoyKey drives.
    uint8_t joystick_read(int n) const;

    // Start-up: ports released, JoyKey image cleared, host joysticks opened.
    void joystick_init();
    void joystick_shutdown();
    // The window was activated or deactivated.
    void joystick_activate(bool on);
    // End of every frame: the host joysticks' states become the port images.
    void joystick_poll();

    // For the settings page: the name of joystick n ("" when there is none, "不明なデバイス"
    // when the host cannot tell) and the names of its buttons.
    std::string joystick_name(int n);
    std::string joystick_button_name(int n, int button);

    // The port images as the last poll left them, joystick 0 then 1.
    std::array<uint8_t, 2> joy_port{kNothingPressed, kNothingPressed};

    // Save state: port C and the port images the guest reads until the next poll.
    template <class S>
    void serialize(S& s) {
        s.io(port_c_);
        s.io(joy_port);
    }

private:
    void set_port_c(uint8_t value);
    uint8_t port_image(int n, int x, int y, uint32_t buttons, int button_count) const;

    Keyboard& keyboard_;
    const Settings& settings_;
    HostJoysticks& joysticks_;
    uint8_t port_c_ = kPortCReset;
};

}  // namespace mivoda
