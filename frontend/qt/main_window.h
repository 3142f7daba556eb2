// The main window: the emulated screen in its client area, the frame loop, and the
// host services the machine asks of the desktop.
#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QTimer>
#include <memory>

#include "core/host.h"
#include "frontend/midi/rtmidi_output.h"
#include "frontend/sdl/sdl_audio.h"

class QProgressDialog;

namespace mivoda {

class DisplayWidget;
class Machine;

class MainWindow final : public QMainWindow, public HostServices {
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
    // Joysticks, mouse and host drives arrive with their devices.

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void frame_step();
    void schedule_next_frame();

    SdlAudio audio_;
    RtMidiOutput midi_;
    Host host_ = host();
    std::unique_ptr<Machine> machine_;
    DisplayWidget* display_ = nullptr;
    QProgressDialog* progress_ = nullptr;
    QTimer frame_timer_;
    QTimer speed_timer_;
    QElapsedTimer clock_;
};

}  // namespace mivoda
