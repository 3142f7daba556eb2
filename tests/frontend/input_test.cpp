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

}  // namespace
}  // namespace mivoda
