// The settings sheet: its pages, each control editing its setting at once, the
// enabling rules, Cancel restoring the settings and the key table, the file
// dialogs of the tone map and the hard disks.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <csignal>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "machine/machine.h"
#include "desktop_fixture.h"
#include "devices/sasi.h"
#include "frontend/qt/item_dialog.h"
#include "frontend/qt/settings_dialog.h"

namespace mivoda {
namespace {

using test::StartedWindow;

// The array fixes both the wording and the order of the first six tabs, since each title is
// compared at its own index. The tab after them is counted in the 7 and checked by itself below.
TEST(SettingsDialog, SixPagesInOrder) {
    StartedWindow w;
    ASSERT_TRUE(w.window);
    // The sheet is never shown here: its widgets exist once it is constructed, so a test can read
    // and click them without a modal loop.
    SettingsDialog d(w->control(), *w);
    EXPECT_EQ(d.windowTitle().toStdString(), "Mivoda Settings");
    const char* const titles[] = {"OPM/ADPCM", "MIDI", "Keyboard", "Joystick", "Mouse", "Other"};
    ASSERT_EQ(d.pages()->count(), 7);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(d.pages()->tabText(i).toStdString(), titles[i]);
    EXPECT_EQ(d.pages()->tabText(6).toStdString(), "Host Keys");  // the program's own keys, after the machine's
}

// Each case pairs one action on a control with a test on the settings. The cases run one by one in
// a fresh window with a fresh sheet, so a change left by one case cannot make a later one pass.
TEST(SettingsDialog, ControlsEditTheLiveSettings) {
    struct Case {
        const char* name;
        std::function<void(SettingsDialog&)> act;
        std::function<bool(const Settings&)> changed;
    };
    // The check has to be false before the action. That is why switches that start on are tested
    // with a negation, as in !s.DSAlert, and those that start off are tested as they are. A new
    // case whose target equals the starting value stops at the ASSERT_FALSE in the loop.
    const Case cases[] = {
        {"no sound", [](SettingsDialog& d) { d.sound_page()->rate_button(0)->click(); },
         [](const Settings& s) { return s.SampleRate == 0; }},
        {"48 kHz", [](SettingsDialog& d) { d.sound_page()->rate_button(4)->click(); },
         [](const Settings& s) { return s.SampleRate == 48000; }},
        {"buffer", [](SettingsDialog& d) { d.sound_page()->buffer().slider->setValue(200); },
         [](const Settings& s) { return s.BufferSize == 200; }},
        {"opm volume", [](SettingsDialog& d) { d.sound_page()->opm().slider->setValue(3); },
         [](const Settings& s) { return s.OPM_Volume == 3; }},
        {"pcm volume", [](SettingsDialog& d) { d.sound_page()->pcm().slider->setValue(16); },
         [](const Settings& s) { return s.PCM_Volume == 16; }},
        {"mercury volume", [](SettingsDialog& d) { d.sound_page()->mercury().slider->setValue(0); },
         [](const Settings& s) { return s.MCR_Volume == 0; }},
        {"alert", [](SettingsDialog& d) { d.sound_page()->alert()->click(); },
         [](const Settings& s) { return !s.DSAlert; }},
        {"midi off", [](SettingsDialog& d) { d.midi_page()->enabled()->click(); },
         [](const Settings& s) { return !s.MIDI_SW; }},
        {"midi type",
         [](SettingsDialog& d) {
             QComboBox* c = d.midi_page()->type();
             // Setting the index from code does not make Qt emit activated(), which it keeps for a
             // choice by the user. The test therefore emits it by hand after moving the index, so
             // that a handler sees the new entry whether it reads the argument or the box.
             c->setCurrentIndex(3);
             emit c->activated(3);
         },
         [](const Settings& s) { return s.MIDI_Type == 3; }},
        {"midi reset", [](SettingsDialog& d) { d.midi_page()->reset()->click(); },
         [](const Settings& s) { return s.MIDI_Reset; }},
        {"tone mapping", [](SettingsDialog& d) { d.midi_page()->mapping()->click(); },
         [](const Settings& s) { return s.ToneMapping; }},
        {"joystick button",
         [](SettingsDialog& d) {
             QComboBox* c = d.joystick_page()->button(1, 2);
             // The entry is looked up by its stored value, so the case does not depend on where
             // the list puts it. The check also wants JoyButton[0][2] to still be 2, its own
             // index, which catches a write that lands on the other joystick.
             const int none = c->findData(kNoButtonValue);
             c->setCurrentIndex(none);
             emit c->activated(none);
         },
         [](const Settings& s) { return s.JoyButton[1][2] == kNoButtonValue && s.JoyButton[0][2] == 2; }},
        {"joy swap", [](SettingsDialog& d) { d.joystick_page()->swap()->click(); },
         [](const Settings& s) { return s.JoySwap; }},
        {"mouse speed", [](SettingsDialog& d) { d.mouse_page()->speed().slider->setValue(20); },
         [](const Settings& s) { return s.MouseSpeed == 20; }},
        {"status bar", [](SettingsDialog& d) { d.misc_page()->status_window()->click(); },
         [](const Settings& s) { return !s.FDDStatWin; }},
        {"status band", [](SettingsDialog& d) { d.misc_page()->status_full_screen()->click(); },
         [](const Settings& s) { return !s.FDDStatFullScr; }},
        {"sram warning", [](SettingsDialog& d) { d.misc_page()->sram_warning()->click(); },
         [](const Settings& s) { return !s.SRAMBootWarning; }},
        {"long names", [](SettingsDialog& d) { d.misc_page()->long_names()->click(); },
         [](const Settings& s) { return !s.WinDrvLFN; }},
        {"hide floppies", [](SettingsDialog& d) { d.misc_page()->hide_floppies()->click(); },
         [](const Settings& s) { return !s.WinDrvFDD; }},
    };
    for (const Case& c : cases) {
        // Names the case in each failure message. A failed ASSERT leaves the whole test, so the
        // cases after it do not run.
        SCOPED_TRACE(c.name);
        StartedWindow w;
        ASSERT_TRUE(w.window);
        // A reference to the machine's own settings, so the checks below see an edit the moment it
        // is made; the copy on the next line is what they are compared with at the end.
        Settings& s = w->machine().settings;
        const Settings before = s;
        SettingsDialog d(w->control(), *w);
        ASSERT_FALSE(c.changed(s));
        c.act(d);
        EXPECT_TRUE(c.changed(s));  // live, before the sheet closes
        // Accepting has to leave the edit in place, where reject() puts the old values back.
        d.accept();
        EXPECT_TRUE(c.changed(s));
        EXPECT_FALSE(s == before);
    }
}

// The settings and the key table are copied before the sheet is built, changed in several places,
// and compared as a whole after reject(). Comparing whole objects also catches a field that the
// rollback changes by mistake.
TEST(SettingsDialog, CancelRestoresTheSettingsAndBothKeyTableHalves) {
    StartedWindow w;
    ASSERT_TRUE(w.window);
    Machine& m = w->machine();
    const Settings before = m.settings;
    const KeyMapTable keys_before = m.key_map;
    SettingsDialog d(w->control(), *w);
    d.sound_page()->opm().slider->setValue(2);
    d.misc_page()->hdd_unit()->setCurrentIndex(3);
    // setText() does not emit textEdited(), which Qt sends when the user types. Without the emit
    // on the next line the path would stand in the box but not reach HDD[3].
    d.misc_page()->hdd_file()->setText("/x/typed.hdf");
    emit d.misc_page()->hdd_file()->textEdited("/x/typed.hdf");
    // A key reassigned in either half of the table.
    m.key_map[0x41] = 0x55;
    // The table is changed directly and not through the keyboard page, so reject() has to restore
    // all of it and not just the keys a page knows it edited. The second half starts at entry 256,
    // so this is entry 293.
    m.key_map[256 + 0x25] = 0x01;
    // Proves that the edits took hold. If they had not, the comparisons after reject() would pass
    // with nothing to undo.
    ASSERT_EQ(m.settings.OPM_Volume, 2);
    ASSERT_EQ(m.settings.HDD[3], "/x/typed.hdf");
    d.reject();
    EXPECT_TRUE(m.settings == before);
    EXPECT_EQ(m.key_map, keys_before);
}

// Button 0 is the rate of 0, no sound, and the buffer length has no use then. The slider and its
// figure go off together, and picking a real rate has to bring the slider back without reopening
// the sheet.
TEST(SettingsDialog, NoSoundDisablesTheBufferSlider) {
    StartedWindow w;
    ASSERT_TRUE(w.window);
    SettingsDialog d(w->control(), *w);
    SoundPage* p = d.sound_page();
    EXPECT_TRUE(p->buffer().slider->isEnabled());
    p->rate_button(0)->click();
    EXPECT_FALSE(p->buffer().slider->isEnabled());
    EXPECT_FALSE(p->buffer().figure->isEnabled());
    p->rate_button(2)->click();
    EXPECT_TRUE(p->buffer().slider->isEnabled());
    // The figure follows the slider.
    p->buffer().slider->setValue(120);
    EXPECT_EQ(p->buffer().figure->text().toStdString(), "120");
}

// MIDI starts switched off in the settings text, so the first checks cover the state the page sets
// up when it is built, and the click covers the change while it is open.
TEST(SettingsDialog, MidiSwitchEnablesTheOtherControls) {
    StartedWindow w("[Tobrane]\nMIDI_SW=0\n");
    ASSERT_TRUE(w.window);
    SettingsDialog d(w->control(), *w);
    MidiPage* p = d.midi_page();
    EXPECT_FALSE(p->type()->isEnabled());
    EXPECT_FALSE(p->browse()->isEnabled());
    p->enabled()->click();
    EXPECT_TRUE(p->type()->isEnabled());
    EXPECT_TRUE(p->reset()->isEnabled());
    EXPECT_TRUE(p->mapping()->isEnabled());
    EXPECT_TRUE(p->browse()->isEnabled());
}

// One edit box serves all the units, so the risk is text going to the wrong entry. Entries 0 and 5
// start with different paths: choosing unit 5 has to load its path, and typing then has to change
// entry 5 while entry 0 keeps its own.
TEST(SettingsDialog, HardDiskUnitSelectsWhichEntryTheEditBoxEdits) {
    StartedWindow w("[Tobrane]\nHDD0=/a/zero.hdf\nHDD5=/a/five.hdf\n");
    ASSERT_TRUE(w.window);
    Settings& s = w->machine().settings;
    SettingsDialog d(w->control(), *w);
    MiscPage* p = d.misc_page();
    EXPECT_EQ(p->hdd_file()->text().toStdString(), "/a/zero.hdf");
    p->hdd_unit()->setCurrentIndex(5);
    EXPECT_EQ(p->hdd_file()->text().toStdString(), "/a/five.hdf");
    p->hdd_file()->setText("/b/new5.hdf");
    emit p->hdd_file()->textEdited("/b/new5.hdf");
    EXPECT_EQ(s.HDD[5], "/b/new5.hdf");
    EXPECT_EQ(s.HDD[0], "/a/zero.hdf");
    // Switching units must not carry the box's text into another entry. Units 0 and 5 are checked
    // above, so the loop covers the rest, which have to be empty still.
    for (int u = 1; u < kHddUnits; ++u) {
        if (u == 5) continue;
        EXPECT_EQ(s.HDD[u], "") << u;
    }
}

// A missing image is made after two questions: whether to create it, and the
// drive's size (the largest offered first); cancelling the size makes nothing.
TEST(SettingsDialog, HardDiskBrowseCreatesAMissingImageOfTheChosenSize) {
    StartedWindow w;
    ASSERT_TRUE(w.window);
    struct Case {
        const char* name;
        int row;  // -1: Cancel
        uint64_t bytes;
    } cases[] = {{"small.hdf", 0, 11489280}, {"none.hdf", -1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The path lies in the window's temporary folder and names no file yet, which is what
        // leads to the question about creating one.
        const std::string path = (w.dir / c.name).string();
        SettingsDialog d(w->control(), *w);
        MiscPage* p = d.misc_page();
        p->hdd_unit()->setCurrentIndex(2);
        const std::string before = w->machine().settings.HDD[2];
        // All three handlers are set up before the click, because the click runs the dialogs in
        // turn and comes back when the last one has closed. A handler set up after it would be too
        // late to answer.
        auto chooser = test::when_modal<QFileDialog>([&](QFileDialog* f) {
            EXPECT_EQ(f->windowTitle().toStdString(), Sasi::kChooserTitle.english);
            EXPECT_TRUE(f->nameFilters().contains("X68000 hard disk images (*.hdf)"));
            test::choose_in_file_dialog(f, path);
        });
        // Then the question whether to create it, then the size.
        auto asked = test::when_modal<QMessageBox>([&](QMessageBox* b) { b->button(QMessageBox::Yes)->click(); });
        auto sized = test::when_modal<ItemDialog>([&](ItemDialog* i) {
            EXPECT_EQ(i->list()->count(), 3);
            // Row 2, the last of three, is preselected. The first case therefore moves to row 0,
            // and its 11,489,280 bytes show that the chosen row decides the size and not the
            // preselected one.
            EXPECT_EQ(i->list()->currentRow(), 2);
            EXPECT_EQ(i->list()->item(0)->text().toStdString(), "10 MB (11,489,280 bytes)");
            if (c.row < 0) return i->reject();
            i->list()->setCurrentRow(c.row);
            i->accept();
        });
        p->hdd_browse()->click();
        EXPECT_TRUE(*chooser);
        EXPECT_TRUE(*asked);
        EXPECT_TRUE(*sized);
        // The user has already said yes to creating the image, so the size dialog is the last way
        // out. Leaving it there has to keep the old setting and leave no file on disk, not even an
        // empty one.
        if (c.row < 0) {
            EXPECT_EQ(w->machine().settings.HDD[2], before);
            EXPECT_FALSE(std::filesystem::exists(path));
            continue;
        }
        EXPECT_EQ(w->machine().settings.HDD[2], path);
        EXPECT_EQ(p->hdd_file()->text().toStdString(), path);
        EXPECT_EQ(std::filesystem::file_size(path), c.bytes);
    }
}

// The image cannot be made (the disk fills up at 1 MB): the box says so at once,
// over the sheet, not after the next frame.
TEST(SettingsDialog, AHardDiskImageThatCannotBeMadeIsReportedOverTheSheet) {
    StartedWindow w;
    ASSERT_TRUE(w.window);
    const std::string path = (w.dir / "full.hdf").string();
    SettingsDialog d(w->control(), *w);
    // This sheet is really shown, because the test asks later whether it was still visible while
    // the error box was up.
    d.show();
    MiscPage* p = d.misc_page();
    p->hdd_unit()->setCurrentIndex(0);
    auto chooser = test::when_modal<QFileDialog>([&](QFileDialog* f) { test::choose_in_file_dialog(f, path); });
    // The question whether to create it, the size, then the error box.
    std::vector<std::string> errors;
    bool sheet_open = false;
    QTimer boxes;
    // A repeating timer answers the boxes, since several follow each other inside one click. It
    // fires in the event loop of whichever dialog is open, looks at the active one and deals with
    // it by type or object name. The file chooser matches neither type and is left to its own
    // handler.
    QObject::connect(&boxes, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (auto* sizes = qobject_cast<ItemDialog*>(QApplication::activeModalWidget())) {
            sizes->accept();  // the largest size, which does not fit
            return;
        }
        if (!box || !box->isVisible()) return;
        if (box->objectName() == "mivoda_create_box") {
            box->button(QMessageBox::Yes)->click();
        } else if (box->objectName() == "mivoda_error_box") {
            errors.push_back(box->text().toStdString());
            // Noted while the error box is still open. After the click it could no longer be told
            // whether the message came up over the sheet.
            sheet_open = d.isVisible();
            box->accept();
        }
    });
    boxes.start(5);
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    // Lowers the soft limit to 1,048,576 bytes, far below even the smallest image of 11,489,280.
    // The hard limit stays as it was, so the process may raise the soft one again afterwards. The
    // limit holds for every file the process writes, so it is kept just around the click.
    small.rlim_cur = 1u << 20;
    // A write past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored the write fails with an error instead, and that error is what the program has to
    // report. This has to be in place before the limit is lowered.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    p->hdd_browse()->click();
    // Copied as soon as the click returns, before more events can run, so the comparison below
    // covers just what was reported during the click itself.
    const std::vector<std::string> seen_then = errors;
    // The limit and the signal handler are put back before the checks, so that their output and
    // the tests that follow are not held to 1 MB.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
    boxes.stop();

    EXPECT_TRUE(*chooser);
    EXPECT_EQ(seen_then, std::vector<std::string>{Sasi::kMsgCreateFailed.english});
    EXPECT_TRUE(sheet_open);
    // A failed creation must leave no trace: the unit stays empty, and the part of the image
    // already written is removed.
    EXPECT_EQ(w->machine().settings.HDD[0], "");
    EXPECT_FALSE(std::filesystem::exists(path));
    w.run_frames(2);
    EXPECT_EQ(errors.size(), 1u) << "shown once";
}

TEST(SettingsDialog, ToneMapBrowseUsesItsFilterAndTitle) {
    StartedWindow w;
    ASSERT_TRUE(w.window);
    const std::string map = (w.dir / "gm.def").string();
    // The file is made first, so the chooser is given one that exists. It is empty, so choosing it
    // has to store the path whatever the contents are.
    test::write_text(map, "");
    SettingsDialog d(w->control(), *w);
    auto seen = test::when_modal<QFileDialog>([&](QFileDialog* f) {
        EXPECT_EQ(f->windowTitle().toStdString(), "Choose a tone map file");
        EXPECT_TRUE(f->nameFilters().contains("MIMPI tone map files (*.def)"));
        test::choose_in_file_dialog(f, map);
    });
    d.midi_page()->browse()->click();
    EXPECT_TRUE(*seen);
    EXPECT_EQ(w->machine().settings.ToneMapFile, map);
    EXPECT_EQ(d.midi_page()->map_file()->text().toStdString(), map);
}

// The names in the settings text count from 1 and the page's indexes from 0, so Joy1Button1 is
// button(0, 0) and Joy2Button4 is button(1, 3). The value 32 shows as no button, and 7 is kept
// although no joystick is there to name it.
TEST(SettingsDialog, JoystickPageWithoutJoysticks) {
    StartedWindow w("[Tobrane]\nJoy1Button1=32\nJoy2Button4=7\n");
    ASSERT_TRUE(w.window);
    SettingsDialog d(w->control(), *w);
    JoystickPage* p = d.joystick_page();
    for (int j = 0; j < 2; ++j) EXPECT_EQ(p->name(j)->text().toStdString(), kNoJoystick);
    EXPECT_EQ(p->button(0, 0)->currentText().toStdString(), kNoButton);
    // A configured button the host does not name keeps its value on show.
    EXPECT_EQ(p->button(1, 3)->currentData().toInt(), 7);
    EXPECT_EQ(p->button(0, 0)->itemText(0).toStdString(), kNoButton);
}

// Goes through open_settings() and not a sheet built by the test, because what is checked lies
// outside the settings: the window's status bar and height, and the volumes of the three sound
// devices.
TEST(SettingsDialog, ClosingTheSheetAppliesTheStatusBarAndTheVolumes) {
    StartedWindow w;
    ASSERT_TRUE(w.window);
    ASSERT_NE(w->floppy_status_bar(), nullptr);
    // The height with the bar in place. The check before it makes sure there is a bar to remove,
    // as otherwise the click would not take one away.
    const int with_bar = w->height();
    Machine& m = w->machine();
    // Just a difference from these values is asked for later, so the test does not depend on how a
    // slider position becomes a divisor or a multiplier.
    const double opm = m.opm.volume_divisor(), pcm = m.adpcm.volume_multiplier(), mcr = m.mercury.volume_divisor();
    auto seen = test::when_modal<SettingsDialog>([](SettingsDialog* d) {
        d->misc_page()->status_window()->click();
        d->sound_page()->opm().slider->setValue(3);
        d->sound_page()->pcm().slider->setValue(2);
        d->sound_page()->mercury().slider->setValue(1);
        d->accept();
    });
    // Runs the sheet until the handler above accepts it, so the checks below see the window after
    // closing.
    w->open_settings();
    EXPECT_TRUE(*seen);
    EXPECT_EQ(w->floppy_status_bar(), nullptr);
    EXPECT_LT(w->height(), with_bar);
    EXPECT_NE(m.opm.volume_divisor(), opm);
    EXPECT_NE(m.adpcm.volume_multiplier(), pcm);
    EXPECT_NE(m.mercury.volume_divisor(), mcr);
}

}  // namespace
}  // namespace mivoda

