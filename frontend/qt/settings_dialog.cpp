/*
 * Builds the settings sheet, whose controls write straight into the machine's live Settings as the
 * user works them. Each page built here first loads its controls from the settings and connects
 * the handlers that store afterwards, so opening the sheet changes nothing by itself.
 * SettingsDialog copies the settings and the key table before it creates the pages; OK therefore
 * has nothing left to store, while reject() assigns the copies back. The pages keep references to
 * the live objects, which must outlive the sheet and be restored in place, not replaced.
 */
#include "frontend/qt/settings_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

#include "machine/machine_control.h"
#include "frontend/qt/host_keys_page.h"
#include "frontend/qt/keyboard_page.h"

namespace mivoda {

namespace {

// A text the settings file can hold whole, or nothing.
bool fits_setting(const std::string& s) { return s.size() <= kSettingStringMax; }

// Builds a slider and its figure label; storing the value is left to the caller, who connects
// valueChanged afterwards. A stored value outside lo..hi is clamped for display only: a buffer
// size of 500 shows as 200 in a range of 10 to 200, but the setting stays 500 until the slider
// moves.
SliderRow make_slider(QWidget* parent, const char* name, int lo, int hi, int value, QString (*figure)(int)) {
    SliderRow row;
    row.slider = new QSlider(Qt::Horizontal, parent);
    row.slider->setObjectName(name);
    row.slider->setRange(lo, hi);
    row.slider->setValue(std::clamp(value, lo, hi));
    row.figure = new QLabel(figure(row.slider->value()), parent);
    row.figure->setObjectName(QString(name) + "_figure");
    // Room for the widest figure expected plus a small margin, so that the sliders do not change
    // width as the digits change.
    row.figure->setMinimumWidth(row.figure->fontMetrics().horizontalAdvance("x0.00") + 4);
    QObject::connect(row.slider, &QSlider::valueChanged, row.figure,
                     [label = row.figure, figure](int v) { label->setText(figure(v)); });
    return row;
}

QString plain_figure(int v) { return QString::number(v); }
// The value counts tenths, split with integer arithmetic: 15 gives "x1.5" and 7 gives "x0.7". Only
// meant for values that are not negative.
QString speed_figure(int v) { return QString("x%1.%2").arg(v / 10).arg(v % 10); }

// The label is created without a parent, and the slider and figure belong to the page. Adding them
// to a grid that is already installed on a group box makes all three children of that box.
void add_slider(QGridLayout* grid, int row, const QString& label, const SliderRow& s) {
    grid->addWidget(new QLabel(label), row, 0);
    grid->addWidget(s.slider, row, 1);
    grid->addWidget(s.figure, row, 2);
}

// The box is set from the field before the connection is made, so creating it writes nothing. The
// handler keeps a reference to the field, not a copy: the field must live as long as the box and
// its parent. Handlers that a caller connects to toggled later run after this one and so find the
// field already updated.
QCheckBox* make_check(QWidget* parent, const char* name, const QString& text, bool& field) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    box->setChecked(field);
    QObject::connect(box, &QCheckBox::toggled, parent, [&field](bool on) { field = on; });
    return box;
}

// Has no parent until the caller puts it into a layout, which then hands it to the layout's
// widget.
QLabel* note(const QString& text) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

}  // namespace

// ---- OPM/ADPCM ----

