// The desktop program's keyboard and mouse on Qt's offscreen platform: key events
// with native scan codes go to the window, and a 68000 program on the machine logs
// the bytes its keyboard interrupt receives. F11 and F12 stay with the window; Mouse
// Mode captures the pointer and the mouse packets carry its movement.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTest>
#include <memory>
#include <vector>

#include "machine/machine.h"
#include "desktop_fixture.h"
#include "frontend/qt/display_widget.h"
#include "frontend/qt/main_window.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

// XKB keycodes (the kernel's key codes + 8) of a PC keyboard.
constexpr uint32_t kXkbEscape = 9, kXkbBackspace = 22, kXkbTab = 23, kXkbQ = 24, kXkbLeftBrace = 34, kXkbReturn = 36,
                   kXkbLeftCtrl = 37, kXkbA = 38, kXkbLeftShift = 50, kXkbB = 56, kXkbLeftAlt = 64, kXkbSpace = 65,
                   kXkbF1 = 67, kXkbF10 = 76, kXkbF11 = 95, kXkbF12 = 96, kXkbKpEnter = 104, kXkbUp = 111;

constexpr uint32_t kSccBCommand = 0xE98001, kSccBData = 0xE98003;

class DesktopInput : public test::KeyboardProgramTest {
protected:
    // The bytes the guest has received, once `n` are there (or after a generous wait).
    std::vector<uint8_t> guest_bytes(size_t n) {
        QElapsedTimer t;
        t.start();
        // Looked at now and then: each look holds the machine for a moment.
        while (be32(kKeyboardLog + 4) < n && t.elapsed() < 10000) test::spin(10);
        test::spin(50);  // and nothing more arrives
        std::vector<uint8_t> got(be32(kKeyboardLog + 4));
        held([&got](Machine& m) {
            for (size_t i = 0; i < got.size(); ++i) got[i] = m.bus.access_read(kKeyboardLog + 8 + uint32_t(i));
        });
        return got;
    }
    void key(QEvent::Type type, uint32_t scan_code, int qt_key, Qt::KeyboardModifiers mods = Qt::NoModifier,
             bool repeat = false) {
        QKeyEvent e(type, qt_key, mods, scan_code, 0, 0, QString(), repeat);
        QApplication::sendEvent(window->display(), &e);
    }
    // A key event with the text the host's layout gives it.
    void key_text(QEvent::Type type, uint32_t scan_code, int qt_key, Qt::KeyboardModifiers mods, const QString& text,
                  bool repeat = false) {
        QKeyEvent e(type, qt_key, mods, scan_code, 0, 0, text, repeat);
        QApplication::sendEvent(window->display(), &e);
    }
    void tap(uint32_t scan_code, int qt_key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        key(QEvent::KeyPress, scan_code, qt_key, mods);
        key(QEvent::KeyRelease, scan_code, qt_key, mods);
    }
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(at), QPointF(window->display()->mapToGlobal(at)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(window->display(), &e);
    }
    // What the guest's mouse driver does: receiver on, RTS up, three bytes.
    std::vector<uint8_t> mouse_packet() {
        return held([](Machine& m) {
            for (uint8_t v : {uint8_t(3), uint8_t(0x01), uint8_t(5), uint8_t(0x00), uint8_t(5), uint8_t(0x02)})
                m.bus.access_write(kSccBCommand, v);
            std::vector<uint8_t> p;
            for (int i = 0; i < 3; ++i) p.push_back(m.bus.access_read(kSccBData));
            return p;
        });
    }
    bool mouse_captured() {
        return held([](Machine& m) { return m.scc.mouse_captured(); });
    }
    int joy_key_state() {
        return held([](Machine& m) { return int(m.keyboard.joy_key_state); });
    }
    QPoint centre() const { return QPoint(window->display()->width() / 2, window->display()->height() / 2); }
};

