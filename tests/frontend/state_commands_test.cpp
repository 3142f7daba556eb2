// The desktop program's save states: the System menu's slots and files, and the
// Ctrl+Shift+F1-F8 keys, whose function keys the guest never sees; a refused file
// leaves the machine.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>
#include <memory>
#include <vector>

#include "machine/machine.h"
#include "machine/save_state.h"
#include "desktop_fixture.h"
#include "frontend/common/state_commands.h"
#include "frontend/qt/display_widget.h"
#include "frontend/qt/floppy_status.h"
#include "frontend/qt/main_menu.h"
#include "frontend/qt/main_window.h"

namespace mivoda {
namespace {

// XKB keycodes of F1-F8, the left Ctrl, Shift and Super keys.
constexpr uint32_t kXkbF1 = 67, kXkbF5 = 71, kXkbLeftCtrl = 37, kXkbLeftShift = 50, kXkbSuper = 133;
constexpr uint32_t kMark = 0x8000;  // memory the program leaves alone

class DesktopStates : public test::KeyboardProgramTest {
protected:
    // The machine, for what stays as it is while it runs (its program directory).
    Machine& m() { return window->machine(); }
    void key(QEvent::Type type, uint32_t scan_code, int qt_key, Qt::KeyboardModifiers mods) {
        QKeyEvent e(type, qt_key, mods, scan_code, 0, 0, QString());
        QApplication::sendEvent(window->display(), &e);
    }
    // Ctrl and Shift down, the function key pressed and released, Shift and Ctrl up:
    // as the user does.
    void ctrl_shift_tap(int f) {
        const uint32_t scan = kXkbF1 + uint32_t(f - 1);
        const int qt_key = Qt::Key_F1 + (f - 1);
        const Qt::KeyboardModifiers both = Qt::ControlModifier | Qt::ShiftModifier;
        key(QEvent::KeyPress, kXkbLeftCtrl, Qt::Key_Control, Qt::ControlModifier);
        key(QEvent::KeyPress, kXkbLeftShift, Qt::Key_Shift, both);
        key(QEvent::KeyPress, scan, qt_key, both);
        key(QEvent::KeyRelease, scan, qt_key, both);
        key(QEvent::KeyRelease, kXkbLeftShift, Qt::Key_Shift, Qt::ControlModifier);
        key(QEvent::KeyRelease, kXkbLeftCtrl, Qt::Key_Control, Qt::NoModifier);
    }
    // The bytes the guest's keyboard received from the `from`th on.
    std::vector<uint8_t> guest_keys(uint32_t from) {
        test::spin(150);
        return held([from, this](Machine& m) {
            std::vector<uint8_t> got;
            const uint32_t n = be32_now(m, kKeyboardLog + 4);
            for (uint32_t i = from; i < n; ++i) got.push_back(m.bus.access_read(kKeyboardLog + 8 + i));
            return got;
        });
    }
    static uint32_t be32_now(Machine& m, uint32_t address) {
        uint32_t v = 0;
        for (uint32_t i = 0; i < 4; ++i) v = v << 8 | m.bus.access_read(address + i);
        return v;
    }
    void mark(uint8_t value) {
        held([value](Machine& m) { m.bus.access_write(kMark, value); });
    }
    uint8_t marked() {
        return held([](Machine& m) { return m.bus.access_read(kMark); });
    }
    QAction* action(MenuCommand c) { return window->menu().action(c); }
};

TEST_F(DesktopStates, TheShortcutKeysSaveAndLoadTheSlotsUnseenByTheGuest) {
    const uint32_t keys_before = be32(kKeyboardLog + 4);
    for (int slot = 1; slot <= kStateSlots; ++slot) {
        SCOPED_TRACE(slot);
        mark(uint8_t(0x40 + slot));
        ctrl_shift_tap(4 + slot);  // F5-F8 save
        EXPECT_TRUE(std::filesystem::exists(state_slot_file(m(), slot)));
    }
    // The guest saw Ctrl and Shift go down and up each time, never the function key.
    std::vector<uint8_t> want;
    for (int i = 0; i < kStateSlots; ++i)
        for (uint8_t b : {0x71, 0x70, 0xF0, 0xF1}) want.push_back(b);
    EXPECT_EQ(guest_keys(keys_before), want);
    for (int slot = 1; slot <= kStateSlots; ++slot) {
        SCOPED_TRACE(slot);
        mark(0);
        ctrl_shift_tap(slot);  // F1-F4 load
        EXPECT_EQ(marked(), 0x40 + slot);
    }
    // A load puts the guest's key log back as it was saved; since then, no function key.
    for (uint8_t b : guest_keys(0)) EXPECT_FALSE((b & 0x7F) >= 0x63 && (b & 0x7F) <= 0x6C) << int(b);

    // A function key released after Ctrl and Shift stays with the window too.
    const uint32_t keys_now = be32(kKeyboardLog + 4);
    mark(0x77);
    key(QEvent::KeyPress, kXkbLeftCtrl, Qt::Key_Control, Qt::ControlModifier);
    key(QEvent::KeyPress, kXkbLeftShift, Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier);
    key(QEvent::KeyPress, kXkbF5, Qt::Key_F5, Qt::ControlModifier | Qt::ShiftModifier);
    key(QEvent::KeyRelease, kXkbLeftShift, Qt::Key_Shift, Qt::ControlModifier);
    key(QEvent::KeyRelease, kXkbLeftCtrl, Qt::Key_Control, Qt::NoModifier);
    key(QEvent::KeyRelease, kXkbF5, Qt::Key_F5, Qt::NoModifier);
    EXPECT_EQ(guest_keys(keys_now), (std::vector<uint8_t>{0x71, 0x70, 0xF0, 0xF1}));
    // Without them F5 is the guest's, and so is F1 with Super (which the desktops keep
    // for themselves): it no longer loads a slot.
    key(QEvent::KeyPress, kXkbF5, Qt::Key_F5, Qt::NoModifier);
    key(QEvent::KeyRelease, kXkbF5, Qt::Key_F5, Qt::NoModifier);
    key(QEvent::KeyPress, kXkbSuper, Qt::Key_Super_L, Qt::MetaModifier);
    key(QEvent::KeyPress, kXkbF1, Qt::Key_F1, Qt::MetaModifier);
    key(QEvent::KeyRelease, kXkbF1, Qt::Key_F1, Qt::MetaModifier);
    key(QEvent::KeyRelease, kXkbSuper, Qt::Key_Super_L, Qt::NoModifier);
    EXPECT_EQ(guest_keys(keys_now + 4), (std::vector<uint8_t>{0x67, 0xE7, 0x63, 0xE3}));
    EXPECT_EQ(marked(), 0x77);
}

TEST_F(DesktopStates, TheSystemMenuHasTheSlotsAndTheFiles) {
    QMenu* system = window->menuBar()->actions()[0]->menu();
    ASSERT_NE(system, nullptr);
    QMenu* save = system->findChild<QMenu*>("menu_save_state");
    QMenu* load = system->findChild<QMenu*>("menu_load_state");
    ASSERT_TRUE(save && load);
    EXPECT_TRUE(save->actions().contains(action(MenuCommand::SaveState3)));
    EXPECT_TRUE(save->actions().contains(action(MenuCommand::SaveStateAs)));
    EXPECT_TRUE(load->actions().contains(action(MenuCommand::LoadState3)));
    EXPECT_TRUE(load->actions().contains(action(MenuCommand::LoadStateFrom)));
    EXPECT_TRUE(action(MenuCommand::SaveState3)->text().startsWith("Slot &3"));
    EXPECT_TRUE(action(MenuCommand::LoadState3)->text().startsWith("Slot &3"));
    // The entries show their host shortcuts' keys.
    EXPECT_EQ(action(MenuCommand::SaveState3)->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F7));
    EXPECT_EQ(action(MenuCommand::LoadState3)->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F3));