SoundPage::SoundPage(Settings& s, QWidget* parent) : QWidget(parent), s_(s) {
    setObjectName("page_sound");
    auto* rate_box = new QGroupBox(tr("Sampling rate"), this);
    auto* rate_row = new QHBoxLayout(rate_box);
    rates_ = new QButtonGroup(this);
    const QString rate_texts[] = {tr("No sound"), "11kHz", "22kHz", "44kHz", "48kHz"};
    for (int i = 0; i < 5; ++i) {
        auto* b = new QRadioButton(rate_texts[i], rate_box);
        // The button's id in the group is its index in kRates, and the texts above must stay in
        // the same order as that table. The object name carries the rate itself, so index 3 is
        // "rate_44100".
        b->setObjectName(QString("rate_%1").arg(kRates[i]));
        rates_->addButton(b, i);
        rate_row->addWidget(b);
        // A stored rate that is not in the table leaves all buttons unchecked, and the setting is
        // kept until the user clicks one.
        if (s_.SampleRate == kRates[i]) b->setChecked(true);
    }
    // idClicked comes from clicks and not from setChecked, so the initial selection above stores
    // nothing. The rate is stored before update_enables, which reads it back from the settings.
    connect(rates_, &QButtonGroup::idClicked, this, [this](int i) {
        s_.SampleRate = kRates[i];
        update_enables();
    });

    buffer_ = make_slider(this, "buffer_size", 10, 200, s_.BufferSize, plain_figure);
    pcm_ = make_slider(this, "pcm_volume", 0, 16, s_.PCM_Volume, plain_figure);
    opm_ = make_slider(this, "opm_volume", 0, 16, s_.OPM_Volume, plain_figure);
    mercury_ = make_slider(this, "mcr_volume", 0, 16, s_.MCR_Volume, plain_figure);
    connect(buffer_.slider, &QSlider::valueChanged, this, [this](int v) { s_.BufferSize = v; });
    connect(pcm_.slider, &QSlider::valueChanged, this, [this](int v) { s_.PCM_Volume = v; });
    connect(opm_.slider, &QSlider::valueChanged, this, [this](int v) { s_.OPM_Volume = v; });
    connect(mercury_.slider, &QSlider::valueChanged, this, [this](int v) { s_.MCR_Volume = v; });

    auto* levels = new QGroupBox(tr("Buffer and volumes"), this);
    auto* grid = new QGridLayout(levels);
    add_slider(grid, 0, tr("Buffer size"), buffer_);
    add_slider(grid, 1, tr("ADPCM volume"), pcm_);
    add_slider(grid, 2, tr("FM volume"), opm_);
    add_slider(grid, 3, tr("Mercury volume"), mercury_);

    alert_ = make_check(this, "ds_alert", tr("Warn when the sound output cannot be used"), s_.DSAlert);

    auto* column = new QVBoxLayout(this);
    column->addWidget(rate_box);
    column->addWidget(levels);
    column->addWidget(alert_);
    column->addWidget(note(tr("The sampling rate and the buffer size take effect at the next start.")));
    column->addStretch(1);
    update_enables();
}

QRadioButton* SoundPage::rate_button(int index) const { return qobject_cast<QRadioButton*>(rates_->button(index)); }

// Only the buffer size depends on there being sound output; the volumes can be set even with "No
// sound" chosen.
void SoundPage::update_enables() {
    const bool sound = s_.SampleRate != 0;
    buffer_.slider->setEnabled(sound);
    buffer_.figure->setEnabled(sound);
}

// ---- MIDI ----

