// What the front ends may do to the machine and read of it. The desktop window, its
// menus and dialogs, the toolkit-free front-end code and the headless runner act on
// the machine only through these commands and never reach a device themselves, so
// a device can change without the front ends noticing, and the front ends decide
// when the machine's reports are shown (between frames, never inside one).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <type_traits>

#include "core/settings.h"
#include "core/host.h"
#include "devices/floppy_image.h"

namespace mivoda {

class Debugger;
class Machine;

// The size of the picture in the window, in window pixels; 0 x 0 before start-up.
struct ContentSize {
    int width = 0;
    int height = 0;
    bool operator==(const ContentSize&) const = default;
};

// One floppy drive as the status display and the drive menu show it. The texts
// stay valid until the drive's next insertion or ejection.
struct FloppyDriveView {
    uint8_t access_lamp = 0;        // 0 off, 1 green (a disk is in), 2 red (being accessed)
    bool eject_lamp = false;        // green while the guest allows ejecting
    std::string_view name;          // the image's file name; empty without a disk
    std::string_view image_path;    // the disk in the drive; empty: none
    std::string_view pending_path;  // the disk on its way in; empty: none
    // The guest has not locked the drive: its menu commands (choose, eject, the
    // recent list) may change the disk.
    bool menu_enabled = true;
    // Whether the eject command has anything to take out.
    bool can_eject() const { return menu_enabled && (!image_path.empty() || !pending_path.empty()); }
};

class MachineControl {
public:
    // The largest picture the window shows, the size of the content area before
    // the machine has laid itself out.
    static constexpr int kMaxContentWidth = 768;
    static constexpr int kMaxContentHeight = 512;

    explicit MachineControl(Machine& machine) : m_(machine) {}

    // ---- Start-up and shutdown (see Machine) ----
    void load_configuration();
    bool start();
    // False after the message naming the files it could not save.
    bool shutdown();
    bool started() const;

    // The settings and the key assignment table the front ends edit; what a change
    // needs done goes through `apply_settings` or the commands below.
    Settings& settings();
    const Settings& settings() const;
    KeyMapTable& key_map();
    Host& host();
    const std::filesystem::path& program_dir() const;

    // ---- The frame loop ----
    // One frame: the emulation, the presentation on drawn frames, the start-up
    // picture countdown. Reports it produced wait for `show_reports`.
    void run_frame();
    // The next frame is drawn and presented whatever the frame skip, so the picture
    // shown after it is that frame's (the headless runner's last frame).
    void draw_next_frame();
    // Only the frames asked for with draw_next_frame are drawn (a front end that
    // shows no picture in between); what the guest sees runs as usual.
    void set_draw_on_request_only(bool on);
    // The repeats of a guest's waiting loop are counted instead of run: the same
    // machine, the same states, less host time (see machine/loop_skip.h).
    void set_loop_skip(bool on);
    // Instructions whose time was counted instead of run so far.
    uint64_t skipped_instructions() const;
    // Whether a frame is due at `now_ms` (always in No-Wait); advances the pacing.
    bool frame_due(uint32_t now_ms);
    // Milliseconds from `now_ms` until the next frame is due; 0 in No-Wait.
    uint32_t ms_until_frame_due(uint32_t now_ms) const;
    // The pacing starts afresh at `now_ms`: time the machine stood still (a menu, a
    // dialog) is not owed to the guest.
    void restart_pacing(uint32_t now_ms);
    // The 500 ms speed display (the window title).
    void speed_tick(uint32_t now_ms);
    bool no_wait() const;
    void set_no_wait(bool on);
    uint64_t cycles_run() const;
    // Device time of the last frame and since start-up, in 100 ns units.
    uint64_t frame_time() const;
    uint64_t emulated_time() const;

    // ---- Reports ----
    // How many device reports wait to be shown.
    size_t reports_waiting() const;
    // Shows every waiting report, oldest first, through the host's error box (the
    // desktop's message box, the headless runner's line on stderr). Call it between
    // frames and after a command that may report.
    void show_reports();
    // Hands every waiting report to `take`, oldest first, each taken out of the log
    // before it is handed over (for a front end that shows them elsewhere).
    template <class Take>
    void drain_reports(Take&& take) {
        using T = std::remove_cvref_t<Take>;
        drain_reports_to([](void* t, std::string_view text) { (*static_cast<T*>(t))(text); }, const_cast<T*>(&take));
    }
    void drain_reports_to(void (*take)(void*, std::string_view), void* context);

