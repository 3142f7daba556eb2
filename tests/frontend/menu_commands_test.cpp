// The menu bar: every command's text and what choosing it does to the settings,
// the machine and the window; the check marks and enabled states it shows.
#include <gtest/gtest.h>

#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <functional>

#include "core/machine.h"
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

QAction* action(MainWindow& w, MenuCommand c) { return w.menu().action(c); }

// A blank raw floppy image in the program directory.
std::string blank_image(StartedWindow& w, const std::string& name) {
    const std::string p = (w.dir / name).string();
    EXPECT_TRUE(create_blank_image(p.c_str()));
    return p;
}

TEST(MenuCommands, TextsAreTheMachineOnes) {
    StartedWindow w;
    ASSERT_TRUE(w.window);
    const struct {
        MenuCommand command;
        const char* text;
    } cases[] = {
        {MenuCommand::Reset, "&Reset"},
        {MenuCommand::NmiReset, "&NMI Reset"},
        {MenuCommand::Quit, "&Quit"},
        {MenuCommand::ChooseFdd0, "FDD&0"},
        {MenuCommand::ChooseFdd1, "FDD&1"},
        {MenuCommand::FullScreen, "&Full Screen"},
        {MenuCommand::FrameSkipAuto, "Auto Frame Skip"},
        {MenuCommand::FrameSkip1, "&Full Frame"},
        {MenuCommand::FrameSkip2, "1/&2 Frame"},
        {MenuCommand::FrameSkip6, "1/&6 Frame"},
        {MenuCommand::FrameSkip8, "1/&8 Frame"},
        {MenuCommand::StretchFixed, "Fixed Stretch"},
        {MenuCommand::StretchAuto, "Auto Stretch"},
        {MenuCommand::StretchNone, "No Stretch"},
        {MenuCommand::MouseMode, "Mouse Mode\tF12"},
        {MenuCommand::JoyKey, "&JoyKey Mode"},
        {MenuCommand::JoyKeyReverse, "Reverse JoyKey &Button"},
        {MenuCommand::JoyKeyJoy2, "&Use JoyKey as Joy2"},
        {MenuCommand::Clock10, "10MHz (Normal)"},
        {MenuCommand::Clock16, "16MHz (XVI)"},
        {MenuCommand::Clock24, "24MHz (RED ZONE)"},
        {MenuCommand::NoWait, "No-&Wait Mode"},
        {MenuCommand::Config, "&Config"},
        {MenuCommand::About, "&About ..."},
        {MenuCommand::Trace, "Trace"},
        {MenuCommand::SpriteLayer, "SP/BG On/Off"},
        {MenuCommand::VideoRegSave, "VideoReg Save"},
    };
    for (const auto& c : cases) {
        QAction* a = action(*w, c.command);
        ASSERT_NE(a, nullptr) << c.text;
        EXPECT_EQ(a->text().toStdString(), c.text);
        // Every command is reachable from the menu bar.
        bool in_bar = false;
        for (QAction* top : w->menuBar()->actions())
            if (top->menu() && top->menu()->actions().contains(a)) in_bar = true;
        EXPECT_TRUE(in_bar) << c.text;
    }
}