TEST_F(DesktopInput, KeysReachTheGuestByTheirPosition) {
    // Host shortcuts on the same keys must not take them from the guest.
    int fired = 0;
    for (QKeySequence seq : {QKeySequence(Qt::Key_Tab), QKeySequence(Qt::Key_F1), QKeySequence(Qt::ALT | Qt::Key_A),
                             QKeySequence(Qt::Key_Escape), QKeySequence(Qt::Key_Space)}) {
        auto* action = new QAction(window.get());
        action->setShortcut(seq);
        action->setShortcutContext(Qt::WindowShortcut);
        QObject::connect(action, &QAction::triggered, [&] { ++fired; });
        window->addAction(action);
    }
    struct Case {
        uint32_t scan_code;
        int qt_key;  // what the host layout calls it; the position decides
        uint8_t code;
    } cases[] = {
        {kXkbA, Qt::Key_Q, 0x1E},  // an AZERTY host prints Q there
        {kXkbQ, Qt::Key_A, 0x11},
        {kXkbLeftBrace, Qt::Key_BracketLeft, 0x1B},  // '[' on a US keyboard is '@' here
        {kXkbTab, Qt::Key_Tab, 0x10},
        {kXkbEscape, Qt::Key_Escape, 0x01},
        {kXkbF1, Qt::Key_F1, 0x63},
        {kXkbF10, Qt::Key_F10, 0x6C},
        {kXkbSpace, Qt::Key_Space, 0x35},
        {kXkbReturn, Qt::Key_Return, 0x1D},
        {kXkbKpEnter, Qt::Key_Enter, 0x4E},
        {kXkbUp, Qt::Key_Up, 0x3C},
        {kXkbBackspace, Qt::Key_Backspace, 0x0F},
        {kXkbLeftCtrl, Qt::Key_Control, 0x71},
        {kXkbLeftShift, Qt::Key_Shift, 0x70},
    };
    std::vector<uint8_t> want;
    for (const Case& c : cases) {
        tap(c.scan_code, c.qt_key);
        want.push_back(c.code);
        want.push_back(c.code | 0x80);
    }
    // Alt, and Alt with a letter, go to the guest too.
    key(QEvent::KeyPress, kXkbLeftAlt, Qt::Key_Alt, Qt::AltModifier);
    tap(kXkbA, Qt::Key_A, Qt::AltModifier);
    key(QEvent::KeyRelease, kXkbLeftAlt, Qt::Key_Alt);
    for (uint8_t b : {0x55, 0x1E, 0x9E, 0xD5}) want.push_back(b);

    EXPECT_EQ(guest_bytes(want.size()), want);
    EXPECT_EQ(fired, 0) << "a host shortcut took a key";
    EXPECT_EQ(window->display(), QApplication::focusWidget()) << "Tab moved the focus";
}

TEST_F(DesktopInput, F11AndF12StayWithTheWindow) {
    // F11 opens the first menu (the machine stands still while it is open); the
    // user leaves it again.
    auto leave_menu = [] {
        QWidget* popup = QApplication::activePopupWidget();
        EXPECT_NE(popup, nullptr) << "F11 opens the menu";
        if (popup) popup->close();
    };
    tap(kXkbF11, Qt::Key_F11);
    leave_menu();
    EXPECT_FALSE(window->mouse_mode());
    tap(kXkbF12, Qt::Key_F12);
    EXPECT_TRUE(window->mouse_mode()) << "F12 toggles Mouse Mode";
    tap(kXkbB, Qt::Key_B);
    tap(kXkbF12, Qt::Key_F12);
    EXPECT_FALSE(window->mouse_mode());
    // Without scan codes too.
    tap(0, Qt::Key_F11);
    leave_menu();
    tap(0, Qt::Key_F12);
    EXPECT_TRUE(window->mouse_mode());
    EXPECT_EQ(guest_bytes(2), (std::vector<uint8_t>{0x2E, 0xAE}));
}

TEST_F(DesktopInput, HostKeyRepeatRepeatsThePressOnly) {
    key(QEvent::KeyPress, kXkbA, Qt::Key_A);
    for (int i = 0; i < 2; ++i) {
        // X11 reports each repeat as a release and a press, both marked as repeats.
        key(QEvent::KeyRelease, kXkbA, Qt::Key_A, Qt::NoModifier, true);
        key(QEvent::KeyPress, kXkbA, Qt::Key_A, Qt::NoModifier, true);
    }
    key(QEvent::KeyRelease, kXkbA, Qt::Key_A);
    EXPECT_EQ(guest_bytes(4), (std::vector<uint8_t>{0x1E, 0x1E, 0x1E, 0x9E}));
}

TEST_F(DesktopInput, KeysHeldWhenTheFocusGoesAreReleased) {
    key(QEvent::KeyPress, kXkbLeftShift, Qt::Key_Shift);
    key(QEvent::KeyPress, kXkbUp, Qt::Key_Up);
    EXPECT_NE(joy_key_state(), 0);
    QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(window->display(), &out);
    EXPECT_EQ(joy_key_state(), 0);
    // The cursor key first, then SHIFT: the guest never sees an unshifted key.
    EXPECT_EQ(guest_bytes(4), (std::vector<uint8_t>{0x70, 0x3C, 0xBC, 0xF0}));
}