MidiPage::MidiPage(Settings& s, HostFileChooser& files, HostMidi& midi, QWidget* parent)
    : QWidget(parent), s_(s), files_(files) {
    setObjectName("page_midi");
    enabled_ = make_check(this, "midi_sw", tr("Use MIDI"), s_.MIDI_SW);
    // Connected after the handler in make_check, but update_enables reads the check box itself, so
    // it does not depend on that order.
    connect(enabled_, &QCheckBox::toggled, this, [this] { update_enables(); });
    port_ = new QComboBox(this);
    port_->setObjectName("midi_port");
    // The empty string as item data stands for the first port: choosing this entry stores an empty
    // name, and an empty stored name finds this entry again below.
    port_->addItem(tr("(the first port found)"), QString());
    for (const std::string& name : midi.midi_ports())
        port_->addItem(QString::fromStdString(name), QString::fromStdString(name));
    // A port chosen before that is not there now stays chosen, shown as missing.
    const QString chosen = QString::fromStdString(s_.MIDI_Port);
    if (port_->findData(chosen) < 0) port_->addItem(tr("%1 (not found)").arg(chosen), chosen);
    port_->setCurrentIndex(port_->findData(chosen));
    // activated is sent only for a choice by the user, so filling the list and selecting the
    // stored port leave the setting alone. The name is taken from the item data, because the
    // visible text may carry the "not found" remark.
    connect(port_, &QComboBox::activated, this, [this](int i) {
        const std::string name = port_->itemData(i).toString().toStdString();
        if (fits_setting(name)) s_.MIDI_Port = name;
    });
    type_ = new QComboBox(this);
    type_->setObjectName("midi_type");
    type_->addItems({tr("LA (MT-32)"), tr("General MIDI (GM)"), tr("Roland GS"), tr("Yamaha XG")});
    // The index in the list is the stored number, so the order of the items is part of the
    // settings format. A number outside 0..3 shows no selection and stays stored until the user
    // picks a type.
    type_->setCurrentIndex(s_.MIDI_Type >= 0 && s_.MIDI_Type < 4 ? s_.MIDI_Type : -1);
    connect(type_, &QComboBox::activated, this, [this](int i) { s_.MIDI_Type = i; });
    reset_ = make_check(this, "midi_reset", tr("Reset the MIDI module with the machine"), s_.MIDI_Reset);
    mapping_ = make_check(this, "tone_mapping", tr("Use tone mapping"), s_.ToneMapping);
    map_file_ = new QLineEdit(QString::fromStdString(s_.ToneMapFile), this);
    map_file_->setObjectName("tone_map_file");
    map_file_->setReadOnly(true);
    browse_ = new QPushButton(tr("Browse..."), this);
    browse_->setObjectName("tone_map_browse");
    connect(browse_, &QPushButton::clicked, this, [this] {
        // The dialog starts in the folder of the present tone map; without one, an empty start is
        // passed on.
        const std::string start = s_.ToneMapFile.empty()
                                      ? std::string()
                                      : QFileInfo(QString::fromStdString(s_.ToneMapFile)).absolutePath().toStdString();
        const std::optional<std::string> chosen =
            files_.choose_file(tr("Choose a tone map file").toStdString(), start,
                               {{tr("MIMPI tone map files (*.def)").toStdString(), {"*.def"}},
                                {tr("All files (*.*)").toStdString(), {"*.*"}}},
                               false);
        // A cancelled dialog, an empty name or one too long for the settings file leaves both the
        // setting and the shown name as they were.
        if (!chosen || chosen->empty() || !fits_setting(*chosen)) return;
        s_.ToneMapFile = *chosen;
        map_file_->setText(QString::fromStdString(*chosen));
    });

    auto* form = new QFormLayout;
    form->addRow(tr("Output port"), port_);
    form->addRow(tr("Module type"), type_);
    auto* file_row = new QHBoxLayout;
    file_row->addWidget(map_file_, 1);
    file_row->addWidget(browse_);
    auto* map_box = new QGroupBox(tr("Tone mapping"), this);
    auto* map_column = new QVBoxLayout(map_box);
    map_column->addWidget(mapping_);
    map_column->addLayout(file_row);

    auto* column = new QVBoxLayout(this);
    column->addWidget(enabled_);
    column->addLayout(form);
    column->addWidget(reset_);
    column->addWidget(map_box);
    column->addWidget(note(tr("Switching MIDI on or off takes effect at the next start.")));
    column->addStretch(1);
    update_enables();
}

// Greys out everything that has no use without MIDI, but keeps the values. The switch itself is
// not in the list, or it could not be turned on again.
void MidiPage::update_enables() {
    const bool on = enabled_->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{port_, type_, reset_, mapping_, map_file_, browse_})
        w->setEnabled(on);
}

// ---- Joysticks ----

