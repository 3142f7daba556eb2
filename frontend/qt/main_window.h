// The main window: the emulated screen in its client area, the frame loop, and the
// host services the machine asks of the desktop.
#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPoint>
#include <QTimer>
#include <bitset>
#include <memory>

#include "core/config.h"
#include "core/host.h"
#include "frontend/midi/rtmidi_output.h"
#include "frontend/qt/display_widget.h"
#include "frontend/sdl/sdl_audio.h"
#include "frontend/sdl/sdl_joysticks.h"

class QProgressDialog;

namespace mivoda {

class Machine;

class MainWindow final : public QMainWindow, public HostServices, public DisplayInput {
    Q_OBJECT
public:
    explicit MainWindow(const QString& program_dir);
    ~MainWindow() override;

    // Start-up from the configuration on: false when the machine could not start.
    bool start_machine();
    void bring_to_front();

    // HostDialogs
    void message_box(std::string_view text) override;
    bool ask_yes_no(std::string_view text) override;
    void set_title(std::string_view title) override;
    // HostClock
    uint32_t ticks_ms() override;
    LocalTime local_time() override;
    // HostProgress
    void progress_begin(int maximum) override;
    void progress_update(int value, std::string_view text) override;
    void progress_end() override;
    // HostFileChooser
    std::optional<std::string> choose_file(std::string_view title, std::string_view start_dir,
                                           const std::vector<FileFilter>& filters, bool save) override;
    // HostDisplay
    bool display_init() override { return true; }
    void display_release() override {}
    PixelFormat pixel_format() const override { return PixelFormat{}; }
    void present(const uint16_t* back_buffer, int stride, Rect source) override;
    // HostAudio over SDL.
    bool audio_open(int rate, int frames) override { return audio_.open(rate, frames); }
    void audio_close() override { audio_.close(); }
    void audio_play() override { audio_.play(); }
    void audio_stop() override { audio_.stop(); }
    int16_t* audio_buffer() override { return audio_.buffer(); }
    uint32_t audio_play_position() override { return audio_.play_position(); }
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
    // HostMouse: the pointer captured by the emulated screen.
    void mouse_capture(bool on) override;
    void mouse_read(int& dx, int& dy, int& buttons) override;
    // Host drives arrive with their device.

    // DisplayInput: keys and the mouse from the emulated screen.
    void display_key(const QKeyEvent& event, bool down) override;
    void display_mouse(const QMouseEvent& event) override;
    void display_focus_lost() override;

    // Mouse Mode (F12 and its menu entry): the pointer drives the machine's mouse
    // while the window is active.
    void set_mouse_mode(bool on);
    bool mouse_mode() const { return mouse_mode_; }

    Machine& machine() { return *machine_; }
    DisplayWidget* display() { return display_; }

signals:
    void mouse_mode_changed(bool on);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // F11: out of the machine, into the menus.
    void leave_machine();
    // Capture follows Mouse Mode (or full screen) and the window's activation.
    void update_mouse_capture();
    // Keys the guest saw go down and not yet up, released when the focus goes.
    void release_held_keys();
    QPoint display_centre() const;

    void frame_step();
    void schedule_next_frame();

    SdlAudio audio_;
    RtMidiOutput midi_;
    SdlJoysticks joysticks_;
    Host host_ = host();
    std::unique_ptr<Machine> machine_;
    DisplayWidget* display_ = nullptr;
    QProgressDialog* progress_ = nullptr;
    QTimer frame_timer_;
    QTimer speed_timer_;
    QElapsedTimer clock_;

    const bool xkb_scan_codes_;
    std::bitset<kKeyMapSize> held_keys_;
    bool mouse_mode_ = false;
    bool mouse_captured_ = false;
    QPoint pointer_;            // last pointer position in the screen widget
    QPoint pointer_reference_;  // where the last read left it
    QPoint saved_cursor_;       // global position before the capture
    int mouse_buttons_ = 0;
};

}  // namespace mivoda
