/*
 * Reads up to two host joysticks through SDL and keeps a snapshot of each in `slots_`. `open`
 * starts the SDL subsystems and attaches what is plugged in; `update` then has to be called
 * regularly, since it polls SDL, handles plug events and refreshes the states that `state`
 * returns. Open devices are recognised by SDL's instance id, because a device index holds only
 * until the device list changes. Game controllers and plain joysticks end in the same form: two
 * axes from -1000 to 1000 and a bit mask of buttons.
 */
#include "frontend/sdl/sdl_joysticks.h"

#include <SDL.h>

#include <algorithm>

namespace mivoda {

namespace {

constexpr int kAxisFull = 1000;
constexpr int kSdlAxisMax = 32767;
constexpr int kFirstHat = 0;
constexpr Uint32 kSubsystems = SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER;

// Each button is one bit of a 32-bit mask, so the count must not pass kMaxJoystickButtons.
constexpr int kControllerButtons = std::min<int>(SDL_CONTROLLER_BUTTON_MAX, kMaxJoystickButtons);

// A D-pad or hat pressed in a direction deflects the axis fully that way.
void merge_direction(int& x, int& y, bool up, bool down, bool left, bool right) {
    // Opposite directions pressed together do not cancel: right wins over left and down over up.
    // With nothing pressed the stick's value stays.
    if (left) x = -kAxisFull;
    if (right) x = kAxisFull;
    if (up) y = -kAxisFull;
    if (down) y = kAxisFull;
}

}  // namespace

SdlJoysticks::~SdlJoysticks() { close(); }

// Integer division drops the fraction: 16384 gives 500, 32 gives 0 and 33 gives 1. -32768 gives
// -1000, as -32767 does.
int SdlJoysticks::scale_axis(int value) { return std::clamp(value * kAxisFull / kSdlAxisMax, -kAxisFull, kAxisFull); }

bool SdlJoysticks::open() {
    close();
    // There is no SDL window to have the focus; the main window decides (activate).
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(kSubsystems) != 0) return false;
    subsystem_ = true;
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) attach(i);
    return true;
}

void SdlJoysticks::close() {
    for (Slot& s : slots_) close_slot(s);
    if (subsystem_) SDL_QuitSubSystem(kSubsystems);
    subsystem_ = false;
}

void SdlJoysticks::close_slot(Slot& slot) {
    // A controller owns the joystick it was opened with, so closing both would release the
    // joystick twice.
    if (slot.controller)
        SDL_GameControllerClose(slot.controller);
    else if (slot.joystick)
        SDL_JoystickClose(slot.joystick);
    slot = Slot{};
}

bool SdlJoysticks::is_open(int32_t instance) const {
    return std::any_of(slots_.begin(), slots_.end(),
                       [instance](const Slot& s) { return s.joystick && s.instance == instance; });
}

void SdlJoysticks::attach(int device_index) {
    const int32_t instance = SDL_JoystickGetDeviceInstanceID(device_index);
    // SDL also posts an added event for devices present at the start, which `open` has already
    // attached; the id check keeps them from taking a second slot.
    if (instance < 0 || is_open(instance)) return;
    auto free_slot = std::find_if(slots_.begin(), slots_.end(), [](const Slot& s) { return !s.joystick; });
    if (free_slot == slots_.end()) return;  // two are in use; further ones are ignored
    Slot s;
    if (SDL_IsGameController(device_index)) {
        s.controller = SDL_GameControllerOpen(device_index);
        if (s.controller) s.joystick = SDL_GameControllerGetJoystick(s.controller);
        s.button_count = kControllerButtons;
    }
    // Also reached when SDL has a mapping but the controller does not open: the device is then
    // used as a plain joystick.
    if (!s.joystick) {
        if (s.controller) SDL_GameControllerClose(s.controller);
        s.controller = nullptr;
        s.joystick = SDL_JoystickOpen(device_index);
        if (!s.joystick) return;
        s.button_count = std::clamp(SDL_JoystickNumButtons(s.joystick), 0, kMaxJoystickButtons);
    }
    s.instance = SDL_JoystickInstanceID(s.joystick);
    const char* name = s.controller ? SDL_GameControllerName(s.controller) : SDL_JoystickName(s.joystick);
    // A device without a name is named by the settings page.
    s.name = name ? name : "";
    s.state.status = JoystickStatus::ReadFailed;  // until the first update reads it
    *free_slot = std::move(s);
}

