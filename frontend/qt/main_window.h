// The main window: the emulated screen in its client area, the menu bar, the floppy
// status bar, and the host services the machine asks of the desktop. The machine
// runs on a thread of its own (machine/machine_thread): the window sends it
// commands, holds it while the user is in a menu or the settings sheet, and takes
// the finished pictures, the status, the reports and the title it hands over.
#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "core/settings.h"
#include "core/host.h"
#include "machine/machine_control.h"
#include "machine/machine_thread.h"
#include "frontend/common/gdb_server.h"
#include "frontend/common/key_router.h"
#include "frontend/midi/rtmidi_output.h"
#include "frontend/qt/display_widget.h"
#include "frontend/qt/translations.h"
#include "frontend/qt/shortcut_keys.h"
#include "frontend/sdl/sdl_audio.h"
#include "frontend/sdl/sdl_joysticks.h"

class QProgressDialog;
class QSocketNotifier;

namespace mivoda {

class DebugUi;
class FloppyStatusBar;
class GdbLink;
class MainMenu;
class Machine;

// In the user's language through tr_text (frontend/qt/translations.h).
inline constexpr const char* kMsgModeSwitchFailed = QT_TR_NOOP("The display mode could not be switched.");
inline constexpr const char* kMsgScreenshotFailed = QT_TR_NOOP("The screenshot \"%s\" could not be saved.");
inline constexpr const char* kScreenshotFolderTitle = QT_TR_NOOP("Choose the folder for screenshots");
inline constexpr const char* kAskCreateFile = QT_TR_NOOP("\"%s\" does not exist.\nCreate it?");

class MainWindow final : public QMainWindow, public HostServices, public DisplayInput {
    Q_OBJECT
public:
    explicit MainWindow(const QString& program_dir);
    ~MainWindow() override;

    // The machine stands still between two frames while one of these lives, and
    // the window's thread may use the machine directly (the control, the machine
    // itself). Nests. False when the machine cannot be stopped now: it waits for
    // the window to answer one of its questions further up the call stack.
    class MachineHold {
    public:
        explicit MachineHold(MainWindow& window);
        ~MachineHold();
        MachineHold(const MachineHold&) = delete;
        MachineHold& operator=(const MachineHold&) = delete;
        explicit operator bool() const { return held_; }

    private:
        MainWindow& window_;
        bool held_;
    };

    // Start-up from the configuration on: false when the machine could not start.
    bool start_machine();
    // The images named on the command line, once the machine runs; one that cannot
    // be opened gets the error box and the program goes on without it.
    void insert_startup_images(const std::string (&images)[2]);
    void bring_to_front();

    // What the window does to the machine goes through here: used directly only
    // while a MachineHold lives (or before start-up and after shutdown), otherwise
    // through the machine's thread.
    MachineControl& control() { return *control_; }
    MachineThread& machine_thread() { return *thread_; }
    // A command for the machine, carried out between two frames (at once while the
    // window holds the machine).
    void send(MachineThread::Command command);
    // The machine itself, for tests that look inside it, once every command sent
    // so far has been carried out. While its thread is paused or held the machine
    // is then the caller's until the next command.
    Machine& machine();
    // What the window and the menus show of the machine: the status it last handed
    // over, or its status now while the window owns the machine.
    const MachineStatus& status();
    MainMenu& menu() { return *menu_; }
    // The Debug menu's windows, traces and layer switches.
    DebugUi& debug_ui() { return *debug_ui_; }
    DisplayWidget* display() { return display_; }
    // The status bar under the screen; null while it is not shown.
    FloppyStatusBar* floppy_status_bar() const { return status_bar_; }

