// The menu bar as a user finds it: every command the machine offers shows once,
// under its own text, and choosing it does what it should to the settings, the
// machine and the window; the check marks and enabled states it shows.
#include <gtest/gtest.h>

#include <QAction>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "desktop_fixture.h"
#include "devices/floppy_image.h"
#include "frontend/qt/about_dialog.h"
#include "frontend/qt/display_widget.h"
#include "frontend/qt/floppy_status.h"
#include "frontend/qt/main_menu.h"
#include "frontend/qt/settings_dialog.h"

namespace mivoda {
namespace {

using test::StartedWindow;

// The menu bar as a user finds it: every entry of every menu and submenu.
void collect(QMenu* menu, std::vector<QAction*>& out) {
    for (QAction* a : menu->actions()) {
        // A separator is an action too and has no submenu, so without this test it would land in
        // the list as if it were a command.
        if (a->isSeparator()) continue;
        // An action that opens a submenu is replaced by the entries below it, to whatever depth,
        // so only entries that can be chosen reach the list and a submenu's own title is never
        // matched. The order is the order on screen, depth first.
        if (a->menu())
            collect(a->menu(), out);
        else
            out.push_back(a);
    }
}
// The list is built anew at each call, so a test that changes the menus between two lookups sees
// them as they are then. The actions are walked whether or not the bar is visible, which lets
// entries be checked in full screen.
std::vector<QAction*> bar_entries(MainWindow& w) {
    std::vector<QAction*> out;
    for (QAction* top : w.menuBar()->actions())
        if (top->menu()) collect(top->menu(), out);
    return out;
}

// What an entry reads without its mnemonic and shortcut: "&Eject FDD0" is "Eject FDD0".
std::string label(const QAction* a) {
    std::string t = a->text().toStdString();
    // With no tab, find gives npos and substr keeps the whole text. With one, only the part before
    // it stays: "Name\tKey" becomes "Name".
    t = t.substr(0, t.find('\t'));
    std::string out;
    for (size_t i = 0; i < t.size(); ++i) {
        // The "&" is dropped and the character after it copied unexamined, so "No-&Wait Mode"
        // reads "No-Wait Mode" and a doubled "&&" reads as one "&". An "&" at the very end has
        // nothing to mark and is kept.
        if (t[i] == '&' && i + 1 < t.size()) ++i;
        out += t[i];
    }
    return out;
}

// What an entry shows: its text and, where `text` names one after a tab, the key
// the menu shows beside it.
std::string shown_text(const QAction* a, const std::string& text) {
    std::string t = a->text().toStdString();
    // The shortcut is added only when the wanted text has a tab. "Mouse Mode\tF12" therefore
    // checks the key as well, while "&Full Screen" finds its entry whatever key that has. An
    // action with several shortcuts gives its first one here.
    if (text.find('\t') != std::string::npos && !a->shortcut().isEmpty())
        t += "\t" + a->shortcut().toString(QKeySequence::NativeText).toStdString();
    return t;
}

// The one entry of the menu bar that shows `text` exactly (or, for `by_label`,
// reads `text`); a failure and null unless there is exactly one.
QAction* find_entry(MainWindow& w, const std::string& text, bool by_label) {
    QAction* found = nullptr;
    int count = 0;
    for (QAction* a : bar_entries(w)) {
        // Both forms are compared for equality, not as a part of the text, so "Trace" does not
        // also match "HDD Trace" or "DMA Trace".
        if ((by_label ? label(a) : shown_text(a, text)) != text) continue;
        found = a;
        ++count;
    }
    // This has to be an EXPECT, because ASSERT returns without a value and this function returns a
    // pointer. The failure is recorded here, so callers need only handle the null. Two matches
    // give null just as none does, since either could be the wrong one.
    EXPECT_EQ(count, 1) << "entries showing \"" << text << "\" in the menu bar";
    return count == 1 ? found : nullptr;
}
// The "&" is part of the comparison, so a mnemonic moved to another letter counts as a missing
// entry: "FDD0" does not find "FDD&0".
QAction* shown(MainWindow& w, const std::string& text) { return find_entry(w, text, false); }
// For entries whose mnemonic and shortcut are not under test; only the words must match.
QAction* labelled(MainWindow& w, const std::string& text) { return find_entry(w, text, true); }
// A missing entry reads as false, but find_entry has already recorded a failure by then, so an
// EXPECT_FALSE on this result cannot pass merely because the entry is gone.
bool shown_enabled(MainWindow& w, const std::string& text) {
    QAction* a = shown(w, text);
    return a && a->isEnabled();
}
bool shown_checked(MainWindow& w, const std::string& text) {
    QAction* a = shown(w, text);
    return a && a->isChecked();
}
// Chooses the entry showing `text`, as a click does; false when it is not there
// once or cannot be chosen.
bool choose(MainWindow& w, const std::string& text) {
    QAction* a = shown(w, text);
    // Triggering a disabled action does nothing in Qt, so it is refused here, where the caller's
    // ASSERT_TRUE can report it.
    if (!a || !a->isEnabled()) return false;
    // The command's work is done before this returns. If it opens a modal dialog, that includes
    // the dialog's whole life, so whatever answers the dialog must be set up before choose is
    // called.
    a->trigger();
    return true;
}

// A blank raw floppy image in the program directory.
std::string blank_image(StartedWindow& w, const std::string& name) {
    const std::string p = (w.dir / name).string();
    EXPECT_TRUE(create_blank_image(p.c_str()));
    return p;
}

// The machine's menu commands with their texts as the machine shows them (mnemonic
// after "&", shortcut after a tab), and whether each can be chosen at start-up with
// the default settings: the two JoyKey options only while JoyKey Mode is on.
struct MachineEntry {
    const char* text;
    bool enabled;
};
// The texts keep their "&" because they are looked up by exact text. Only Mouse Mode carries a
// tab, so it is the one entry here whose shortcut is compared too.
constexpr MachineEntry kMachineEntries[] = {
    {"&Reset", true},
    {"&NMI Reset", true},
    {"&Quit", true},
    {"FDD&0", true},
    {"FDD&1", true},
    {"&Full Screen", true},
    {"Auto Frame Skip", true},
    {"&Full Frame", true},
    {"1/&2 Frame", true},
    {"1/&3 Frame", true},
    {"1/&4 Frame", true},
    {"1/&5 Frame", true},
    {"1/&6 Frame", true},
    {"1/&8 Frame", true},
    {"Fixed Stretch", true},
    {"Auto Stretch", true},
    {"No Stretch", true},
    {"Mouse Mode\tF12", true},
    {"&JoyKey Mode", true},
    {"Reverse JoyKey &Button", false},
    {"&Use JoyKey as Joy2", false},
    {"10MHz (Normal)", true},
    {"16MHz (XVI)", true},
    {"24MHz (RED ZONE)", true},
    {"No-&Wait Mode", true},
    {"&Config", true},
    {"&About ...", true},
    {"Trace", true},
    {"HDD Trace", true},
    {"DMA Trace", true},
    {"MFP Timer Trace", true},
    {"Text On/Off", true},
    {"Grp On/Off", true},
    {"SP/BG On/Off", true},
    {"VideoReg Save", true},
};

TEST(MenuCommands, TextsAreTheMachineOnes) {
    StartedWindow w;
    ASSERT_TRUE(w.window);
    for (const MachineEntry& e : kMachineEntries) {
        SCOPED_TRACE(e.text);
        QAction* a = shown(*w, e.text);  // each is in the menu bar, once
        // A missing entry ends the test, since the next line needs the pointer; a wrong enabled
        // state is only noted and the loop goes on to the other entries.
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->isEnabled(), e.enabled);
    }
}

// Each case gets its own window: prepare sets the state, the entry is found and triggered, and
// check reads the result. Where the wanted value could already hold at start-up, prepare moves it
// away first, so that a command which does nothing fails the check.
TEST(MenuCommands, EachCommandChangesWhatItShould) {
    // Each entry is found in the menu bar by what it shows: the machine's own
    // commands by their texts, the program's eject entries by what they read.
    struct Case {
        const char* name;
        const char* text;
        // May be null, when the start-up state will do. It runs before the entry is looked up, so
        // it can also enable an entry that starts out disabled.
        std::function<void(StartedWindow&)> prepare;
        std::function<void(StartedWindow&)> check;
        // Left out in most rows, which then match by exact text; only the eject rows set it.
        bool by_label = false;
    };
    // The return type must be spelled out as a reference. Without it the lambda would return a
    // copy, and the prepare steps that assign through it would change nothing in the machine.
    auto settings = [](StartedWindow& w) -> Settings& { return w->machine().settings; };
    // The two JoyKey options can be chosen only while JoyKey Mode is on.
    auto joykey_on = [](StartedWindow& w) { ASSERT_TRUE(choose(*w, "&JoyKey Mode")); };
    // Rows that use the settings helper capture it by reference, which holds because the table and
    // the helper live in the same scope. An ASSERT inside one of these functions leaves only that
    // function, not the test; the failure still counts.
    const Case cases[] = {
        {"reset", "&Reset", [](StartedWindow& w) { w->machine().cpu.ctx.pc = 0x123456; },
         [](StartedWindow& w) { EXPECT_EQ(w->machine().cpu.ctx.pc, 0xFF0010u); }},
        {"nmi", "&NMI Reset", [](StartedWindow& w) { EXPECT_FALSE(w->machine().irq.pending(7)); },
         [](StartedWindow& w) { EXPECT_TRUE(w->machine().irq.pending(7)); }},
        {"frame skip 8", "1/&8 Frame", nullptr, [&](StartedWindow& w) { EXPECT_EQ(settings(w).FrameRate, 8); }},
        {"frame skip auto", "Auto Frame Skip", [&](StartedWindow& w) { settings(w).FrameRate = 3; },
         [&](StartedWindow& w) { EXPECT_EQ(settings(w).FrameRate, 7); }},
        {"full frame", "&Full Frame", nullptr, [&](StartedWindow& w) { EXPECT_EQ(settings(w).FrameRate, 1); }},
        {"1/2", "1/&2 Frame", nullptr, [&](StartedWindow& w) { EXPECT_EQ(settings(w).FrameRate, 2); }},
        {"1/3", "1/&3 Frame", nullptr, [&](StartedWindow& w) { EXPECT_EQ(settings(w).FrameRate, 3); }},
        {"1/4", "1/&4 Frame", nullptr, [&](StartedWindow& w) { EXPECT_EQ(settings(w).FrameRate, 4); }},
        {"1/5", "1/&5 Frame", nullptr, [&](StartedWindow& w) { EXPECT_EQ(settings(w).FrameRate, 5); }},
        {"1/6", "1/&6 Frame", nullptr, [&](StartedWindow& w) { EXPECT_EQ(settings(w).FrameRate, 6); }},
        {"no stretch", "No Stretch", nullptr,
         [&](StartedWindow& w) {
             EXPECT_EQ(settings(w).WinStretch, 0);
             // The setting alone would not show that the window followed: unstretched, the content
             // must be exactly as wide as the screen the CRTC reports.
             EXPECT_EQ(w->machine().display.window_content_w, int(w->machine().crtc.screen_width));
         }},
        {"auto stretch", "Auto Stretch", [&](StartedWindow& w) { settings(w).WinStretch = 0; },
         [&](StartedWindow& w) { EXPECT_EQ(settings(w).WinStretch, 2); }},
        {"fixed stretch", "Fixed Stretch", [&](StartedWindow& w) { settings(w).WinStretch = 0; },
         [&](StartedWindow& w) {
             EXPECT_EQ(settings(w).WinStretch, 1);
             // The display's real size is checked besides the setting, so storing the choice
             // without resizing the window is caught.
             EXPECT_EQ(w->display()->size(), QSize(768, 512));
         }},
        {"16 MHz", "16MHz (XVI)", nullptr, [&](StartedWindow& w) { EXPECT_EQ(settings(w).XVIMode, 1); }},
        {"24 MHz", "24MHz (RED ZONE)", nullptr, [&](StartedWindow& w) { EXPECT_EQ(settings(w).XVIMode, 2); }},
        {"10 MHz", "10MHz (Normal)", [&](StartedWindow& w) { settings(w).XVIMode = 2; },
         [&](StartedWindow& w) { EXPECT_EQ(settings(w).XVIMode, 0); }},
        {"no-wait", "No-&Wait Mode", nullptr, [](StartedWindow& w) { EXPECT_TRUE(w->machine().scheduler.no_wait); }},
        {"joykey", "&JoyKey Mode", nullptr,
         [&](StartedWindow& w) {
             // Besides the setting, the two dependent options must become available at once, and
             // the entry must show its own mark.
             EXPECT_TRUE(settings(w).JoyKey);
             EXPECT_TRUE(shown_enabled(*w, "Reverse JoyKey &Button"));
             EXPECT_TRUE(shown_enabled(*w, "&Use JoyKey as Joy2"));
             EXPECT_TRUE(shown_checked(*w, "&JoyKey Mode"));
         }},
        {"joykey off", "&JoyKey Mode", [&](StartedWindow& w) { settings(w).JoyKey = true; },
         [&](StartedWindow& w) {
             // Here JoyKey was turned on by writing the setting, not by choosing the entry, so the
             // command is expected to flip the setting's present value, from true to false.
             EXPECT_FALSE(settings(w).JoyKey);
             EXPECT_FALSE(shown_enabled(*w, "Reverse JoyKey &Button"));
             EXPECT_FALSE(shown_enabled(*w, "&Use JoyKey as Joy2"));
         }},
        {"reverse", "Reverse JoyKey &Button", joykey_on,
         [&](StartedWindow& w) { EXPECT_TRUE(settings(w).JoyKeyReverse); }},
        {"joy2", "&Use JoyKey as Joy2", joykey_on, [&](StartedWindow& w) { EXPECT_TRUE(settings(w).JoyKeyJoy2); }},
        {"mouse mode", "Mouse Mode\tF12", nullptr,
         [](StartedWindow& w) {
             EXPECT_TRUE(w->mouse_mode());
             EXPECT_TRUE(shown_checked(*w, "Mouse Mode\tF12"));
         }},
        {"full screen", "&Full Screen", nullptr,
         [](StartedWindow& w) {
             // The window's own flag and Qt's window state are two separate records of full
             // screen, and they must agree.
             EXPECT_TRUE(w->is_fullscreen());
             EXPECT_TRUE(w->isFullScreen());
             EXPECT_FALSE(w->menuBar()->isVisible());
             // The status bar is gone altogether in full screen: the accessor gives null, so code
             // that uses it must check first.
             EXPECT_EQ(w->floppy_status_bar(), nullptr);
             EXPECT_TRUE(shown_checked(*w, "&Full Screen"));
             // Mouse Mode shows checked and cannot be switched in full screen.
             EXPECT_TRUE(shown_checked(*w, "Mouse Mode\tF12"));
             EXPECT_FALSE(shown_enabled(*w, "Mouse Mode\tF12"));
         }},
        {"eject 0", "Eject FDD0",
         [](StartedWindow& w) {
             ASSERT_TRUE(w->insert_image(0, blank_image(w, "a.xdf")));
             // An inserted image is not in the drive at once. The drive reports a disk only after
             // this many frames, and before that there would be nothing to eject.
             w.run_frames(FloppyDrives::kInsertionFrames);
             ASSERT_TRUE(w->machine().floppy_drives.drive(0).has_disk());
         },
         [](StartedWindow& w) { EXPECT_FALSE(w->machine().floppy_drives.drive(0).has_disk()); }, true},
        {"eject 1", "Eject FDD1",
         [](StartedWindow& w) {
             // Both drives are filled so that the check can tell ejecting drive 1 from ejecting
             // drive 0 or both. One wait afterwards serves both insertions.
             ASSERT_TRUE(w->insert_image(1, blank_image(w, "b.xdf")));
             ASSERT_TRUE(w->insert_image(0, blank_image(w, "a.xdf")));
             w.run_frames(FloppyDrives::kInsertionFrames);
         },
         [](StartedWindow& w) {
             EXPECT_FALSE(w->machine().floppy_drives.drive(1).has_disk());
             EXPECT_TRUE(w->machine().floppy_drives.drive(0).has_disk());
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartedWindow w;
        ASSERT_TRUE(w.window);
        // A null prepare makes an empty std::function, which tests false; calling it would throw.
        if (c.prepare) c.prepare(w);
        QAction* a = c.by_label ? labelled(*w, c.text) : shown(*w, c.text);
        ASSERT_NE(a, nullptr);
        // Looked at after prepare, since the JoyKey options and the eject entries depend on it.
        // Without this a disabled entry would ignore the trigger, and the check would fail with no
        // hint of why.
        ASSERT_TRUE(a->isEnabled());
        a->trigger();
        c.check(w);
    }
}

TEST(MenuCommands, DriveCommandsAskForAFileAndInsertIt) {
    for (int drive = 0; drive < 2; ++drive) {
        SCOPED_TRACE(drive);
        StartedWindow w;
        ASSERT_TRUE(w.window);
        const std::string image = blank_image(w, "chosen.xdf");
        // Set up before the command is chosen, because choose does not return until the dialog has
        // closed. The flag it gives back tells whether a file dialog came up at all.
        auto seen = test::when_modal<QFileDialog>([&](QFileDialog* d) {
            EXPECT_EQ(d->windowTitle().toStdString(), "Choose an X68000 disk image");
            test::choose_in_file_dialog(d, image);
        });
        ASSERT_TRUE(choose(*w, drive == 0 ? "FDD&0" : "FDD&1"));
        EXPECT_TRUE(*seen);
        // No frame has run since the choice, so the image is still waiting to go in and its path
        // is found as pending. The path is read from its buffer up to the terminating zero.
        EXPECT_EQ(std::string(w->machine().floppy_drives.drive(drive).pending_path.data()), image);
        // Slot 0 of the drive's recent list holds the image chosen last.
        EXPECT_EQ(w->machine().settings.FDDRecent[drive][0], image);
        EXPECT_FALSE(w->machine_held());  // frames and sound go on once the dialog is gone
    }
}

TEST(MenuCommands, QuitClosesAndSaves) {
    StartedWindow w;
    ASSERT_TRUE(w.window);
    // Changed in memory only, so finding it in the file afterwards shows that quitting wrote the
    // settings out.
    w->machine().settings.FrameRate = 5;
    ASSERT_TRUE(choose(*w, "&Quit"));
    EXPECT_FALSE(w->isVisible());
    EXPECT_NE(test::read_text(w.dir / "tobrane.ini").find("FrameRate=5"), std::string::npos);
}

TEST(MenuCommands, ConfigAndAboutOpenTheirDialogs) {
    StartedWindow w;
    ASSERT_TRUE(w.window);
    auto settings_seen = test::when_modal<SettingsDialog>([](SettingsDialog* d) {
        EXPECT_EQ(d->windowTitle().toStdString(), "Mivoda Settings");
        // The dialog must be closed from here, or choose would never return. Rejecting it leaves
        // without accepting any settings.
        d->reject();
    });
    ASSERT_TRUE(choose(*w, "&Config"));
    EXPECT_TRUE(*settings_seen);

    auto about_seen = test::when_modal<AboutDialog>([](AboutDialog* d) {
        const QString text = d->findChild<QLabel*>("about_text")->text();
        EXPECT_TRUE(text.contains("Mivoda")) << text.toStdString();
        EXPECT_TRUE(text.contains(MIVODA_VERSION)) << text.toStdString();
        d->accept();
    });
    ASSERT_TRUE(choose(*w, "&About ..."));
    EXPECT_TRUE(*about_seen);
    EXPECT_FALSE(w->machine_held());
}

TEST(MenuCommands, LayerEntriesSwitchTheirLayerAndNothingElse) {
    // Each switch shows checked while its layer is on; the settings stay as they were.
    StartedWindow w;
    ASSERT_TRUE(w.window);
    struct Case {
        MenuCommand command;
        // A pointer to member names the Compositor flag that belongs to the command, so one loop
        // body can check all three layers.
        bool Compositor::*layer;
    } cases[] = {{MenuCommand::TextLayer, &Compositor::text_layer_on},
                 {MenuCommand::GraphicLayer, &Compositor::graphic_layer_on},
                 {MenuCommand::SpriteLayer, &Compositor::sprite_layer_on}};
    for (const Case& c : cases) {
        SCOPED_TRACE(MainMenu::object_name(c.command));
        QAction* a = w->menu().action(c.command);
        EXPECT_TRUE(a->isCheckable());
        EXPECT_TRUE(a->isChecked());
        // A copy, not a reference: a reference would follow later changes and the comparison at
        // the end would prove nothing.
        const Settings before = w->machine().settings;
        // The layer starts switched on, so the first run turns it off and the second turns it on
        // again. Mark and flag are compared after each run, which shows that they move together in
        // both directions.
        w->menu().run(c.command);
        EXPECT_FALSE(a->isChecked());
        // The member operator binds more loosely than the dots around it, so this reads the flag
        // c.layer of the compositor and needs no parentheses.
        EXPECT_FALSE(w->machine().compositor.*c.layer);
        w->menu().run(c.command);
        EXPECT_TRUE(a->isChecked());
        EXPECT_TRUE(w->machine().compositor.*c.layer);
        EXPECT_TRUE(w->machine().settings == before);
    }
}

TEST(MenuCommands, CheckMarksFollowTheSettingsAtStartUp) {
    // The second row holds values that the menu commands do not store. XVIMode=3 is to show as
    // 10MHz and WinStretch=7 as No Stretch, though choosing those entries stores 0. FrameRate=0 is
    // to show as Auto Frame Skip, though choosing that stores 7.
    struct Case {
        const char* ini;
        const char *frame, *clock, *stretch;
        bool joykey;
    } cases[] = {
        {"[Tobrane]\nFrameRate=8\nXVIMode=1\nWinStretch=2\n", "1/&8 Frame", "16MHz (XVI)", "Auto Stretch", false},
        {"[Tobrane]\nFrameRate=0\nXVIMode=3\nWinStretch=7\nJoyKey=1\n", "Auto Frame Skip", "10MHz (Normal)",
         "No Stretch", true},
        {"", "Auto Frame Skip", "10MHz (Normal)", "Fixed Stretch", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        StartedWindow w(c.ini);
        ASSERT_TRUE(w.window);
        EXPECT_TRUE(shown_checked(*w, c.frame));
        EXPECT_TRUE(shown_checked(*w, c.clock));
        EXPECT_TRUE(shown_checked(*w, c.stretch));
        EXPECT_EQ(shown_checked(*w, "&JoyKey Mode"), c.joykey);
        EXPECT_EQ(shown_enabled(*w, "Reverse JoyKey &Button"), c.joykey);
        EXPECT_EQ(shown_enabled(*w, "&Use JoyKey as Joy2"), c.joykey);
        // One mark in each group of choices.
        const std::vector<std::vector<const char*>> groups = {
            {"Auto Frame Skip", "&Full Frame", "1/&2 Frame", "1/&3 Frame", "1/&4 Frame", "1/&5 Frame", "1/&6 Frame",
             "1/&8 Frame"},
            {"10MHz (Normal)", "16MHz (XVI)", "24MHz (RED ZONE)"},
            {"Fixed Stretch", "Auto Stretch", "No Stretch"},
        };
        for (const auto& group : groups) {
            int checked = 0;
            // Each true counts as 1, so the sum is the number of marks in the group.
            for (const char* text : group) checked += shown_checked(*w, text);
            // The checks above prove that the right entry is marked; this proves that no other in
            // its group is, so a group showing two marks gives 2 and fails.
            EXPECT_EQ(checked, 1) << group.front();
        }
    }
}

TEST(MenuCommands, AltEnterTogglesFullScreen) {
    StartedWindow w;
    ASSERT_TRUE(w.window);
    // The tab makes the lookup compare the shortcut too, and only the first one is shown, so
    // Alt+Return must come before the keypad's key in the action's list.
    QAction* full = shown(*w, "&Full Screen\tAlt+Return");
    ASSERT_NE(full, nullptr);
    const QList<QKeySequence> keys = full->shortcuts();
    // Qt has separate key codes for the main Return key and the keypad's Enter, so each needs a
    // sequence of its own.
    EXPECT_TRUE(keys.contains(QKeySequence(Qt::ALT | Qt::Key_Return)));
    EXPECT_TRUE(keys.contains(QKeySequence(Qt::ALT | Qt::Key_Enter)));
    full->trigger();
    ASSERT_TRUE(w->is_fullscreen());
    // The keys work while the menu bar is hidden: Alt with Return or the keypad's Enter.
    auto alt_with = [&w](int key, uint32_t scan_code, Qt::KeyboardModifiers more) {
        // Both halves of the keystroke are sent, so no key is left down. The checks after each
        // keystroke also require that the pair toggles once: if press and release both toggled,
        // the window would end up where it began.
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent e(type, key, Qt::AltModifier | more, scan_code, 0, 0);
            // The event goes straight to the display widget and is handled before the call
            // returns, so the state can be read on the next line. sendEvent takes no ownership,
            // which is why an event on the stack will do.
            QApplication::sendEvent(w->display(), &e);
        }
    };
    ASSERT_FALSE(w->menuBar()->isVisible());
    // From here the state alternates: Alt+Return leaves full screen, Alt with the keypad's Enter
    // goes back in, and the menu entry leaves it again.
    alt_with(Qt::Key_Return, 36, Qt::NoModifier);
    EXPECT_FALSE(w->is_fullscreen());
    alt_with(Qt::Key_Enter, 104, Qt::KeypadModifier);
    EXPECT_TRUE(w->is_fullscreen());
    full->trigger();
    EXPECT_FALSE(w->is_fullscreen());
    // Leaving full screen must undo all that entering did: the menu bar shows, the status bar
    // exists again and the display returns to its size.
    EXPECT_TRUE(w->menuBar()->isVisible());
    EXPECT_NE(w->floppy_status_bar(), nullptr);
    EXPECT_EQ(w->display()->size(), QSize(768, 512));
}

TEST(MenuCommands, OpeningAMenuHoldsTheMachine) {
    StartedWindow w;
    ASSERT_TRUE(w.window);
    QMenu* first = w->menuBar()->actions().first()->menu();
    ASSERT_NE(first, nullptr);
    bool opened = false, closed = false;
    // The signal's argument tells opening from closing, and each sets its own flag, so a signal
    // that came with the wrong value would leave the expected flag false.
    QObject::connect(&*w, &MainWindow::menu_loop, [&](bool open) { (open ? opened : closed) = true; });
    // The signal is emitted by hand instead of popping the menu up, so no menu is really open and
    // the test need not dismiss one.
    emit first->aboutToShow();
    EXPECT_TRUE(opened);
    EXPECT_TRUE(w->machine_held());
    emit first->aboutToHide();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(w->machine_held());
}

TEST(MenuCommands, DriveCommandsFollowTheGuestsLock) {
    StartedWindow w;
    ASSERT_TRUE(w.window);
    ASSERT_TRUE(w->insert_image(0, blank_image(w, "a.xdf")));
    // The eject entry is enabled only with a disk in the drive, so the insertion has to finish
    // before the states below are read.
    w.run_frames(FloppyDrives::kInsertionFrames);
    QAction* eject0 = labelled(*w, "Eject FDD0");
    QAction* eject1 = labelled(*w, "Eject FDD1");
    ASSERT_TRUE(eject0 && eject1);
    EXPECT_TRUE(shown_enabled(*w, "FDD&0"));
    EXPECT_TRUE(eject0->isEnabled());
    EXPECT_FALSE(eject1->isEnabled());  // nothing in drive 1
    // The guest inhibits ejecting drive 0: option bit 6 with the drive's select bit,
    // acting when the select bit falls.
    FloppyDrives& floppy_drives = w->machine().floppy_drives;
    // 0x41 is 0x40, the option in bit 6, with 0x01, the select bit of drive 0. The second write
    // clears both bits, and the drive must stay locked all the same, because it took the option
    // when its select bit fell.
    floppy_drives.write(0xE94005, 0x41);
    floppy_drives.write(0xE94005, 0x00);
    w.run_frames(1);
    // The lock closes both ways of changing the disk, choosing a new image and ejecting, but for
    // drive 0 alone.
    EXPECT_FALSE(shown_enabled(*w, "FDD&0"));
    EXPECT_FALSE(eject0->isEnabled());
    EXPECT_TRUE(shown_enabled(*w, "FDD&1"));
    // Run directly, since triggering the disabled entry would do nothing and prove nothing. The
    // command itself must refuse while the guest holds the lock.
    w->menu().run(MenuCommand::EjectFdd0);
    EXPECT_TRUE(w->machine().floppy_drives.drive(0).has_disk());
}

// Each drive's recent list is under its own drive's name, shows where each image
// is, and its entries' full paths show as tooltips.
TEST(MenuCommands, RecentListsNameTheirDriveAndShowWhereEachImageIs) {
    StartedWindow w;
    ASSERT_TRUE(w.window);
    // Sixty letters make this one folder name longer than the 40 characters allowed below, so the
    // shown folder has to be shortened wherever the temporary directory lies.
    const std::filesystem::path deep = w.dir / std::string(60, 'd');
    std::filesystem::create_directories(deep);
    std::vector<std::string> images;
    for (int d = 0; d < 2; ++d) {
        images.push_back((deep / ("disk" + std::to_string(d) + ".xdf")).string());
        ASSERT_TRUE(create_blank_image(images.back().c_str()));
        // Inserting an image is enough to put it on its drive's recent list; neither a file dialog
        // nor any frames are needed.
        ASSERT_TRUE(w->insert_image(d, images.back()));
    }
    for (int d = 0; d < 2; ++d) {
        SCOPED_TRACE(d);
        QMenu* recent = w->menu().recent_menu(d);
        ASSERT_NE(recent, nullptr);
        EXPECT_EQ(label(recent->menuAction()), "Recent FDD" + std::to_string(d));
        EXPECT_TRUE(recent->toolTipsVisible());
        // Stands in for opening the list, whose entries are read before the matching signal says
        // it has closed.
        emit recent->aboutToShow();
        // Each drive was given one image, so a second entry would mean that the other drive's
        // image had come into this list.
        ASSERT_EQ(recent->actions().size(), 1);
        QAction* entry = recent->actions()[0];
        emit recent->aboutToHide();
        EXPECT_EQ(entry->toolTip().toStdString(), images[size_t(d)]);
        const QString text = entry->text();
        // The entry reads as its number, which is also the mnemonic, then the file name, a tab and
        // the folder.
        EXPECT_TRUE(text.startsWith("&1 disk" + QString::number(d) + ".xdf\t")) << text.toStdString();
        // The folder, too long to show whole, keeps its start and its end.
        const QString folder = text.section('\t', 1);
        EXPECT_LE(folder.size(), 40);
        // 0x2026 is the Unicode ellipsis, one character that stands for the part left out.
        EXPECT_TRUE(folder.contains(QChar(0x2026))) << folder.toStdString();
        EXPECT_TRUE(folder.startsWith(QString::fromStdString(w.dir.path().string().substr(0, 5))));
        EXPECT_TRUE(folder.endsWith(QString(10, 'd')));
    }
}

}  // namespace
}  // namespace mivoda