void SdlJoysticks::detach(int32_t instance) {
    for (Slot& s : slots_)
        if (s.joystick && s.instance == instance) close_slot(s);
}

void SdlJoysticks::update() {
    if (!subsystem_) return;
    // Reads every device and posts the plug and unplug events.
    SDL_JoystickUpdate();
    SDL_Event events[16];
    int n = 0;
    while ((n = SDL_PeepEvents(events, 16, SDL_GETEVENT, SDL_JOYDEVICEADDED, SDL_JOYDEVICEREMOVED)) > 0) {
        for (int i = 0; i < n; ++i) {
            if (events[i].type == SDL_JOYDEVICEADDED) {
                // `which` is a device index in an added event but an instance id in a removed one.
                attach(events[i].jdevice.which);
            } else {
                detach(events[i].jdevice.which);
                // A device that found both slots taken may have one now.
                for (int d = 0, count = SDL_NumJoysticks(); d < count; ++d) attach(d);
            }
        }
    }
    // Nothing reads the per-change events; states are read directly below.
    SDL_FlushEvents(SDL_JOYAXISMOTION, SDL_JOYBUTTONUP);
    // This range takes in the controllers' own plug events too; the joystick events above have
    // already covered those.
    SDL_FlushEvents(SDL_CONTROLLERAXISMOTION, SDL_CONTROLLERSENSORUPDATE);
    for (Slot& s : slots_) read(s);
}

void SdlJoysticks::read(Slot& slot) {
    JoystickState& st = slot.state;
    st = JoystickState{};
    if (!slot.joystick) return;  // Absent
    // An unplugged device can still hold its slot until its removal event is handled.
    if (!active_ || !SDL_JoystickGetAttached(slot.joystick)) {
        st.status = JoystickStatus::ReadFailed;
        return;
    }
    st.status = JoystickStatus::Ok;
    st.button_count = slot.button_count;
    if (slot.controller) {
        SDL_GameController* c = slot.controller;
        st.x = scale_axis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX));
        st.y = scale_axis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
        merge_direction(st.x, st.y, SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_UP),
                        SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_DOWN),
                        SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_LEFT),
                        SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_RIGHT));
        // The D-pad is among these buttons too, so it both deflects an axis and sets its bit.
        for (int b = 0; b < slot.button_count; ++b)
            if (SDL_GameControllerGetButton(c, SDL_GameControllerButton(b))) st.buttons |= 1u << b;
        return;
    }
    SDL_Joystick* j = slot.joystick;
    const int axes = SDL_JoystickNumAxes(j);
    // An axis the device lacks keeps the default of the fresh state.
    if (axes > 0) st.x = scale_axis(SDL_JoystickGetAxis(j, 0));
    if (axes > 1) st.y = scale_axis(SDL_JoystickGetAxis(j, 1));
    if (SDL_JoystickNumHats(j) > kFirstHat) {
        const Uint8 hat = SDL_JoystickGetHat(j, kFirstHat);
        merge_direction(st.x, st.y, hat & SDL_HAT_UP, hat & SDL_HAT_DOWN, hat & SDL_HAT_LEFT, hat & SDL_HAT_RIGHT);
    }
    for (int b = 0; b < slot.button_count; ++b)
        if (SDL_JoystickGetButton(j, b)) st.buttons |= 1u << b;
}

JoystickState SdlJoysticks::state(int slot) const {
    if (slot < 0 || slot >= kSlots) return {};
    return slots_[size_t(slot)].state;
}

std::string SdlJoysticks::name(int slot) const {
    if (slot < 0 || slot >= kSlots || !slots_[size_t(slot)].joystick) return {};
    return slots_[size_t(slot)].name;
}

std::string SdlJoysticks::button_name(int slot, int button) const {
    if (slot < 0 || slot >= kSlots) return {};
    const Slot& s = slots_[size_t(slot)];
    if (!s.joystick || button < 0 || button >= s.button_count) return {};
    if (s.controller) {
        const char* name = SDL_GameControllerGetStringForButton(SDL_GameControllerButton(button));
        if (name) return name;
    }
    // SDL counts buttons from 0, the user from 1: button 0 is "Button 1".
    return "Button " + std::to_string(button + 1);
}

}  // namespace mivoda