    // ---- What the menu commands do ----
    // The full machine reset, and the MIDI reset sequence when it is asked for.
    void reset_machine();
    void choose_disk(int drive);
    // An existing image into drive 0 or 1 (drop, recent list, command line).
    bool insert_image(int drive, const std::string& path);
    void set_fullscreen(bool on);
    bool is_fullscreen() const { return fullscreen_; }
    // Lays the picture out at its size, scale and shape; a scaled picture sizes the
    // window to it and the status display when either has changed since the last
    // layout. Keeps the window on the screen.
    void relayout_window();
    // The same, and a scaled picture's window takes the scale's size even where
    // the user has resized it (a scale chosen from the menu).
    void size_to_picture();
    // Lamps, names and the drive commands' enabled states from the drive state.
    void refresh_status();
    void set_mouse_mode(bool on);
    bool mouse_mode() const { return mouse_mode_; }
    void open_settings();
    void open_about();
    // The presented picture as a PNG in the screenshot folder, asked for once.
    bool save_screenshot();
    bool choose_screenshot_folder();
    const std::string& last_screenshot() const { return last_screenshot_; }
    // Pause: the machine stands still (no frames, no sound) until it is undone.
    void set_paused(bool on);
    bool paused() const { return paused_; }
    // Turbo: No-Wait while it is on (its key held); off, No-Wait is as it was.
    void set_turbo(bool on);
    // A passing message (a screenshot saved, a state saved): in the status bar, or
    // over the picture while there is no status bar. Errors keep their box.
    void show_message(const QString& text);
    // The title as it stands: the disks, the speed (or why there is none: paused,
    // stopped in the debugger), the sound's troubles; update_title puts it up.
    QString title_text();
    void update_title();
    // Save states: slot 1-4 of the program directory, or (slot 0) a file the user
    // chooses. Saved and loaded on the machine's thread between two frames; the
    // window waits for the result. A refused file leaves the machine as it was,
    // after its message.
    void save_state(int slot);
    void load_state(int slot);
    // For the key that leaves the machine in full screen: the menu bar comes back
    // and its first menu opens.
    void open_host_menu();
    // GDB's remote protocol (frontend/qt/gdb_link.h): `set_startup_gdb` (--gdb) has
    // the server listen from start-up with the machine waiting for GDB before its
    // first instruction; "GDB Server ..." starts it later, or stops it. A port that
    // cannot be had gets the error box.
    void set_startup_gdb(const GdbEndpoint& endpoint) { startup_gdb_ = endpoint; }
    bool start_gdb_server(const GdbEndpoint& endpoint, bool wait_first);
    void stop_gdb_server();
    void open_gdb_server();
    GdbLink* gdb_link() const { return gdb_.get(); }
    // The host shortcut `s`'s key went down (or, for the ones that act on it, up).
    void run_shortcut(HostShortcut s, bool down);
    // The keys of the host shortcuts, as the settings last gave them.
    const ShortcutKeys& shortcuts() const { return shortcuts_; }
    // Whether the keys that type characters go to the machine by character (the
    // KeyMode setting, its automatic choice made).
    bool character_keys() const { return character_keys_; }
    // Ends the program the normal way (settings and SRAM saved) from outside, e.g.
    // on a signal: open dialogs are closed first.
    void request_close();

    // While the user is in a menu or the settings sheet the machine stands still and
    // the sound stops; other dialogs let both go on. Calls nest.
    void hold_machine();
    void release_machine();
    void hold_sound();
    void release_sound();
    bool machine_held() const { return machine_hold_ && bool(*machine_hold_); }

    // Runs `frames` frames now on the machine's thread, without pacing, and takes
    // what they handed over (tests drive the machine with it while it is paused).
    void run_frames(int frames);
    // Takes what the machine has handed over: its host call waiting for an answer,
    // the newest picture, the status, the title, then its reports, one error box
    // each.
    void take_machine_news();
    // Shows what the devices have reported and the machine has handed over, one
    // error box each.
    void show_reports();

    // HostDialogs. Called on the machine's thread, the boxes are shown on the
    // window's while the machine waits. The window makes its own title from the
    // status (title_text), so the machine's speed text is not shown.
    void message_box(std::string_view text) override;
    bool ask_yes_no(std::string_view text) override;
    void set_title(std::string_view title) override;
    Language language() const override { return language_; }
    // HostClock
    uint32_t ticks_ms() override;
    LocalTime local_time() override;
    // HostProgress
    void progress_begin(int maximum, std::string_view title) override;
    void progress_update(int value, std::string_view text) override;
    void progress_end() override;
    // HostFileChooser
    std::optional<std::string> choose_file(std::string_view title, std::string_view start_dir,
                                           const std::vector<FileFilter>& filters, bool save) override;
    std::optional<int> choose_item(std::string_view title, std::string_view question,
                                   const std::vector<std::string>& items, int preselected) override;
    // HostDisplay: a present copies the picture into the exchange with the window.
    bool display_init() override { return true; }
    void display_release() override {}
    PixelFormat pixel_format() const override { return PixelFormat{}; }
    void present(const uint16_t* back_buffer, int stride, Rect source) override;
    // HostAudio over SDL.
    bool audio_open(int rate, int frames) override { return audio_.open(rate, frames); }
    void audio_close() override { audio_.close(); }
    void audio_play() override { audio_.play(); }
    void audio_stop() override { audio_.stop(); }
    AudioRing* audio_ring() override { return audio_.ring(); }
    // HostMidi through RtMidi on the ALSA sequencer.
    bool midi_open() override { return midi_.open(); }
    void midi_close() override { midi_.close(); }
    void midi_short(uint32_t message) override { midi_.send_short(message); }
    void midi_long(const uint8_t* data, size_t length) override { midi_.send_long(data, length); }
    std::vector<std::string> midi_ports() override { return midi_.ports(); }
    bool midi_choose_port(std::string_view name) override { return midi_.choose_port(name); }
    // HostJoysticks over SDL.
    bool joystick_open() override { return joysticks_.open(); }
    void joystick_close() override { joysticks_.close(); }
    void joystick_activate(bool on) override { joysticks_.activate(on); }
    void joystick_update() override { joysticks_.update(); }
    JoystickState joystick_state(int n) override { return joysticks_.state(n); }
    std::string joystick_name(int n) override { return joysticks_.name(n); }
    std::string joystick_button_name(int n, int b) override { return joysticks_.button_name(n, b); }
    // HostMouse: the pointer captured by the emulated screen. The window's events
    // add up the movement; the machine's thread takes it.
    void mouse_capture(bool on) override;
    void mouse_read(int& dx, int& dy, int& buttons) override;
    // Host drives arrive with their device.

