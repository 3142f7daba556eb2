// The only ways the machine reaches the host. The desktop program implements these
// with Qt and SDL; the headless runner implements every one without a window system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/audio_ring.h"
#include "core/language.h"

namespace mivoda {

// Message boxes. `message_box` is the error box titled "Mivoda エラー";
// `ask_yes_no` is the warning question titled "Mivodaからの警告". Both wait for the
// user, so they are called between frames only: the machine's start-up, shutdown
// and commands, and the questions that need an answer before the machine goes on.
// What a device has to say while it runs goes to the machine's diagnostics log
// (core/diagnostics.h), which the front end shows after the frame.
class HostDialogs {
public:
    virtual void message_box(std::string_view text) = 0;
    virtual bool ask_yes_no(std::string_view text) = 0;
    virtual void set_title(std::string_view title) = 0;
    // The language the user reads: every text the machine shows, asks or reports is
    // given in it.
    virtual Language language() const { return Language::English; }

protected:
    ~HostDialogs() = default;
};

struct LocalTime {
    int year = 2000;  // e.g. 2026
    int month = 1;    // 1-12
    int day = 1;      // 1-31
    int weekday = 0;  // 0 = Sunday .. 6 = Saturday
    int hour = 0;     // 0-23
    int minute = 0;
    int second = 0;
};

class HostClock {
public:
    virtual uint32_t ticks_ms() = 0;  // monotonic milliseconds, wraps at 2^32
    virtual LocalTime local_time() = 0;

protected:
    ~HostClock() = default;
};

// A modal progress dialog that cannot be cancelled (the CG ROM builder, disk creation).
// `title` says what the work is, the same all along; each update's text says how
// far it has come.
class HostProgress {
public:
    virtual void progress_begin(int maximum, std::string_view title) = 0;
    virtual void progress_update(int value, std::string_view text) = 0;
    virtual void progress_end() = 0;

protected:
    ~HostProgress() = default;
};

struct FileFilter {
    std::string description;            // e.g. "Disk Image"
    std::vector<std::string> patterns;  // e.g. {"*.xdf", "*.hdm"}
};

class HostFileChooser {
public:
    // An existing file to open, or a new file to create when `save` is set.
    virtual std::optional<std::string> choose_file(std::string_view title, std::string_view start_dir,
                                                   const std::vector<FileFilter>& filters, bool save) = 0;
    // One of `items` for a file about to be made (the size of a new hard disk), by
    // its index, `preselected` offered first; nothing when the user cancels.
    virtual std::optional<int> choose_item(std::string_view title, std::string_view question,
                                           const std::vector<std::string>& items, int preselected) = 0;

protected:
    ~HostFileChooser() = default;
};

// The surface the compositor's back buffer is presented on: 16-bit pixels in the
// format given by the three masks (RGB565 in both front ends).
struct PixelFormat {
    uint16_t red_mask = 0xF800;
    uint16_t green_mask = 0x07E0;
    uint16_t blue_mask = 0x001F;
};

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

class HostDisplay {
public:
    virtual bool display_init() = 0;
    virtual void display_release() = 0;
    virtual PixelFormat pixel_format() const = 0;
    // Shows `source` of the 800 x 600 back buffer (stride in pixels).
    virtual void present(const uint16_t* back_buffer, int stride, Rect source) = 0;

protected:
    ~HostDisplay() = default;
};

// The host's sound output: a ring of stereo 16-bit frames (core/audio_ring.h)
// that the machine fills by emulated time and the host's player drains as the card
// plays, each on its own side.
class HostAudio {
public:
    // Opens the output at `sample_rate` frames per second and allocates the ring,
    // which the player keeps at about `latency_frames` (AudioRing::capacity_for).
    virtual bool audio_open(int sample_rate, int latency_frames) = 0;
    virtual void audio_close() = 0;
    virtual void audio_play() = 0;
    virtual void audio_stop() = 0;
    // The ring the machine pushes into; null while the output is closed.
    virtual AudioRing* audio_ring() = 0;

protected:
    ~HostAudio() = default;
};

// The host's MIDI output. Messages arrive complete; the host sends them at once.
class HostMidi {
public:
    // Opens the output and silences it; false when the host has none.
    virtual bool midi_open() = 0;
    // Silences and closes the output.
    virtual void midi_close() = 0;
    // A channel message: status in the low byte, the data bytes above it; how many
    // bytes it has follows from the status (midi_short_length).
    virtual void midi_short(uint32_t message) = 0;
    // A system exclusive message (F0 ... F7), or messages sent together in one buffer.
    virtual void midi_long(const uint8_t* data, size_t length) = 0;
    // The names of the host's output ports (for the settings page); empty when it
    // has none.
    virtual std::vector<std::string> midi_ports() = 0;
    // The port `midi_open` uses from now on, by name ("" = the first available); an
    // open output moves to it. False when no port has that name.
    virtual bool midi_choose_port(std::string_view name) = 0;

protected:
    ~HostMidi() = default;
};

// Bytes in a MIDI message with this status: 3 for notes, controllers, pitch bend
// and song position, 2 for program change, channel pressure, time code and song
// select, 1 for the rest.
constexpr size_t midi_short_length(uint8_t status) {
    if (status >= 0xF0) return status == 0xF2 ? 3 : status == 0xF1 || status == 0xF3 ? 2 : 1;
    if (status >= 0xC0 && status < 0xE0) return 2;
    return status >= 0x80 ? 3 : 1;
}

// What a host joystick reported at the last update.
enum class JoystickStatus : uint8_t {
    Absent,      // no device in this slot
    Ok,          // the axes and buttons below are the device's
    PollFailed,  // the device could not be polled: the ports keep what they showed
    ReadFailed,  // its state could not be read: the port shows nothing pressed
};

inline constexpr int kMaxJoystickButtons = 32;

struct JoystickState {
    JoystickStatus status = JoystickStatus::Absent;
    int x = 0, y = 0;      // -1000 (left, up) .. 1000 (right, down)
    uint32_t buttons = 0;  // bit n = host button n pressed
    int button_count = 0;  // 0 .. kMaxJoystickButtons
};

// Up to two host joysticks, in slots 0 and 1. A device plugged in later takes the
// first free slot; one pulled out leaves its slot empty.
class HostJoysticks {
public:
    // Opens the host's joystick input and the devices attached now. False: none.
    virtual bool joystick_open() = 0;
    virtual void joystick_close() = 0;
    // The window became active (input wanted) or inactive.
    virtual void joystick_activate(bool on) = 0;
    // Once per frame, before the states are read: reads the devices and picks up the
    // ones plugged in or pulled out since.
    virtual void joystick_update() = 0;
    virtual JoystickState joystick_state(int joystick) = 0;
    // For the settings page: the device's name ("" when the slot is empty) and the
    // names of its buttons.
    virtual std::string joystick_name(int joystick) = 0;
    virtual std::string joystick_button_name(int joystick, int button) = 0;

protected:
    ~HostJoysticks() = default;
};

// The buttons in HostMouse::mouse_read's button state.
inline constexpr int kMouseButtonLeft = 0x01;
inline constexpr int kMouseButtonRight = 0x02;

// The host pointer in Mouse Mode: captured inside the window, hidden, and put back in
// the middle of the window after every read, so each read measures the movement
// since the one before.
class HostMouse {
public:
    // On: remember where the pointer was, capture and hide it, move it to the middle
    // of the window. Off: free and show it again where it was.
    virtual void mouse_capture(bool on) = 0;
    // Movement in window pixels since the last read (right and down positive), and the
    // button state (kMouseButtonLeft, kMouseButtonRight); then re-centres the pointer.
    virtual void mouse_read(int& dx, int& dy, int& buttons) = 0;

protected:
    ~HostMouse() = default;
};

// What the host file system bridge asks about the directories it serves.
class HostDrives {
public:
    // Whether a host directory lies on removable media (a floppy, a memory stick);
    // false where the host cannot tell.
    virtual bool on_removable_media(const std::string& directory) = 0;

protected:
    ~HostDrives() = default;
};

// Linux's answer: the directory's block device, or the disk it is a partition of,
// says "1" in its sysfs `removable` file.
bool directory_on_removable_media(const std::string& directory);

// Everything the machine may ask of its host, in one bundle of references.
struct Host {
    HostDialogs& dialogs;
    HostClock& clock;
    HostProgress& progress;
    HostFileChooser& files;
    HostDisplay& display;
    HostAudio& audio;
    HostMidi& midi;
    HostJoysticks& joysticks;
    HostMouse& mouse;
    HostDrives& drives;
};

// A host in one object. The services a host may lack (MIDI, joysticks, mouse,
// file choice, progress) default to "nothing there", and removable media are found
// as Linux reports them; a front end overrides what it has.
class HostServices : public HostDialogs,
                     public HostClock,
                     public HostProgress,
                     public HostFileChooser,
                     public HostDisplay,
                     public HostAudio,
                     public HostMidi,
                     public HostJoysticks,
                     public HostMouse,
                     public HostDrives {
public:
    Host host() { return Host{*this, *this, *this, *this, *this, *this, *this, *this, *this, *this}; }

    void progress_begin(int, std::string_view) override {}
    void progress_update(int, std::string_view) override {}
    void progress_end() override {}

    std::optional<std::string> choose_file(std::string_view, std::string_view, const std::vector<FileFilter>&,
                                           bool) override {
        return std::nullopt;
    }
    // With no one to ask, the item offered first.
    std::optional<int> choose_item(std::string_view, std::string_view, const std::vector<std::string>&,
                                   int preselected) override {
        return preselected;
    }

    bool midi_open() override { return false; }
    void midi_close() override {}
    void midi_short(uint32_t) override {}
    void midi_long(const uint8_t*, size_t) override {}
    std::vector<std::string> midi_ports() override { return {}; }
    bool midi_choose_port(std::string_view) override { return false; }

    bool joystick_open() override { return false; }
    void joystick_close() override {}
    void joystick_activate(bool) override {}
    void joystick_update() override {}
    JoystickState joystick_state(int) override { return {}; }
    std::string joystick_name(int) override { return {}; }
    std::string joystick_button_name(int, int) override { return {}; }

    void mouse_capture(bool) override {}
    void mouse_read(int& dx, int& dy, int& buttons) override { dx = dy = buttons = 0; }

    bool on_removable_media(const std::string& directory) override { return directory_on_removable_media(directory); }

protected:
    ~HostServices() = default;
};

}  // namespace mivoda
