// The key assignment page: the machine's keys as buttons with their names, what is
// assigned to each, assigning by pressing a host key, F12 cancelling, and Cancel
// of the sheet putting the table back.
#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <optional>

#include "machine/machine.h"
#include "desktop_fixture.h"
#include "devices/keyboard.h"
#include "frontend/qt/keyboard_page.h"
#include "frontend/qt/settings_dialog.h"
#include "frontend/qt/translations.h"

namespace mivoda {
namespace {

using test::StartedWindow;

// Presses and releases `key` (no scan code: the Qt key decides) in the capture box.
void press_in_capture(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    test::when_modal<KeyCaptureDialog>([key, modifiers](KeyCaptureDialog* d) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(d, &press);
        if (d->isVisible()) {
            QKeyEvent release(QEvent::KeyRelease, key, modifiers);
            QApplication::sendEvent(d, &release);
        }
    });
}

TEST(KeyboardPage, ButtonsCarryTheMachinesKeyNames) {
    struct Case {
        uint8_t code;
        const char* name;
        const char* label;  // on the button
    } cases[] = {
        {0x01, "ESC", "ESC"},         {0x1E, "A", "A"}, {0x35, "SPACE", "SPACE"},     {0x40, "/(keypad)", "/"},
        {0x5A, "かな", "かな"},       {0x3B, "←", "←"}, {0x72, "OPT.1", "OPT.1"},     {0x6C, "F10", "F10"},
        {0x4E, "ENTER(10)", "ENTER"}, {0x31, ",", ","}, {0x38, "ROLL UP", "ROLL UP"}, {0x52, "記号入力", "記号入力"},
    };
    StartedWindow w;
    ASSERT_TRUE(w.window);
    KeyboardPage page(w->machine().key_map);
    for (const Case& c : cases) {
        ASSERT_NE(page.button(c.code), nullptr) << int(c.code);
        EXPECT_EQ(KeyboardPage::key_name(c.code).toStdString(), c.name) << int(c.code);
        EXPECT_EQ(page.button(c.code)->text().toStdString(), c.label) << int(c.code);
        EXPECT_EQ(page.button(c.code)->toolTip().toStdString(), c.name) << int(c.code);
        // The whole label fits on the button.
        const QPushButton* b = page.button(c.code);
        EXPECT_GE(b->minimumWidth(), QFontMetrics(b->font()).horizontalAdvance(b->text())) << int(c.code);
    }
    // Every key the machine has gets a button; the codes without a key get none.
    int buttons = 0;
    for (int code = 1; code < 0x80; ++code) buttons += page.button(uint8_t(code)) != nullptr;
    EXPECT_EQ(buttons, 0x73 - 3);  // 0x01-0x73 less 0x6D-0x6F
    EXPECT_EQ(page.button(0x6E), nullptr);
}

TEST(KeyboardPage, HoveringShowsTheAssignedHostKeys) {
    StartedWindow w;
    ASSERT_TRUE(w.window);
    Machine& m = w->machine();
    m.key_map[kExtendedKeyOffset + Vk::RETURN] = 0x1D;  // the keypad Enter as ENTER too
    struct Case {
        uint8_t code;
        const char* english;
        const char* japanese;
    } cases[] = {
        {0x1E, "Host keys assigned to \"A\":\n\n\"A\"", "「A」に割り当てられているキー：\n\n「A」"},
        {0x1D, "Host keys assigned to \"ENTER\":\n\n\"Enter\" \"Keypad Enter\"",
         "「ENTER」に割り当てられているキー：\n\n「Enter」「テンキー Enter」"},
        {0x52, "Host keys assigned to \"記号入力\":\n\nNone.",
         "「記号入力」に割り当てられているキー：\n\nありません。"},
        // The cursor key, not the keypad's 8.
        {0x3C, "Host keys assigned to \"↑\":\n\n\"↑\"", "「↑」に割り当てられているキー：\n\n「↑」"},
    };
    for (const bool japanese : {false, true}) {
        SCOPED_TRACE(japanese ? "Japanese" : "English");
        // The page in the language of the translation installed while it is made.
        std::optional<Translations> translation;
        if (japanese) translation.emplace(QLocale(QLocale::Japanese, QLocale::Japan));
        KeyboardPage page(m.key_map);
        for (const Case& c : cases) {
            QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
            QApplication::sendEvent(page.button(c.code), &enter);
            EXPECT_EQ(page.info()->text().toStdString(), japanese ? c.japanese : c.english) << int(c.code);
        }
    }
}

TEST(KeyboardPage, ClickingAssignsTheNextKeyAndF12Cancels) {
    StartedWindow w;
    ASSERT_TRUE(w.window);
    Machine& m = w->machine();
    KeyboardPage page(m.key_map);
    const KeyMapTable before = m.key_map;

    press_in_capture(Qt::Key_F12);
    page.button(0x1E)->click();
    EXPECT_EQ(page.info()->text().toStdString(), "Cancelled.");
    EXPECT_EQ(m.key_map, before);

    press_in_capture(Qt::Key_B);
    page.button(0x1E)->click();
    EXPECT_EQ(m.key_map['B'], 0x1E);
    EXPECT_EQ(page.info()->text().toStdString(), "The host's \"B\" key now types the X68000's \"A\" key.");

    // An extended key lands in the second half of the table; Esc is a key like any other.
    press_in_capture(Qt::Key_Right);
    page.button(0x61)->click();
    EXPECT_EQ(m.key_map[kExtendedKeyOffset + Vk::RIGHT], 0x61);
    press_in_capture(Qt::Key_Escape);
    page.button(0x01)->click();
    EXPECT_EQ(m.key_map[Vk::ESCAPE], 0x01);
    EXPECT_EQ(page.info()->text().toStdString(), "The host's \"Esc\" key now types the X68000's \"ESC\" key.");
}

TEST(KeyboardPage, CancellingTheSheetRestoresBothHalvesAndTheSliders) {
    StartedWindow w;
    ASSERT_TRUE(w.window);
    Machine& m = w->machine();
    const KeyMapTable keys = m.key_map;
    const Settings settings = m.settings;
    SettingsDialog d(w->control(), *w);
    d.sound_page()->opm().slider->setValue(1);
    press_in_capture(Qt::Key_C);
    d.keyboard_page()->button(0x2B)->click();
    press_in_capture(Qt::Key_Left);
    d.keyboard_page()->button(0x3D)->click();
    ASSERT_EQ(m.key_map['C'], 0x2B);
    ASSERT_EQ(m.key_map[kExtendedKeyOffset + Vk::LEFT], 0x3D);
    ASSERT_EQ(m.settings.OPM_Volume, 1);
    d.reject();
    EXPECT_EQ(m.key_map, keys);
    EXPECT_TRUE(m.settings == settings);
}

}  // namespace
}  // namespace mivoda