TEST(MenuCommands, EachCommandChangesWhatItShould) {
    struct Case {
        const char* name;
        MenuCommand command;
        std::function<void(StartedWindow&)> prepare;
        std::function<void(StartedWindow&)> check;
    };
    auto settings = [](StartedWindow& w) -> Settings& { return w->machine().settings; };
    // The two JoyKey options can be chosen only while JoyKey Mode is on.
    auto joykey_on = [](StartedWindow& w) { w->menu().run(MenuCommand::JoyKey); };
    const Case cases[] = {
        {"reset", MenuCommand::Reset, [](StartedWindow& w) { w->machine().cpu.ctx.pc = 0x123456; },
         [](StartedWindow& w) { EXPECT_EQ(w->machine().cpu.ctx.pc, 0xFF0010u); }},
        {"nmi", MenuCommand::NmiReset, [](StartedWindow& w) { EXPECT_FALSE(w->machine().irq.pending(7)); },
         [](StartedWindow& w) { EXPECT_TRUE(w->machine().irq.pending(7)); }},
        {"frame skip 8", MenuCommand::FrameSkip8, nullptr,
         [&](StartedWindow& w) { EXPECT_EQ(settings(w).FrameRate, 8); }},
        {"frame skip auto", MenuCommand::FrameSkipAuto, [&](StartedWindow& w) { settings(w).FrameRate = 3; },
         [&](StartedWindow& w) { EXPECT_EQ(settings(w).FrameRate, 7); }},
        {"full frame", MenuCommand::FrameSkip1, nullptr, [&](StartedWindow& w) { EXPECT_EQ(settings(w).FrameRate, 1); }},
        {"1/2", MenuCommand::FrameSkip2, nullptr, [&](StartedWindow& w) { EXPECT_EQ(settings(w).FrameRate, 2); }},
        {"1/3", MenuCommand::FrameSkip3, nullptr, [&](StartedWindow& w) { EXPECT_EQ(settings(w).FrameRate, 3); }},
        {"1/4", MenuCommand::FrameSkip4, nullptr, [&](StartedWindow& w) { EXPECT_EQ(settings(w).FrameRate, 4); }},
        {"1/5", MenuCommand::FrameSkip5, nullptr, [&](StartedWindow& w) { EXPECT_EQ(settings(w).FrameRate, 5); }},
        {"1/6", MenuCommand::FrameSkip6, nullptr, [&](StartedWindow& w) { EXPECT_EQ(settings(w).FrameRate, 6); }},
        {"no stretch", MenuCommand::StretchNone, nullptr,
         [&](StartedWindow& w) {
             EXPECT_EQ(settings(w).WinStretch, 0);
             EXPECT_EQ(w->machine().display.window_content_w, int(w->machine().crtc.screen_width));
         }},
        {"auto stretch", MenuCommand::StretchAuto, [&](StartedWindow& w) { settings(w).WinStretch = 0; },
         [&](StartedWindow& w) { EXPECT_EQ(settings(w).WinStretch, 2); }},
        {"fixed stretch", MenuCommand::StretchFixed, [&](StartedWindow& w) { settings(w).WinStretch = 0; },
         [&](StartedWindow& w) {
             EXPECT_EQ(settings(w).WinStretch, 1);
             EXPECT_EQ(w->display()->size(), QSize(768, 512));
         }},
        {"16 MHz", MenuCommand::Clock16, nullptr, [&](StartedWindow& w) { EXPECT_EQ(settings(w).XVIMode, 1); }},
        {"24 MHz", MenuCommand::Clock24, nullptr, [&](StartedWindow& w) { EXPECT_EQ(settings(w).XVIMode, 2); }},
        {"10 MHz", MenuCommand::Clock10, [&](StartedWindow& w) { settings(w).XVIMode = 2; },
         [&](StartedWindow& w) { EXPECT_EQ(settings(w).XVIMode, 0); }},
        {"no-wait", MenuCommand::NoWait, nullptr, [](StartedWindow& w) { EXPECT_TRUE(w->machine().scheduler.no_wait); }},
        {"joykey", MenuCommand::JoyKey, nullptr,
         [&](StartedWindow& w) {
             EXPECT_TRUE(settings(w).JoyKey);
             EXPECT_TRUE(action(*w, MenuCommand::JoyKeyReverse)->isEnabled());
             EXPECT_TRUE(action(*w, MenuCommand::JoyKeyJoy2)->isEnabled());
         }},
        {"joykey off", MenuCommand::JoyKey, [&](StartedWindow& w) { settings(w).JoyKey = true; },
         [&](StartedWindow& w) {
             EXPECT_FALSE(settings(w).JoyKey);
             EXPECT_FALSE(action(*w, MenuCommand::JoyKeyReverse)->isEnabled());
         }},
        {"reverse", MenuCommand::JoyKeyReverse, joykey_on,
         [&](StartedWindow& w) { EXPECT_TRUE(settings(w).JoyKeyReverse); }},
        {"joy2", MenuCommand::JoyKeyJoy2, joykey_on, [&](StartedWindow& w) { EXPECT_TRUE(settings(w).JoyKeyJoy2); }},
        {"mouse mode", MenuCommand::MouseMode, nullptr,
         [](StartedWindow& w) {
             EXPECT_TRUE(w->mouse_mode());
             EXPECT_TRUE(action(*w, MenuCommand::MouseMode)->isChecked());
         }},
        {"full screen", MenuCommand::FullScreen, nullptr,
         [](StartedWindow& w) {
             EXPECT_TRUE(w->is_fullscreen());
             EXPECT_TRUE(w->isFullScreen());
             EXPECT_FALSE(w->menuBar()->isVisible());
             EXPECT_EQ(w->floppy_status_bar(), nullptr);
             EXPECT_TRUE(action(*w, MenuCommand::FullScreen)->isChecked());
             // Mouse Mode shows checked and cannot be switched in full screen.
             EXPECT_TRUE(action(*w, MenuCommand::MouseMode)->isChecked());
             EXPECT_FALSE(action(*w, MenuCommand::MouseMode)->isEnabled());
         }},
        {"eject 0", MenuCommand::EjectFdd0,
         [](StartedWindow& w) {
             ASSERT_TRUE(w->insert_image(0, blank_image(w, "a.xdf")));
             w.run_frames(Fdc::kInsertionFrames);
             ASSERT_TRUE(w->machine().fdc.drive(0).has_disk());
         },
         [](StartedWindow& w) { EXPECT_FALSE(w->machine().fdc.drive(0).has_disk()); }},
        {"eject 1", MenuCommand::EjectFdd1,
         [](StartedWindow& w) {
             ASSERT_TRUE(w->insert_image(1, blank_image(w, "b.xdf")));
             ASSERT_TRUE(w->insert_image(0, blank_image(w, "a.xdf")));
             w.run_frames(Fdc::kInsertionFrames);
         },
         [](StartedWindow& w) {
             EXPECT_FALSE(w->machine().fdc.drive(1).has_disk());
             EXPECT_TRUE(w->machine().fdc.drive(0).has_disk());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartedWindow w;
        ASSERT_TRUE(w.window);
        if (c.prepare) c.prepare(w);
        ASSERT_TRUE(action(*w, c.command)->isEnabled());
        action(*w, c.command)->trigger();
        c.check(w);
    }
}

TEST(MenuCommands, DriveCommandsAskForAFileAndInsertIt) {
    for (int drive = 0; drive < 2; ++drive) {
        SCOPED_TRACE(drive);
        StartedWindow w;
        ASSERT_TRUE(w.window);
        const std::string image = blank_image(w, "chosen.xdf");
        auto seen = test::when_modal<QFileDialog>([&](QFileDialog* d) {
            EXPECT_EQ(d->windowTitle().toStdString(), "X68kディスクイメージの選択");
            test::choose_in_file_dialog(d, image);
        });
        action(*w, drive == 0 ? MenuCommand::ChooseFdd0 : MenuCommand::ChooseFdd1)->trigger();
        EXPECT_TRUE(*seen);
        EXPECT_EQ(std::string(w->machine().fdc.drive(drive).pending_path.data()), image);
        EXPECT_EQ(w->machine().settings.FDDRecent[drive][0], image);
        EXPECT_FALSE(w->machine_held());  // frames and sound go on once the dialog is gone
    }
}

TEST(MenuCommands, QuitClosesAndSaves) {
    StartedWindow w;
    ASSERT_TRUE(w.window);
    w->machine().settings.FrameRate = 5;
    action(*w, MenuCommand::Quit)->trigger();
    EXPECT_FALSE(w->isVisible());
    EXPECT_NE(test::read_text(w.dir / "tobrane.ini").find("FrameRate=5"), std::string::npos);
}

TEST(MenuCommands, ConfigAndAboutOpenTheirDialogs) {
    StartedWindow w;
    ASSERT_TRUE(w.window);
    auto settings_seen = test::when_modal<SettingsDialog>([](SettingsDialog* d) {
        EXPECT_EQ(d->windowTitle().toStdString(), "Mivodaの行動設定");
        d->reject();
    });
    action(*w, MenuCommand::Config)->trigger();
    EXPECT_TRUE(*settings_seen);

    auto about_seen = test::when_modal<AboutDialog>([](AboutDialog* d) {
        const QString text = d->findChild<QLabel*>("about_text")->text();
        EXPECT_TRUE(text.contains("Mivoda")) << text.toStdString();
        EXPECT_TRUE(text.contains(MIVODA_VERSION)) << text.toStdString();
        d->accept();
    });
    action(*w, MenuCommand::About)->trigger();
    EXPECT_TRUE(*about_seen);
    EXPECT_FALSE(w->machine_held());
}

TEST(MenuCommands, DisabledEntriesStayDisabledAndDoNothing) {
    StartedWindow w;
    ASSERT_TRUE(w.window);
    for (MenuCommand c : {MenuCommand::Trace, MenuCommand::HddTrace, MenuCommand::DmaTrace, MenuCommand::MfpTimerTrace,
                          MenuCommand::TextLayer, MenuCommand::GraphicLayer, MenuCommand::SpriteLayer,
                          MenuCommand::VideoRegSave}) {
        EXPECT_FALSE(action(*w, c)->isEnabled()) << MainMenu::object_name(c);
        const Settings before = w->machine().settings;
        w->menu().run(c);
        EXPECT_TRUE(w->machine().settings == before) << MainMenu::object_name(c);
    }
}

TEST(MenuCommands, CheckMarksFollowTheSettingsAtStartUp) {
    struct Case {
        const char* ini;
        MenuCommand frame, clock, stretch;
        bool joykey;
    } cases[] = {
        {"[Tobrane]\nFrameRate=8\nXVIMode=1\nWinStretch=2\n", MenuCommand::FrameSkip8, MenuCommand::Clock16,
         MenuCommand::StretchAuto, false},
        {"[Tobrane]\nFrameRate=0\nXVIMode=3\nWinStretch=7\nJoyKey=1\n", MenuCommand::FrameSkipAuto,
         MenuCommand::Clock10, MenuCommand::StretchNone, true},
        {"", MenuCommand::FrameSkipAuto, MenuCommand::Clock10, MenuCommand::StretchFixed, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        StartedWindow w(c.ini);
        ASSERT_TRUE(w.window);
        EXPECT_TRUE(action(*w, c.frame)->isChecked());
        EXPECT_TRUE(action(*w, c.clock)->isChecked());
        EXPECT_TRUE(action(*w, c.stretch)->isChecked());
        EXPECT_EQ(action(*w, MenuCommand::JoyKey)->isChecked(), c.joykey);
        EXPECT_EQ(action(*w, MenuCommand::JoyKeyReverse)->isEnabled(), c.joykey);
        EXPECT_EQ(action(*w, MenuCommand::JoyKeyJoy2)->isEnabled(), c.joykey);
        int checked_frames = 0;
        for (MenuCommand f : {MenuCommand::FrameSkipAuto, MenuCommand::FrameSkip1, MenuCommand::FrameSkip2,
                              MenuCommand::FrameSkip3, MenuCommand::FrameSkip4, MenuCommand::FrameSkip5,
                              MenuCommand::FrameSkip6, MenuCommand::FrameSkip8})
            checked_frames += action(*w, f)->isChecked();
        EXPECT_EQ(checked_frames, 1);
    }
}

TEST(MenuCommands, AltEnterTogglesFullScreen) {
    StartedWindow w;
    ASSERT_TRUE(w.window);
    const QList<QKeySequence> keys = action(*w, MenuCommand::FullScreen)->shortcuts();
    EXPECT_TRUE(keys.contains(QKeySequence(Qt::ALT | Qt::Key_Return)));
    // The shortcut stays on the window while the menu bar is hidden.
    EXPECT_TRUE(w->actions().contains(action(*w, MenuCommand::FullScreen)));
    action(*w, MenuCommand::FullScreen)->trigger();
    ASSERT_TRUE(w->is_fullscreen());
    action(*w, MenuCommand::FullScreen)->trigger();
    EXPECT_FALSE(w->is_fullscreen());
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
    QObject::connect(&*w, &MainWindow::menu_loop, [&](bool open) { (open ? opened : closed) = true; });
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
    w.run_frames(Fdc::kInsertionFrames);
    EXPECT_TRUE(action(*w, MenuCommand::ChooseFdd0)->isEnabled());
    EXPECT_TRUE(action(*w, MenuCommand::EjectFdd0)->isEnabled());
    EXPECT_FALSE(action(*w, MenuCommand::EjectFdd1)->isEnabled());  // nothing in drive 1
    // The guest inhibits ejecting drive 0: option bit 6 with the drive's select bit,
    // acting when the select bit falls.
    Fdc& fdc = w->machine().fdc;
    fdc.write(0xE94005, 0x41);
    fdc.write(0xE94005, 0x00);
    w.run_frames(1);
    EXPECT_FALSE(action(*w, MenuCommand::ChooseFdd0)->isEnabled());
    EXPECT_FALSE(action(*w, MenuCommand::EjectFdd0)->isEnabled());
    EXPECT_TRUE(action(*w, MenuCommand::ChooseFdd1)->isEnabled());
    w->menu().run(MenuCommand::EjectFdd0);
    EXPECT_TRUE(fdc.drive(0).has_disk());
}

}  // namespace
}  // namespace mivoda