TEST_F(DesktopInput, WithoutAScanCodeTheQtKeyDecides) {
    tap(0, Qt::Key_At);      // the '@' key
    tap(0, Qt::Key_Exclam);  // typed with Shift+1: the 1 key
    tap(0, Qt::Key_7, Qt::KeypadModifier);
    tap(0, Qt::Key_VolumeUp);  // no such key: nothing
    EXPECT_EQ(guest_bytes(6), (std::vector<uint8_t>{0x1B, 0x9B, 0x02, 0x82, 0x43, 0xC3}));
}

TEST_F(DesktopInput, MouseModeCapturesThePointerAndReportsItsMovement) {
    EXPECT_EQ(mouse_packet(), (std::vector<uint8_t>{0, 0, 0})) << "no Mouse Mode: nothing moves";
    tap(kXkbF12, Qt::Key_F12);
    ASSERT_TRUE(mouse_captured());
    EXPECT_EQ(QWidget::mouseGrabber(), window->display());
    EXPECT_EQ(QCursor::pos(), window->display()->mapToGlobal(centre())) << "the pointer starts in the middle";

    mouse(QEvent::MouseMove, centre() + QPoint(25, -12), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(mouse_packet(), (std::vector<uint8_t>{0x00, 25, 0xF4}));
    EXPECT_EQ(QCursor::pos(), window->display()->mapToGlobal(centre())) << "re-centred after each sample";
    EXPECT_EQ(mouse_packet(), (std::vector<uint8_t>{0x00, 0, 0})) << "no movement since";

    held([](Machine& m) { m.settings.MouseSpeed = 5; });
    mouse(QEvent::MouseButtonPress, centre() + QPoint(-3, 0), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(mouse_packet(), (std::vector<uint8_t>{0x01, 0xFF, 0})) << "-1.5 counts: -1, half carried";
    mouse(QEvent::MouseMove, centre() + QPoint(-1, 0), Qt::NoButton, Qt::LeftButton | Qt::RightButton);
    EXPECT_EQ(mouse_packet(), (std::vector<uint8_t>{0x03, 0xFF, 0}));

    // Another window takes the focus: the pointer is freed, Mouse Mode stays on.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_FALSE(mouse_captured());
    EXPECT_TRUE(window->mouse_mode());
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    EXPECT_TRUE(mouse_captured()) << "activation captures it again";

    tap(kXkbF12, Qt::Key_F12);
    EXPECT_FALSE(mouse_captured());
    EXPECT_EQ(guest_bytes(0), std::vector<uint8_t>{}) << "F12 never reaches the guest";
}

// ---- Character mode ----

// A US keyboard: the key (XKB keycode) that types each printable character, and
// whether Shift is held for it.
struct UsKey {
    uint32_t scan_code = 0;
    bool shift = false;
};
UsKey us_key(char c) {
    static constexpr const char* kRows[] = {"`1234567890-=", "qwertyuiop[]\\", "asdfghjkl;'", "zxcvbnm,./"};
    static constexpr const char* kShifted[] = {"~!@#$%^&*()_+", "QWERTYUIOP{}|", "ASDFGHJKL:\"", "ZXCVBNM<>?"};
    auto keycode = [](int row, int i) -> uint32_t {
        switch (row) {
        case 0: return i == 0 ? 49 : 9 + uint32_t(i);  // the backquote key, then 1 at 10
        case 1: return i < 12 ? 24 + uint32_t(i) : 51;  // Q at 24; the backslash key at 51
        case 2: return 38 + uint32_t(i);                // A at 38
        default: return 52 + uint32_t(i);               // Z at 52
        }
    };
    for (int row = 0; row < 4; ++row)
        for (int i = 0; kRows[row][i]; ++i) {
            if (kRows[row][i] == c) return {keycode(row, i), false};
            if (kShifted[row][i] == c) return {keycode(row, i), true};
        }
    ADD_FAILURE() << "no US key types " << c;
    return {};
}

// The machine's key for each printable character on its own JIS keyboard, as its
// key tops show them, and whether SHIFT is down for it.
struct X68kKey {
    uint8_t code = 0;
    bool shift = false;
};
X68kKey x68k_key(char c) {
    static constexpr char kLetters[] = "QWERTYUIOPASDFGHJKLZXCVBNM";
    static constexpr uint8_t kLetterCodes[] = {0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19,
                                               0x1A, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25,
                                               0x26, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F, 0x30};
    const char upper = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    for (int i = 0; i < 26; ++i)
        if (kLetters[i] == upper) return {kLetterCodes[i], c >= 'A' && c <= 'Z'};
    // The digit row, 0x02-0x0E, unshifted and with SHIFT (0 has nothing above it).
    static constexpr char kDigitRow[] = "1234567890-^\\";
    static constexpr char kDigitRowShifted[] = "!\"#$%&'()\x01=~|";
    for (int i = 0; i < 13; ++i) {
        if (kDigitRow[i] == c) return {uint8_t(0x02 + i), false};
        if (kDigitRowShifted[i] == c) return {uint8_t(0x02 + i), true};
    }
    static constexpr struct {
        char c;
        X68kKey key;
    } kOthers[] = {
        {'@', {0x1B, false}}, {'`', {0x1B, true}}, {'[', {0x1C, false}}, {'{', {0x1C, true}}, {';', {0x27, false}},
        {'+', {0x27, true}},  {':', {0x28, false}}, {'*', {0x28, true}}, {']', {0x29, false}}, {'}', {0x29, true}},
        {',', {0x31, false}}, {'<', {0x31, true}}, {'.', {0x32, false}}, {'>', {0x32, true}}, {'/', {0x33, false}},
        {'?', {0x33, true}},
        // The '_' key beside '/', with SHIFT as --type presses it (Human68k reads '_').
        {'_', {0x34, true}},
    };
    for (const auto& o : kOthers)
        if (o.c == c) return o.key;
    ADD_FAILURE() << "the machine has no key for " << c;
    return {};
}

class DesktopCharacters : public DesktopInput {
protected:
    void SetUp() override {
        test::write_text(dir / "tobrane.ini", "[Tobrane]\nKeyMode=2\n");
        DesktopInput::SetUp();
    }
    // The character `c` typed on a US keyboard as a user does: Shift down first where
    // the key needs it, the key down and up, Shift up.
    void type_on_us(char c) {
        const UsKey k = us_key(c);
        const Qt::KeyboardModifiers mods = k.shift ? Qt::ShiftModifier : Qt::NoModifier;
        const int qt_key = (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
        if (k.shift) key(QEvent::KeyPress, kXkbLeftShift, Qt::Key_Shift, Qt::ShiftModifier);
        key_text(QEvent::KeyPress, k.scan_code, qt_key, mods, QString(QChar(c)));
        key_text(QEvent::KeyRelease, k.scan_code, qt_key, mods, QString(QChar(c)));
        if (k.shift) key(QEvent::KeyRelease, kXkbLeftShift, Qt::Key_Shift, Qt::NoModifier);
    }
};

TEST_F(DesktopCharacters, EveryPrintableCharacterOfAUsKeyboardTypesItself) {
    ASSERT_TRUE(window->character_keys());
    std::vector<uint8_t> want;
    for (int c = 0x21; c < 0x7F; ++c) {
        SCOPED_TRACE(std::string(1, char(c)));
        const UsKey us = us_key(char(c));
        const X68kKey x = x68k_key(char(c));
        // The host's Shift reaches the machine as SHIFT; where the machine's key wants
        // the other SHIFT state, SHIFT changes around the key and comes back after it.
        if (us.shift) want.push_back(0x70);
        if (us.shift != x.shift) want.push_back(x.shift ? 0x70 : 0xF0);
        want.push_back(x.code);
        want.push_back(uint8_t(x.code | 0x80));
        if (us.shift != x.shift) want.push_back(us.shift ? 0x70 : 0xF0);
        if (us.shift) want.push_back(0xF0);
        type_on_us(char(c));
        // One character at a time: the machine's queue holds 127 bytes.
        const std::vector<uint8_t> got = guest_bytes(want.size());
        ASSERT_EQ(got, want);
    }
}

TEST_F(DesktopCharacters, KeysWithoutACharacterGoByPosition) {
    constexpr uint32_t kXkb2 = 11, kXkbC = 54, kXkbKp7 = 79, kXkbCapsLock = 66, kXkbBracketLeft = 34;
    // Ctrl+C: the C key with CTRL, whatever the text ("\x03").
    key(QEvent::KeyPress, kXkbLeftCtrl, Qt::Key_Control, Qt::ControlModifier);
    key_text(QEvent::KeyPress, kXkbC, Qt::Key_C, Qt::ControlModifier, QString(QChar(3)));
    key_text(QEvent::KeyRelease, kXkbC, Qt::Key_C, Qt::ControlModifier, QString(QChar(3)));
    key(QEvent::KeyRelease, kXkbLeftCtrl, Qt::Key_Control, Qt::NoModifier);
    // Alt+2: XF1 and the 2 key, not the '2' of the layout's choosing.
    key(QEvent::KeyPress, kXkbLeftAlt, Qt::Key_Alt, Qt::AltModifier);
    key_text(QEvent::KeyPress, kXkb2, Qt::Key_2, Qt::AltModifier, "2");
    key_text(QEvent::KeyRelease, kXkb2, Qt::Key_2, Qt::AltModifier, "2");
    key(QEvent::KeyRelease, kXkbLeftAlt, Qt::Key_Alt, Qt::NoModifier);
    // The keypad's 7, F1, Return and the space bar by position.
    key_text(QEvent::KeyPress, kXkbKp7, Qt::Key_7, Qt::KeypadModifier, "7");
    key_text(QEvent::KeyRelease, kXkbKp7, Qt::Key_7, Qt::KeypadModifier, "7");
    tap(kXkbF1, Qt::Key_F1);
    key_text(QEvent::KeyPress, kXkbReturn, Qt::Key_Return, Qt::NoModifier, "\r");
    key_text(QEvent::KeyRelease, kXkbReturn, Qt::Key_Return, Qt::NoModifier, "\r");
    key_text(QEvent::KeyPress, kXkbSpace, Qt::Key_Space, Qt::ShiftModifier, " ");
    key_text(QEvent::KeyRelease, kXkbSpace, Qt::Key_Space, Qt::ShiftModifier, " ");
    // Caps Lock stays with the host (its letters come shifted already); a dead key
    // and a character the machine has no key for send nothing.
    tap(kXkbCapsLock, Qt::Key_CapsLock);
    key_text(QEvent::KeyPress, kXkbBracketLeft, Qt::Key_Dead_Circumflex, Qt::NoModifier, QString());
    key_text(QEvent::KeyRelease, kXkbBracketLeft, Qt::Key_Dead_Circumflex, Qt::NoModifier, QString());
    key_text(QEvent::KeyPress, kXkb2, Qt::Key_Eacute, Qt::NoModifier, QString::fromUtf8("é"));
    key_text(QEvent::KeyRelease, kXkb2, Qt::Key_Eacute, Qt::NoModifier, QString::fromUtf8("é"));
    // A Japanese layout's yen sign is the backslash key.
    key_text(QEvent::KeyPress, 132, Qt::Key_yen, Qt::NoModifier, QString::fromUtf8("¥"));
    key_text(QEvent::KeyRelease, 132, Qt::Key_yen, Qt::NoModifier, QString::fromUtf8("¥"));
    const std::vector<uint8_t> want = {0x71, 0x2C, 0xAC, 0xF1, 0x55, 0x03, 0x83, 0xD5, 0x43, 0xC3,
                                       0x63, 0xE3, 0x1D, 0x9D, 0x35, 0xB5, 0x0E, 0x8E};
    EXPECT_EQ(guest_bytes(want.size()), want);
}

TEST_F(DesktopCharacters, AReleaseUndoesWhatItsPressSentWhateverShiftDidMeanwhile) {
    constexpr uint32_t kXkb2 = 11, kXkbApostrophe = 48;
    // Shift+2 ('@'): SHIFT up for the '@' key; Shift released before the key.
    key(QEvent::KeyPress, kXkbLeftShift, Qt::Key_Shift, Qt::ShiftModifier);
    key_text(QEvent::KeyPress, kXkb2, Qt::Key_At, Qt::ShiftModifier, "@");
    key(QEvent::KeyRelease, kXkbLeftShift, Qt::Key_Shift, Qt::NoModifier);
    key_text(QEvent::KeyRelease, kXkb2, Qt::Key_2, Qt::NoModifier, "2");  // the key's text has changed
    // An apostrophe (SHIFT+7 here), held while Shift goes down and up, and repeated.
    key_text(QEvent::KeyPress, kXkbApostrophe, Qt::Key_Apostrophe, Qt::NoModifier, "'");
    key(QEvent::KeyPress, kXkbLeftShift, Qt::Key_Shift, Qt::ShiftModifier);
    key_text(QEvent::KeyRelease, kXkbApostrophe, Qt::Key_QuoteDbl, Qt::ShiftModifier, "\"", true);
    key_text(QEvent::KeyPress, kXkbApostrophe, Qt::Key_QuoteDbl, Qt::ShiftModifier, "\"", true);
    key(QEvent::KeyRelease, kXkbLeftShift, Qt::Key_Shift, Qt::NoModifier);
    key_text(QEvent::KeyRelease, kXkbApostrophe, Qt::Key_Apostrophe, Qt::NoModifier, "'");
    EXPECT_EQ(guest_bytes(9), (std::vector<uint8_t>{0x70, 0xF0, 0x1B, 0x9B,  // '@'
                                                     0x70, 0x08, 0x08, 0x88, 0xF0}))
        << "the repeat types the apostrophe again, not the double quote";
}

class DesktopPositions : public DesktopInput {
protected:
    void SetUp() override {
        test::write_text(dir / "tobrane.ini", "[Tobrane]\nKeyMode=1\n");
        DesktopInput::SetUp();
    }
};

TEST_F(DesktopPositions, TheKeyAtTheSamePlaceWhateverItTypesAndTheKeyTableDecides) {
    ASSERT_FALSE(window->character_keys());
    constexpr uint32_t kXkbSemicolon = 47;
    // A US ':' (Shift and the key right of L) is the JIS ';' key there: SHIFT with it.
    key(QEvent::KeyPress, kXkbLeftShift, Qt::Key_Shift, Qt::ShiftModifier);
    key_text(QEvent::KeyPress, kXkbSemicolon, Qt::Key_Colon, Qt::ShiftModifier, ":");
    key_text(QEvent::KeyRelease, kXkbSemicolon, Qt::Key_Colon, Qt::ShiftModifier, ":");
    key(QEvent::KeyRelease, kXkbLeftShift, Qt::Key_Shift, Qt::NoModifier);
    // The key assignment table applies: A assigned to the machine's S.
    held([](Machine& m) { m.key_map['A'] = 0x1F; });
    key_text(QEvent::KeyPress, kXkbA, Qt::Key_A, Qt::NoModifier, "a");
    key_text(QEvent::KeyRelease, kXkbA, Qt::Key_A, Qt::NoModifier, "a");
    // Caps Lock is the machine's CAPS.
    tap(66, Qt::Key_CapsLock);
    EXPECT_EQ(guest_bytes(8), (std::vector<uint8_t>{0x70, 0x27, 0xA7, 0xF0, 0x1F, 0x9F, 0x5D, 0xDD}));
}

// ---- Alt, the menus and the keyboard ----

// Closes the open menu as a user does with Escape; false when none was open.
bool escape_menu() {
    QWidget* popup = QApplication::activePopupWidget();
    if (!popup) return false;
    QTest::keyClick(popup, Qt::Key_Escape);
    test::spin(50);
    return true;
}

TEST_F(DesktopInput, LeavingAMenuGivesTheKeyboardBackToTheMachine) {
    tap(kXkbF11, Qt::Key_F11);
    ASSERT_TRUE(escape_menu()) << "F11 opens the menu";
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    // The window active again (as it stays on X11), its keyboard is the screen's.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    test::spin(50);
    EXPECT_EQ(QApplication::focusWidget(), window->display()) << "the menu bar kept the keyboard";
    // Letters and Alt with a menu's letter (&System), typed to whoever has the
    // keyboard through the toolkit's shortcut handling, reach the guest; no menu opens.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, Qt::Key_S);
    QTest::keyClick(focus, Qt::Key_S, Qt::AltModifier);  // Alt goes down first and up last
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(guest_bytes(6), (std::vector<uint8_t>{0x1F, 0x9F, 0x55, 0x1F, 0x9F, 0xD5}));
}

TEST_F(DesktopInput, ClosingAMenuLeavesThePointerFreeUntilAClick) {
    tap(kXkbF12, Qt::Key_F12);
    ASSERT_TRUE(mouse_captured());
    // A menu of the bar opens and closes while the window stays active.
    QMenu* system = window->menuBar()->actions().first()->menu();
    ASSERT_NE(system, nullptr);
    emit system->aboutToShow();
    EXPECT_FALSE(mouse_captured()) << "the menus need the host's pointer";
    emit system->aboutToHide();
    test::spin(50);
    ASSERT_TRUE(window->isActiveWindow());
    EXPECT_FALSE(mouse_captured()) << "closing the menu took the pointer again";
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_TRUE(window->mouse_mode());
    mouse(QEvent::MouseButtonPress, centre(), Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, centre(), Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(mouse_captured()) << "a click into the screen takes it back";
}

}  // namespace
}  // namespace mivoda
