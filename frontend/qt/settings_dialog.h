// The settings sheet, "Mivoda Settings": six pages that edit the live settings
// (and the key assignment table) as the controls change; Cancel puts back what
// was there when the sheet opened.
#pragma once

#include <QDialog>
#include <QWidget>
#include <string>
#include <vector>

#include "core/settings.h"
#include "frontend/qt/translations.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabWidget;

namespace mivoda {

class MachineControl;
class HostFileChooser;
class HostMidi;

// Texts the tests look for too, in the user's language through tr_text.
inline constexpr const char* kNoJoystick = QT_TR_NOOP("Not connected");
inline constexpr const char* kNoButton = QT_TR_NOOP("None");
inline constexpr int kNoButtonValue = 32;

// A slider with the figure beside it.
struct SliderRow {
    QSlider* slider = nullptr;
    QLabel* figure = nullptr;
};

// "OPM/ADPCM": output rate, buffer length, the three volumes, the start-up warning.
class SoundPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRates[] = {0, 11025, 22050, 44100, 48000};

    SoundPage(Settings& settings, QWidget* parent = nullptr);
    QRadioButton* rate_button(int index) const;
    const SliderRow& buffer() const { return buffer_; }
    const SliderRow& pcm() const { return pcm_; }
    const SliderRow& opm() const { return opm_; }
    const SliderRow& mercury() const { return mercury_; }
    QCheckBox* alert() const { return alert_; }

private:
    void update_enables();

    Settings& s_;
    QButtonGroup* rates_ = nullptr;
    SliderRow buffer_, pcm_, opm_, mercury_;
    QCheckBox* alert_ = nullptr;
};

// "MIDI": on/off, module type, reset with the machine, the tone map.
class MidiPage final : public QWidget {
    Q_OBJECT
public:
    MidiPage(Settings& settings, HostFileChooser& files, HostMidi& midi, QWidget* parent = nullptr);
    QCheckBox* enabled() const { return enabled_; }
    // The host output port: the first one found, or one by name.
    QComboBox* port() const { return port_; }
    QComboBox* type() const { return type_; }
    QCheckBox* reset() const { return reset_; }
    QCheckBox* mapping() const { return mapping_; }
    QLineEdit* map_file() const { return map_file_; }
    QPushButton* browse() const { return browse_; }

private:
    void update_enables();

    Settings& s_;
    HostFileChooser& files_;
    QCheckBox* enabled_ = nullptr;
    QComboBox* port_ = nullptr;
    QComboBox* type_ = nullptr;
    QCheckBox* reset_ = nullptr;
    QCheckBox* mapping_ = nullptr;
    QLineEdit* map_file_ = nullptr;
    QPushButton* browse_ = nullptr;
};

// "Joystick": which host button feeds each of the four buttons of both
// joysticks, and the swap switch.
class JoystickPage final : public QWidget {
    Q_OBJECT
public:
    JoystickPage(MachineControl& machine, QWidget* parent = nullptr);
    QComboBox* button(int joystick, int button) const { return buttons_[joystick][button]; }
    QLabel* name(int joystick) const { return names_[joystick]; }
    QCheckBox* swap() const { return swap_; }

private:
    Settings& s_;
    QComboBox* buttons_[kJoysticks][kJoyButtons] = {};
    QLabel* names_[kJoysticks] = {};
    QCheckBox* swap_ = nullptr;
};

// "Mouse": the speed.
class MousePage final : public QWidget {
    Q_OBJECT
public:
    MousePage(Settings& settings, QWidget* parent = nullptr);
    const SliderRow& speed() const { return speed_; }

private:
    SliderRow speed_;
};

// "Other": the status display, the hard-disk images, SRAM and host-drive switches.
class MiscPage final : public QWidget {
    Q_OBJECT
public:
    MiscPage(MachineControl& machine, QWidget* parent = nullptr);
    QCheckBox* status_window() const { return status_window_; }
    QCheckBox* status_full_screen() const { return status_full_; }
    QComboBox* hdd_unit() const { return unit_; }
    QLineEdit* hdd_file() const { return hdd_file_; }
    QPushButton* hdd_browse() const { return hdd_browse_; }
    QCheckBox* sram_warning() const { return sram_warning_; }
    QCheckBox* long_names() const { return long_names_; }
    QCheckBox* hide_floppies() const { return hide_floppies_; }
    // The host folders the guest sees as drives, in order, and their buttons.
    QListWidget* folders() const { return folders_; }
    QPushButton* folder_add() const { return folder_add_; }
    QPushButton* folder_remove() const { return folder_remove_; }
    QPushButton* folder_up() const { return folder_up_; }
    QPushButton* folder_down() const { return folder_down_; }
    // Adds a folder at the end of the list, as the add button does once the user
    // has picked it; false when the list is full, holds it already, or the
    // settings file could not keep its name.
    bool add_folder(const std::string& path);

signals:
    // One of the status display's switches changed the live settings: the window
    // shows or hides the display now, as the sheet applies every change at once.
    void status_display_changed();

private:
    void show_unit();
    void show_folders(int current);
    void store_folders(const std::vector<std::string>& list, int current);
    std::vector<std::string> folder_list() const;

    MachineControl& m_;
    QCheckBox* status_window_ = nullptr;
    QCheckBox* status_full_ = nullptr;
    QComboBox* unit_ = nullptr;
    QLineEdit* hdd_file_ = nullptr;
    QPushButton* hdd_browse_ = nullptr;
    QCheckBox* sram_warning_ = nullptr;
    QCheckBox* long_names_ = nullptr;
    QCheckBox* hide_floppies_ = nullptr;
    QListWidget* folders_ = nullptr;
    QPushButton* folder_add_ = nullptr;
    QPushButton* folder_remove_ = nullptr;
    QPushButton* folder_up_ = nullptr;
    QPushButton* folder_down_ = nullptr;
};

class HostKeysPage;
class KeyboardPage;

class SettingsDialog final : public QDialog {
    Q_OBJECT
public:
    SettingsDialog(MachineControl& machine, HostFileChooser& files, QWidget* parent = nullptr);

    QTabWidget* pages() const { return pages_; }
    SoundPage* sound_page() const { return sound_; }
    MidiPage* midi_page() const { return midi_; }
    KeyboardPage* keyboard_page() const { return keyboard_; }
    // How keys reach the machine and the host shortcuts' keys.
    HostKeysPage* host_keys_page() const { return host_keys_; }
    JoystickPage* joystick_page() const { return joystick_; }
    MousePage* mouse_page() const { return mouse_; }
    MiscPage* misc_page() const { return misc_; }

public slots:
    // Cancel, Escape or the close box: everything back as it was at opening.
    void reject() override;

private:
    MachineControl& m_;
    Settings saved_settings_;
    KeyMapTable saved_keys_{};
    QTabWidget* pages_ = nullptr;
    SoundPage* sound_ = nullptr;
    MidiPage* midi_ = nullptr;
    KeyboardPage* keyboard_ = nullptr;
    HostKeysPage* host_keys_ = nullptr;
    JoystickPage* joystick_ = nullptr;
    MousePage* mouse_ = nullptr;
    MiscPage* misc_ = nullptr;
};

}  // namespace mivoda