    // ---- Commands ----
    // "&Reset": the full reset, and the MIDI module reset when it is asked for.
    void reset();
    // "&NMI Reset": interrupt level 7 with the autovector.
    void nmi();
    // After the settings changed: the volumes, the MIDI module and the tone map
    // follow them.
    void apply_settings();
    // The host's sound playback stops while the user is in a menu or a dialog.
    // Pauses nest: playback resumes when the last one is undone.
    void pause_sound();
    void resume_sound();
    // A host sound buffer was opened at start-up.
    bool sound_ok() const;
    // The output rate the generators run at (SampleRate as read at start-up; 0: none).
    uint32_t output_sample_rate() const;
    // Whether anyone hears the sound (the headless runner records nothing: no
    // samples are synthesised, everything the guest sees runs as usual).
    void set_sound_heard(bool heard);

    // ---- Picture ----
    // Presents the current picture again (a repaint, an activation).
    void present_again();
    // Every line composed afresh and presented (a new surface).
    void redraw();
    // The host surface released and set up again (the window mode changed); false
    // when it cannot be.
    bool reopen_display();
    // The content size follows the stretch setting and the screen mode again.
    void relayout_display();
    ContentSize content_size() const;
    // The part of the back buffer a present shows.
    Rect picture_rect() const;
    // A pixel's width against its height on the machine's monitor in the current
    // screen mode.
    double pixel_aspect() const;

    // ---- Input ----
    // Host keys by virtual-key code, through the key assignment table.
    void key_down(uint8_t vk, bool extended);
    void key_up(uint8_t vk, bool extended);
    // The keyboard has nothing queued and the guest took its last byte.
    bool keyboard_idle() const;
    // Mouse Mode: the host pointer is the guest's mouse.
    void set_mouse_capture(bool on);
    // The window became active (the joysticks are read) or inactive.
    void activate_joysticks(bool on);

    // ---- Floppy drives 0 and 1 ----
    FloppyDriveView drive(int drive) const;
    // Advances whenever the status display or the drive menu needs redrawing.
    uint32_t drive_status_generation() const;
    // The image at `path` goes in after the insertion delay (its type and write
    // protection at once). False, with the drive untouched, for another drive or a
    // path that is empty or too long. The checks of a file offered by the user are
    // the caller's (frontend/common/disk_choice).
    bool insert_disk(int drive, std::string_view path, bool write_protect, ImageType type);
    // The drive's disk comes out at once (the guest sees the change), locked or not.
    void eject_disk(int drive);

    // ---- Hard disks ----
    // The settings page's chooser for hard-disk image `unit`; a missing file is
    // created. False when nothing changed (a failure is reported).
    bool choose_hard_disk(int unit);

    // ---- Save states ----
    bool save_state(const std::filesystem::path& path);
    bool load_state(const std::filesystem::path& path);
    // Slot 1 .. kStateSlots in the program directory.
    std::filesystem::path state_slot_file(int slot) const;

    // ---- Clock ----
    // The clock starts at `time` and goes on with emulated time.
    void start_clock_at(const LocalTime& time);
    // The clock goes on from the time it shows, on emulated time (after a state load).
    void clock_follows_emulated_time();
    // "YYYY-MM-DD HH:MM:SS" from 1980 to 2079, as the clock can show it; nothing
    // for any other text.
    static std::optional<LocalTime> parse_clock_time(std::string_view text);

    // ---- Memory ----
    // A byte of guest memory as the CPU would read it.
    uint8_t read_memory(uint32_t address);

    // ---- Debugger ----
    // Run control, breakpoints, registers and the trace (machine/debugger.h): the
    // front ends' debug windows, the GDB stub and the headless runner's --break and
    // --trace.
    Debugger& debugger();

private:
    Machine& m_;
};

}  // namespace mivoda