JoystickPage::JoystickPage(MachineControl& m, QWidget* parent) : QWidget(parent), s_(m.settings()) {
    setObjectName("page_joystick");
    HostJoysticks& host = m.host().joysticks;
    auto* column = new QVBoxLayout(this);
    for (int j = 0; j < kJoysticks; ++j) {
        // Name and presence are read once, while the page is built; a joystick plugged in later
        // shows up when the sheet is next opened.
        const std::string device = host.joystick_name(j);
        const bool present = host.joystick_state(j).status != JoystickStatus::Absent;
        auto* box = new QGroupBox(tr("Joystick %1").arg(j + 1), this);
        auto* grid = new QGridLayout(box);
        const QString shown = device.empty() ? tr("Unknown device") : QString::fromStdString(device);
        names_[j] = new QLabel(present ? shown : tr_text(kNoJoystick), box);
        names_[j]->setObjectName(QString("joy%1_name").arg(j + 1));
        grid->addWidget(names_[j], 0, 0, 1, 4);
        // The host's buttons by name, as far as it names them.
        QStringList names;
        // Stops at the first button without a name, and in any case before kNoButtonValue: 32
        // means "None" in the settings, so host buttons can only be numbered 0 to 31. An absent
        // joystick yields no names at all.
        for (int b = 0; present && b < kNoButtonValue; ++b) {
            const std::string n = host.joystick_button_name(j, b);
            if (n.empty()) break;
            names << QString::fromStdString(n);
        }
        for (int b = 0; b < kJoyButtons; ++b) {
            auto* combo = new QComboBox(box);
            combo->setObjectName(QString("joy%1_button%2").arg(j + 1).arg(b + 1));
            // Every entry carries its host button number as data, which differs from its position:
            // "None" is entry 0 with 32, and host button 0 is entry 1.
            combo->addItem(tr_text(kNoButton), kNoButtonValue);
            for (int k = 0; k < names.size(); ++k) combo->addItem(names[k], k);
            // A button the host does not name (or no joystick at all) keeps its entry.
            const int value = s_.JoyButton[j][b];
            if (value != kNoButtonValue && combo->findData(value) < 0)
                combo->addItem(tr("Host button %1").arg(value + 1), value);
            // The entry is found by its data. With two named buttons and a stored 5, the list
            // holds 32, 0 and 1; "Host button 6" was then added with 5, and entry 3 is selected.
            combo->setCurrentIndex(combo->findData(value));
            // Stores the entry's data and not its index. j, b and combo are captured by value, as
            // the loops move on before the handler runs.
            connect(combo, &QComboBox::activated, this,
                    [this, combo, j, b](int index) { s_.JoyButton[j][b] = combo->itemData(index).toInt(); });
            buttons_[j][b] = combo;
            // Two buttons to a row, each a label and a list, under the name in row 0: button 1
            // takes row 1, columns 0 and 1; button 4 (b = 3) takes row 2, columns 2 and 3.
            grid->addWidget(new QLabel(tr("Button %1").arg(b + 1), box), 1 + b / 2, (b % 2) * 2);
            grid->addWidget(combo, 1 + b / 2, (b % 2) * 2 + 1);
        }
        column->addWidget(box);
    }
    swap_ = make_check(this, "joy_swap", tr("Swap joysticks 1 and 2"), s_.JoySwap);
    column->addWidget(swap_);
    column->addStretch(1);
}

// ---- Mouse ----

MousePage::MousePage(Settings& s, QWidget* parent) : QWidget(parent) {
    setObjectName("page_mouse");
    // The setting counts tenths, so the range runs from x0.1 to x2.0.
    speed_ = make_slider(this, "mouse_speed", 1, 20, s.MouseSpeed, speed_figure);
    // Captures the settings themselves by reference, since this page keeps no member for them;
    // they must outlive the page.
    connect(speed_.slider, &QSlider::valueChanged, this, [&s](int v) { s.MouseSpeed = v; });
    auto* box = new QGroupBox(tr("Mouse speed"), this);
    auto* grid = new QGridLayout(box);
    add_slider(grid, 0, tr("Speed"), speed_);
    auto* column = new QVBoxLayout(this);
    column->addWidget(box);
    column->addStretch(1);
}

// ---- Misc ----