    // DisplayInput: keys and the mouse from the emulated screen.
    void display_key(const QKeyEvent& event, bool down) override;
    void display_mouse(const QMouseEvent& event) override;
    void display_focus_lost() override;

signals:
    void mouse_mode_changed(bool on);
    // A menu of the menu bar opened (true) or the last one closed (false).
    void menu_loop(bool open);

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    class Modal;

    // The machine's thread rings; the window takes the news in its event loop.
    static void wake(void* window);
    // F11: out of the machine, into the menus.
    void leave_machine();
    // Capture follows Mouse Mode (or full screen) and the window's activation.
    void update_mouse_capture();
    // The host pointer grabbed and hidden by the screen, or free.
    void capture_pointer(bool on);
    // Keys the guest saw go down and not yet up, released when the focus goes.
    void release_held_keys();
    // The key strokes gathered in strokes_, to the machine.
    void send_strokes();
    // The key mode and the shortcuts' keys from the settings (the machine held).
    void take_key_settings();
    // The keyboard back to the emulated screen once no menu is open: the menu bar
    // keeps it only while one of its menus is open.
    void return_keyboard();
    QPoint display_centre() const;

    // The window's place (not in full screen) into the settings.
    void record_position();
    // The picture's size at 1x, from the machine's status and the aspect setting.
    PictureSize picture_base();
    void take_picture();
    void status_changed();
    void present_again();
    void redraw_everything();
    void place_window();
    void show_status_display();
    void apply_settings();
    void on_menu_loop(bool open);
    void close_modal_widgets();
    void report_box(std::string_view text);

    // The language of the installed translation, which the machine's texts follow.
    const Language language_ = desktop_language();
    SdlAudio audio_;
    SdlJoysticks joysticks_;
    RtMidiOutput midi_;
    Host host_ = host();
    std::unique_ptr<Machine> machine_;
    std::unique_ptr<MachineControl> control_;
    std::unique_ptr<MachineThread> thread_;
    std::unique_ptr<GdbLink> gdb_;
    std::optional<GdbEndpoint> startup_gdb_;
    MachineStatus status_;
    int wake_fd_ = -1;
    QSocketNotifier* wake_notifier_ = nullptr;
    DisplayWidget* display_ = nullptr;
    MainMenu* menu_ = nullptr;
    DebugUi* debug_ui_ = nullptr;
    FloppyStatusBar* status_bar_ = nullptr;
    QProgressDialog* progress_ = nullptr;
    QString progress_title_;
    QElapsedTimer clock_;

    const bool xkb_scan_codes_;
    KeyRouter keys_;  // keys held down: what each sent to the machine, or the shortcut it ran
    ShortcutKeys shortcuts_;
    bool character_keys_ = false;
    std::vector<KeyStroke> strokes_;  // reused for each key event
    // The pointer in Mouse Mode: the window's thread adds up the movement since
    // the machine last read it; the machine's thread takes it.
    std::atomic<bool> pointer_captured_{false};
    std::atomic<int> pointer_dx_{0};
    std::atomic<int> pointer_dy_{0};
    std::atomic<int> pointer_buttons_{0};
    QPoint pointer_reference_;  // where the movement is measured from
    QPoint saved_cursor_;       // global position before the capture

    bool running_ = false;  // the machine started and has not shut down
    bool starting_ = false;
    bool fullscreen_ = false;
    bool mouse_mode_ = false;
    bool close_pending_ = false;
    bool placing_ = false;  // our own moves are not the user's
    bool showing_reports_ = false;
    int frame_holds_ = 0;
    std::optional<MachineHold> machine_hold_;  // while a menu or the settings sheet is open
    int sound_holds_ = 0;
    int modal_depth_ = 0;
    uint32_t status_seen_ = 0;
    // The window in the last layout: its picture at 1x, the scale, the status bar.
    struct WindowSizing {
        PictureSize base;
        int scale = 1;
        bool bar = false;
        bool operator==(const WindowSizing&) const = default;
    };
    std::optional<WindowSizing> sized_for_;
    QRect normal_geometry_;  // where the window goes back to after full screen
    bool was_maximized_ = false;
    bool restoring_ = false;  // coming back from full screen
    std::string last_screenshot_;
    bool paused_ = false;
    bool turbo_ = false;
    bool no_wait_before_turbo_ = false;
};

}  // namespace mivoda
