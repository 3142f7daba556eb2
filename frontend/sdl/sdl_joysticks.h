// Host joysticks over SDL 2: game controllers through SDL's controller mapping (left
// stick and D-pad as the two axes, the controller buttons by name), other joysticks
// through their first two axes, first hat and up to 32 buttons. Two slots; a device
// plugged in while running takes the first free slot, one pulled out frees its slot.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/host.h"

struct _SDL_Joystick;
struct _SDL_GameController;

namespace mivoda {

class SdlJoysticks final {
public:
    static constexpr int kSlots = 2;

    SdlJoysticks() = default;
    ~SdlJoysticks();
    SdlJoysticks(const SdlJoysticks&) = delete;
    SdlJoysticks& operator=(const SdlJoysticks&) = delete;

    // Starts SDL's joystick and controller input and opens the devices attached now.
    bool open();
    void close();
    // While inactive the ports read released, as another program has the input.
    void activate(bool on) { active_ = on; }
    // Reads the devices and handles SDL_JOYDEVICEADDED / SDL_JOYDEVICEREMOVED.
    void update();
    JoystickState state(int slot) const;
    std::string name(int slot) const;
    std::string button_name(int slot, int button) const;

    // -32768..32767 from SDL to -1000..1000.
    static int scale_axis(int value);

private:
    struct Slot {
        _SDL_Joystick* joystick = nullptr;          // always set for an open slot
        _SDL_GameController* controller = nullptr;  // set when SDL knows its mapping
        int32_t instance = -1;
        std::string name;
        int button_count = 0;
        JoystickState state;
    };

    void attach(int device_index);
    void detach(int32_t instance);
    void close_slot(Slot& slot);
    void read(Slot& slot);
    bool is_open(int32_t instance) const;

    std::array<Slot, kSlots> slots_{};
    bool subsystem_ = false;
    bool active_ = true;
};

}  // namespace mivoda