    mark(0x33);
    action(MenuCommand::SaveState3)->trigger();
    mark(0);
    action(MenuCommand::LoadState3)->trigger();
    EXPECT_EQ(marked(), 0x33);

    // To a file and back from it, through the file dialog.
    const std::string chosen = (dir / "mine").string();
    mark(0x55);
    auto saved = test::when_modal<QFileDialog>([&](QFileDialog* d) {
        EXPECT_EQ(d->windowTitle().toStdString(), kSaveStateTitle.english);
        EXPECT_TRUE(d->nameFilters().contains("Mivoda states (*.mvs)"));
        test::choose_in_file_dialog(d, chosen);
    });
    // A new file is made once the user says so, as the desktop's file choice asks.
    auto create = test::when_modal<QMessageBox>([](QMessageBox* b) { b->button(QMessageBox::Yes)->click(); });
    action(MenuCommand::SaveStateAs)->trigger();
    EXPECT_TRUE(*saved);
    EXPECT_TRUE(*create);
    EXPECT_TRUE(std::filesystem::exists(chosen + ".mvs"));
    mark(0);
    auto loaded = test::when_modal<QFileDialog>([&](QFileDialog* d) {
        EXPECT_EQ(d->windowTitle().toStdString(), kLoadStateTitle.english);
        test::choose_in_file_dialog(d, chosen + ".mvs");
    });
    action(MenuCommand::LoadStateFrom)->trigger();
    EXPECT_TRUE(*loaded);
    EXPECT_EQ(marked(), 0x55);
}