MiscPage::MiscPage(MachineControl& m, QWidget* parent) : QWidget(parent), m_(m) {
    setObjectName("page_misc");
    Settings& s = m.settings();
    status_window_ = make_check(this, "fdd_stat_win", tr("Show the floppy status bar in a window"), s.FDDStatWin);
    status_full_ = make_check(this, "fdd_stat_full", tr("Show the floppy status in full screen"), s.FDDStatFullScr);
    // Connected after make_check's own handler, so whoever receives status_display_changed already
    // finds the new value in the settings.
    for (QCheckBox* box : {status_window_, status_full_})
        connect(box, &QCheckBox::toggled, this, &MiscPage::status_display_changed);

    auto* hdd_box = new QGroupBox(tr("Hard disks (SASI)"), this);
    unit_ = new QComboBox(hdd_box);
    unit_->setObjectName("hdd_unit");
    // Units are added in order from 0, so the list's current index can be used directly as the
    // index into HDD. The handler for a change of unit is connected later, when the file field it
    // fills exists.
    for (int u = 0; u < kHddUnits; ++u) unit_->addItem(QString("HDD%1").arg(u), u);
    hdd_file_ = new QLineEdit(hdd_box);
    hdd_file_->setObjectName("hdd_file");
    hdd_browse_ = new QPushButton(tr("Browse..."), hdd_box);
    hdd_browse_->setObjectName("hdd_browse");
    connect(unit_, &QComboBox::currentIndexChanged, this, [this] { show_unit(); });
    // textEdited reports typing only, not setText, so show_unit can fill the field without writing
    // back into the settings. A name the settings file cannot hold whole is not stored.
    connect(hdd_file_, &QLineEdit::textEdited, this, [this](const QString& text) {
        const std::string name = text.toStdString();
        if (fits_setting(name)) m_.settings().HDD[unit_->currentIndex()] = name;
    });
    connect(hdd_browse_, &QPushButton::clicked, this, [this] {
        // A true result means the unit's image may have changed, so the field is read again from
        // the settings.
        if (m_.choose_hard_disk(unit_->currentIndex())) show_unit();
        // A failed creation is reported: shown now, over the sheet.
        m_.show_reports();
    });
    auto* hdd_row = new QHBoxLayout(hdd_box);
    hdd_row->addWidget(unit_);
    hdd_row->addWidget(hdd_file_, 1);
    hdd_row->addWidget(hdd_browse_);

    sram_warning_ = make_check(this, "sram_boot_warning",
                               tr("Warn before booting from SRAM, and check the SRAM for viruses"), s.SRAMBootWarning);
    long_names_ = make_check(this, "windrv_lfn", tr("Long file names on the host drives (WinDrv)"), s.WinDrvLFN);
    hide_floppies_ =
        make_check(this, "windrv_fdd", tr("Leave floppy drives out of the host drives (WinDrv)"), s.WinDrvFDD);

    auto* folder_box = new QGroupBox(tr("Host folders for WinDrv (each becomes a drive, in this order)"), this);
    folders_ = new QListWidget(folder_box);
    folders_->setObjectName("windrv_folders");
    folder_add_ = new QPushButton(tr("Add..."), folder_box);
    folder_add_->setObjectName("windrv_add");
    folder_remove_ = new QPushButton(tr("Remove"), folder_box);
    folder_remove_->setObjectName("windrv_remove");
    folder_up_ = new QPushButton(tr("Up"), folder_box);
    folder_up_->setObjectName("windrv_up");
    folder_down_ = new QPushButton(tr("Down"), folder_box);
    folder_down_->setObjectName("windrv_down");
    connect(folder_add_, &QPushButton::clicked, this, [this] {
        QFileDialog dialog(this, tr("Choose a folder for WinDrv"), QDir::homePath());
        dialog.setObjectName("mivoda_folder_dialog");
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            add_folder(dialog.selectedFiles().first().toStdString());
    });
    // Removing row 2 of three folders leaves two, and min(2, 1) selects the new last row. Removing
    // the only folder gives -1, which selects nothing.
    connect(folder_remove_, &QPushButton::clicked, this, [this] {
        const int row = folders_->currentRow();
        std::vector<std::string> list = folder_list();
        if (row < 0 || row >= int(list.size())) return;
        list.erase(list.begin() + row);
        store_folders(list, std::min(row, int(list.size()) - 1));
    });
    // Swaps the selected folder with its neighbour and keeps it selected. Moving the first one up
    // gives to = -1 and moving the last one down gives to = size; both do nothing, as does a click
    // with no row selected.
    auto move = [this](int step) {
        const int row = folders_->currentRow();
        std::vector<std::string> list = folder_list();
        const int to = row + step;
        if (row < 0 || to < 0 || to >= int(list.size())) return;
        std::swap(list[size_t(row)], list[size_t(to)]);
        store_folders(list, to);
    };
    // The lambda is copied into each connection, because the local one is gone once the
    // constructor returns.
    connect(folder_up_, &QPushButton::clicked, this, [move] { move(-1); });
    connect(folder_down_, &QPushButton::clicked, this, [move] { move(+1); });
    auto* folder_buttons = new QVBoxLayout;
    for (QPushButton* b : {folder_add_, folder_remove_, folder_up_, folder_down_}) folder_buttons->addWidget(b);
    folder_buttons->addStretch(1);
    auto* folder_row = new QHBoxLayout(folder_box);
    folder_row->addWidget(folders_, 1);
    folder_row->addLayout(folder_buttons);

    auto* column = new QVBoxLayout(this);
    column->addWidget(status_window_);
    column->addWidget(status_full_);
    column->addWidget(hdd_box);
    column->addWidget(sram_warning_);
    column->addWidget(long_names_);
    column->addWidget(hide_floppies_);
    column->addWidget(folder_box, 1);
    column->addWidget(note(tr("The hard disk and WinDrv settings take effect at the next reset.")));
    // The first fill, done last because both calls use widgets created above. show_folders ignores
    // the row 0 when there are no folders.
    show_unit();
    show_folders(0);
}