namespace mivoda {
namespace {

// A host MIDI output with a fixed list of ports.
class PortList final : public HostMidi {
public:
    // Opening and choosing a port succeed and all output is dropped, so the page's behaviour
    // depends on the port list alone.
    bool midi_open() override { return true; }
    void midi_close() override {}
    void midi_short(uint32_t) override {}
    void midi_long(const uint8_t*, size_t) override {}
    // The order counts: the test expects these names at entries 1 and 2 of the box, after the
    // entry for the first port found.
    std::vector<std::string> midi_ports() override { return {"Synth A", "Synth B"}; }
    bool midi_choose_port(std::string_view) override { return true; }
};

// Entry 0 stands for the first port found and is stored as an empty string, so a port's entry is
// its place in the list plus one: choosing 2 stores "Synth B". A configured port that is absent is
// still shown, marked as not found, and must not shift the entries of the real ones.
TEST(SettingsDialog, MidiPortIsChosenFromThePortsFound) {
    struct Case {
        const char* configured;
        const char* shown;
        int choose;          // entry chosen afterwards
        const char* stored;  // MIDI_Port after the choice
    } cases[] = {
        {"", "(the first port found)", 2, "Synth B"},
        {"Synth A", "Synth A", 0, ""},
        {"Gone Synth", "Gone Synth (not found)", 1, "Synth A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.configured);
        Settings s;
        s.MIDI_Port = c.configured;
        test::RecordingHost files;
        PortList ports;
        // The page is built alone on local settings, without a window or a machine, so the list of
        // ports is under the test's control.
        MidiPage page(s, files, ports);
        QComboBox* combo = page.port();
        EXPECT_EQ(combo->currentText().toStdString(), c.shown);
        EXPECT_EQ(combo->itemText(1).toStdString(), "Synth A");
        EXPECT_EQ(combo->itemText(2).toStdString(), "Synth B");
        combo->setCurrentIndex(c.choose);
        emit combo->activated(c.choose);
        EXPECT_EQ(s.MIDI_Port, c.stored);
    }
}

TEST(SettingsDialog, WinDrvFoldersAreAddedRemovedAndReordered) {
    // The folders named here do not exist: the start reports them in one box.
    auto reported = test::when_modal<QMessageBox>([](QMessageBox* b) { b->accept(); });
    // The handler for the box has to be waiting before this line, because the box comes up during
    // the start and would hold it until answered. WinDrvDir3 is left out on purpose, to put a gap
    // before the last folder.
    StartedWindow w("[Tobrane]\nWinDrvDir1=/srv/one\nWinDrvDir2=/srv/two\nWinDrvDir4=/srv/after-a-gap\n");
    ASSERT_TRUE(w.window);
    EXPECT_TRUE(*reported);
    Settings& s = w->machine().settings;
    SettingsDialog d(w->control(), *w);
    MiscPage* p = d.misc_page();
    // Reads the list on screen. The checks compare it and the settings separately, so the two
    // cannot drift apart unnoticed.
    auto shown = [p] {
        std::vector<std::string> out;
        for (int i = 0; i < p->folders()->count(); ++i) out.push_back(p->folders()->item(i)->text().toStdString());
        return out;
    };
    // The first empty entry ends the list, as it does for the guest's drives.
    EXPECT_EQ(shown(), (std::vector<std::string>{"/srv/one", "/srv/two"}));

    test::TempDir picked;
    auto seen = test::when_modal<QFileDialog>([&](QFileDialog* f) {
        EXPECT_EQ(f->windowTitle().toStdString(), "Choose a folder for WinDrv");
        test::choose_in_file_dialog(f, picked.path().string());
    });
    p->folder_add()->click();
    EXPECT_TRUE(*seen);
    EXPECT_EQ(shown(), (std::vector<std::string>{"/srv/one", "/srv/two", picked.path().string()}));
    EXPECT_EQ(s.WinDrvDir[2], picked.path().string());
    // WinDrvDir4 was entry 3, hidden behind the gap at entry 2. The new folder fills that gap, so
    // the old entry has to be cleared, or it would turn up in the list without having been added.
    EXPECT_EQ(s.WinDrvDir[3], "");

    // Moving row 2 up gives one, picked, two, and the selection has to follow the folder to row 1,
    // so that repeated clicks keep moving the same one.
    p->folders()->setCurrentRow(2);
    p->folder_up()->click();
    EXPECT_EQ(s.WinDrvDir[1], picked.path().string());
    EXPECT_EQ(s.WinDrvDir[2], "/srv/two");
    EXPECT_EQ(p->folders()->currentRow(), 1);
    p->folders()->setCurrentRow(0);
    p->folder_up()->click();  // already at the top
    EXPECT_EQ(s.WinDrvDir[0], "/srv/one");
    // Relies on the refused move having left row 0 selected. Moving it down gives picked, one,
    // two.
    p->folder_down()->click();
    EXPECT_EQ(s.WinDrvDir[0], picked.path().string());
    EXPECT_EQ(s.WinDrvDir[1], "/srv/one");
    p->folders()->setCurrentRow(1);
    p->folder_remove()->click();
    EXPECT_EQ(shown(), (std::vector<std::string>{picked.path().string(), "/srv/two"}));
    // The folders after the removed one move up, and the entry they leave has to be emptied, or
    // "/srv/two" would be there twice.
    EXPECT_EQ(s.WinDrvDir[2], "");

    // No repeats, no names the settings file would cut, no more than 26.
    EXPECT_FALSE(p->add_folder("/srv/two"));
    // The slash and kSettingStringMax letters make a path one character longer than the limit.
    EXPECT_FALSE(p->add_folder("/" + std::string(kSettingStringMax, 'x')));
    // Two folders are in the list already, so counting starts at 2 and the last one added,
    // "/srv/d25", fills the final entry. After that both the method and the button have to refuse
    // more.
    for (int i = 2; i < kWinDrvDirs; ++i) EXPECT_TRUE(p->add_folder("/srv/d" + std::to_string(i)));
    EXPECT_FALSE(p->add_folder("/srv/one-too-many"));
    EXPECT_FALSE(p->folder_add()->isEnabled());
    EXPECT_EQ(s.WinDrvDir[kWinDrvDirs - 1], "/srv/d25");

    // And Cancel brings back the list as it was.
    d.reject();
    EXPECT_EQ(s.WinDrvDir[0], "/srv/one");
    EXPECT_EQ(s.WinDrvDir[2], "");
    // The folder behind the gap comes back too, although the list never showed it and the first
    // addition cleared it. Cancel therefore has to restore the stored entries and not what the
    // list displayed at the start.
    EXPECT_EQ(s.WinDrvDir[3], "/srv/after-a-gap");
}

}  // namespace
}  // namespace mivoda
