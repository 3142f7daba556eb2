// The settings' Host Keys page: the key mode and the host shortcuts' keys, edited
// live, taken by the window when the sheet closes, kept in the settings file; a key
// given to one command leaves the one that had it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <string>

#include "machine/machine.h"
#include "desktop_fixture.h"
#include "frontend/qt/host_keys_page.h"
#include "frontend/qt/key_translation.h"
#include "frontend/qt/main_menu.h"
#include "frontend/qt/settings_dialog.h"

namespace mivoda {
namespace {

using test::StartedWindow;

// Answers the next capture box with `key` (and `mods`), as a user pressing it.
void press_in_capture(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    test::when_modal<ShortcutCaptureDialog>([key, mods](ShortcutCaptureDialog* d) {
        // The modifiers go down first, as they do; they alone are not a shortcut.
        QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, mods);
        QApplication::sendEvent(d, &shift);
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(d, &press);
    });
}

const std::string& keys_of(Machine& m, HostShortcut s) { return m.settings.Shortcut[size_t(s)]; }

TEST(HostKeysPage, TheKeyModeEditsTheSettingAndSaysWhatAutomaticChooses) {
    StartedWindow w;
    ASSERT_TRUE(w.window);
    Machine& m = w->machine();
    HostKeysPage page(m.settings);
    EXPECT_TRUE(page.mode_button(kKeyModeAuto)->isChecked());
    const QLabel* found = page.findChild<QLabel*>("key_mode_found");
    ASSERT_NE(found, nullptr);
    const std::string note = found->text().toStdString();
    EXPECT_NE(note.find(host_layout().japanese ? "by position" : "by character"), std::string::npos) << note;
    for (int32_t mode : {kKeyModePosition, kKeyModeCharacter, kKeyModeAuto}) {
        page.mode_button(mode)->click();
        EXPECT_EQ(m.settings.KeyMode, mode);
    }
    // An unknown value in the file shows as automatic, which is what it means.
    m.settings.KeyMode = 9;
    HostKeysPage odd(m.settings);
    EXPECT_TRUE(odd.mode_button(kKeyModeAuto)->isChecked());
}

TEST(HostKeysPage, AssigningClearingAndDefaults) {
    StartedWindow w;
    ASSERT_TRUE(w.window);
    Machine& m = w->machine();
    HostKeysPage page(m.settings);
    ASSERT_EQ(page.table()->rowCount(), int(kHostShortcuts));
    EXPECT_EQ(page.assign_button(HostShortcut::SaveState1)->text().toStdString(), "Ctrl+Shift+F5");
    EXPECT_EQ(page.assign_button(HostShortcut::Reset)->text().toStdString(), "(none)");
    EXPECT_FALSE(page.clear_button(HostShortcut::Reset)->isEnabled());

    press_in_capture(Qt::Key_F9, Qt::ControlModifier);
    page.assign_button(HostShortcut::Reset)->click();
    EXPECT_EQ(keys_of(m, HostShortcut::Reset), "Ctrl+F9");
    EXPECT_EQ(page.assign_button(HostShortcut::Reset)->text().toStdString(), "Ctrl+F9");

    // F11 taken for Reset: leaving the machine loses it, and the page says so.
    press_in_capture(Qt::Key_F11);
    page.assign_button(HostShortcut::Reset)->click();
    EXPECT_EQ(keys_of(m, HostShortcut::Reset), "F11");
    EXPECT_EQ(keys_of(m, HostShortcut::OpenMenu), "");
    EXPECT_NE(page.info()->text().toStdString().find("Leave the machine"), std::string::npos)
        << page.info()->text().toStdString();

    // Escape cancels; Backspace leaves the command without a key.
    press_in_capture(Qt::Key_Escape);
    page.assign_button(HostShortcut::Reset)->click();
    EXPECT_EQ(keys_of(m, HostShortcut::Reset), "F11");
    press_in_capture(Qt::Key_Backspace);
    page.assign_button(HostShortcut::Reset)->click();
    EXPECT_EQ(keys_of(m, HostShortcut::Reset), "");
    page.clear_button(HostShortcut::FullScreen)->click();
    EXPECT_EQ(keys_of(m, HostShortcut::FullScreen), "");

    page.defaults_button()->click();
    EXPECT_TRUE(m.settings.Shortcut == default_host_shortcuts());
    EXPECT_EQ(page.assign_button(HostShortcut::OpenMenu)->text().toStdString(), "F11");
}

TEST(HostKeysPage, TheWindowTakesTheNewKeysAndTheFileKeepsThem) {
    StartedWindow w;
    ASSERT_TRUE(w.window);
    // Mouse Mode on Ctrl+M instead of F12, by position, through the sheet.
    auto seen = test::when_modal<SettingsDialog>([](SettingsDialog* d) {
        HostKeysPage* page = d->host_keys_page();
        page->mode_button(kKeyModePosition)->click();
        page->assign(HostShortcut::MouseMode, QKeyCombination(Qt::ControlModifier, Qt::Key_M));
        d->accept();
    });
    w->open_settings();
    ASSERT_TRUE(*seen);
    EXPECT_FALSE(w->character_keys());
    EXPECT_EQ(w->menu().action(MenuCommand::MouseMode)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_M));

    auto key = [&w](QEvent::Type type, uint32_t scan_code, int qt_key, Qt::KeyboardModifiers mods) {
        QKeyEvent e(type, qt_key, mods, scan_code, 0, 0);
        QApplication::sendEvent(w->display(), &e);
    };
    constexpr uint32_t kXkbM = 58, kXkbF12 = 96;
    key(QEvent::KeyPress, kXkbM, Qt::Key_M, Qt::ControlModifier);
    key(QEvent::KeyRelease, kXkbM, Qt::Key_M, Qt::ControlModifier);
    EXPECT_TRUE(w->mouse_mode());
    key(QEvent::KeyPress, kXkbF12, Qt::Key_F12, Qt::NoModifier);
    key(QEvent::KeyRelease, kXkbF12, Qt::Key_F12, Qt::NoModifier);
    EXPECT_TRUE(w->mouse_mode()) << "F12 is no longer the window's";

    // Cancelling a sheet puts the keys back as they were when it opened.
    auto cancelled = test::when_modal<SettingsDialog>([](SettingsDialog* d) {
        d->host_keys_page()->restore_defaults();
        d->host_keys_page()->mode_button(kKeyModeCharacter)->click();
        d->reject();
    });
    w->open_settings();
    ASSERT_TRUE(*cancelled);
    EXPECT_FALSE(w->character_keys());
    EXPECT_EQ(w->machine().settings.Shortcut[size_t(HostShortcut::MouseMode)], "Ctrl+M");

    w->close();
    const std::string ini = test::read_text(w.dir / "tobrane.ini");
    EXPECT_NE(ini.find("\nKeyMode=1\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("\nShortcutMouseMode=Ctrl+M\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("\nShortcutLoadState1=Ctrl+Shift+F1\n"), std::string::npos) << ini;
}

}  // namespace
}  // namespace mivoda