// The settings are the only store of the list: each change to it reads it here, edits the copy and
// hands it to store_folders. Rows in the widget match indexes in this vector.
std::vector<std::string> MiscPage::folder_list() const {
    std::vector<std::string> list;
    for (const std::string& dir : m_.settings().WinDrvDir) {
        if (dir.empty()) break;  // the first empty entry ends the list
        list.push_back(dir);
    }
    return list;
}

// Writes all kWinDrvDirs entries, blanking those past the end of the list, so that no old folder
// remains behind it and the used entries stay without gaps. That matters because folder_list stops
// at the first empty one. The widget is then rebuilt from what was stored.
void MiscPage::store_folders(const std::vector<std::string>& list, int current) {
    for (int i = 0; i < kWinDrvDirs; ++i)
        m_.settings().WinDrvDir[i] = size_t(i) < list.size() ? list[size_t(i)] : std::string();
    show_folders(current);
}

// Rebuilds the widget from the settings. The selection is lost with clear(), so the caller passes
// the row to select; a row outside the list leaves none selected.
void MiscPage::show_folders(int current) {
    const std::vector<std::string> list = folder_list();
    folders_->clear();
    for (const std::string& dir : list) folders_->addItem(QString::fromStdString(dir));
    if (current >= 0 && current < folders_->count()) folders_->setCurrentRow(current);
    // The add button goes off when the last entry is used and comes back after a removal.
    folder_add_->setEnabled(list.size() < size_t(kWinDrvDirs));
}

// An empty path must be refused, since storing one would end the list at that point. The check for
// a full list is repeated here because callers can come in without the add button. Duplicates are
// found by comparing the whole text. The new folder becomes the selected one.
bool MiscPage::add_folder(const std::string& path) {
    std::vector<std::string> list = folder_list();
    if (path.empty() || !fits_setting(path) || list.size() >= size_t(kWinDrvDirs) ||
        std::find(list.begin(), list.end(), path) != list.end())
        return false;
    list.push_back(path);
    store_folders(list, int(list.size()) - 1);
    return true;
}

// Shows the selected unit's image name as stored, replacing whatever the field held; with no unit
// selected the field is emptied.
void MiscPage::show_unit() {
    const int u = unit_->currentIndex();
    hdd_file_->setText(u >= 0 ? QString::fromStdString(m_.settings().HDD[u]) : QString());
}

// ---- The sheet ----

SettingsDialog::SettingsDialog(MachineControl& m, HostFileChooser& files, QWidget* parent)
    : QDialog(parent), m_(m), saved_settings_(m.settings()), saved_keys_(m.key_map()) {
    setObjectName("mivoda_settings");
    setWindowTitle(tr("Mivoda Settings"));
    pages_ = new QTabWidget(this);
    sound_ = new SoundPage(m.settings(), pages_);
    midi_ = new MidiPage(m.settings(), files, m.host().midi, pages_);
    keyboard_ = new KeyboardPage(m.key_map(), pages_);
    host_keys_ = new HostKeysPage(m.settings(), pages_);
    joystick_ = new JoystickPage(m, pages_);
    mouse_ = new MousePage(m.settings(), pages_);
    misc_ = new MiscPage(m, pages_);
    // The order of the tabs follows these calls, not the order of creation above.
    pages_->addTab(sound_, "OPM/ADPCM");
    pages_->addTab(midi_, "MIDI");
    pages_->addTab(keyboard_, tr("Keyboard"));
    pages_->addTab(joystick_, tr("Joystick"));
    pages_->addTab(mouse_, tr("Mouse"));
    pages_->addTab(misc_, tr("Other"));
    pages_->addTab(host_keys_, tr("Host Keys"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName("settings_buttons");
    // Accepting only closes the sheet, as the changes are already in the live settings.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SettingsDialog::reject);
    auto* column = new QVBoxLayout(this);
    column->addWidget(pages_);
    column->addWidget(buttons);
}

// Assigns the saved values into the existing objects, so references held by the pages and others
// stay valid.
void SettingsDialog::reject() {
    // The window's place is not the sheet's to undo: it may have moved meanwhile.
    Settings& s = m_.settings();
    // Read before the assignment below overwrites them. If the window stood at x = 100 when the
    // sheet opened and is at 300 now, the restored settings keep 300.
    const int32_t x = s.WinPosX, y = s.WinPosY;
    s = saved_settings_;
    s.WinPosX = x;
    s.WinPosY = y;
    m_.key_map() = saved_keys_;
    QDialog::reject();
}

}  // namespace mivoda