TEST_F(DesktopStates, AnEmptySlotOrABadFileIsRefusedWithTheMachineAsItWas) {
    test::write_file(state_slot_file(m(), 2), {'n', 'o', 't', ' ', 'a', ' ', 's', 't', 'a', 't', 'e'});
    struct Case {
        MenuCommand command;
        const char* message;
    };
    for (const Case& c : {Case{MenuCommand::LoadState1, kMsgStateCannotRead.english},
                          Case{MenuCommand::LoadState2, kMsgStateNotAState.english}}) {
        mark(0x66);
        std::string text;
        auto seen = test::when_modal<QMessageBox>([&](QMessageBox* box) {
            text = box->text().toStdString();
            box->accept();
        });
        action(c.command)->trigger();
        EXPECT_TRUE(*seen);
        EXPECT_EQ(text.substr(0, text.find('\n')), c.message);
        EXPECT_EQ(marked(), 0x66);
    }
}

// The slots' entries say whether each slot holds a state and when it was saved; an
// empty slot cannot be loaded; saving and loading say so in the status bar.
TEST_F(DesktopStates, SlotEntriesShowWhetherAndWhenEachWasSaved) {
    for (int slot = 1; slot <= kStateSlots; ++slot) std::filesystem::remove(state_slot_file(m(), slot));
    QMenu* save_menu = window->menuBar()->findChild<QMenu*>("menu_save_state");
    ASSERT_NE(save_menu, nullptr);
    auto look = [&] {
        emit save_menu->aboutToShow();
        emit save_menu->aboutToHide();
    };
    look();
    for (int slot = 1; slot <= kStateSlots; ++slot) {
        SCOPED_TRACE(slot);
        const MenuCommand save = MenuCommand(int(MenuCommand::SaveState1) + slot - 1);
        const MenuCommand load = MenuCommand(int(MenuCommand::LoadState1) + slot - 1);
        EXPECT_TRUE(action(save)->text().startsWith(QString("Slot &%1 \u2014 empty").arg(slot)))
            << action(save)->text().toStdString();
        EXPECT_FALSE(action(load)->isEnabled());
        EXPECT_TRUE(action(save)->isEnabled());
    }

    // Slot 2 saved: its entries carry the file's date, to the minute; the others
    // stay empty.
    window->menu().run(MenuCommand::SaveState2);
    ASSERT_NE(window->floppy_status_bar(), nullptr);
    EXPECT_EQ(window->floppy_status_bar()->currentMessage().toStdString(), "State saved to slot 2");
    const std::filesystem::path file = state_slot_file(m(), 2);
    ASSERT_TRUE(std::filesystem::exists(file));
    // A known date, so the test does not race the clock's minute.
    const QDateTime when(QDate(2031, 4, 5), QTime(6, 7, 8));
    {
        QFile f(QString::fromStdString(file.string()));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    }
    look();
    for (MenuCommand c : {MenuCommand::SaveState2, MenuCommand::LoadState2})
        EXPECT_TRUE(action(c)->text().startsWith("Slot &2 \u2014 2031-04-05 06:07")) << action(c)->text().toStdString();
    EXPECT_TRUE(action(MenuCommand::LoadState2)->isEnabled());
    EXPECT_FALSE(action(MenuCommand::LoadState3)->isEnabled());
    EXPECT_TRUE(action(MenuCommand::SaveState3)->text().startsWith("Slot &3 \u2014 empty"));

    window->menu().run(MenuCommand::LoadState2);
    EXPECT_EQ(window->floppy_status_bar()->currentMessage().toStdString(), "State loaded from slot 2");
    // A folder where a slot's file would be is no state.
    std::filesystem::create_directory(state_slot_file(m(), 4));
    look();
    EXPECT_FALSE(action(MenuCommand::LoadState4)->isEnabled());
}

}  // namespace
}  // namespace mivoda
