// The Debug menu's windows on a running desktop, used as a developer uses them: a
// breakpoint set in the breakpoints window stops the machine and the CPU window
// shows the PC's line; the steps end where they should; edits in the memory and
// CPU windows reach the machine; the device windows show the registers. The
// program is the debugger's test program (tests/programs/ipl_debug.S), running on
// the machine's own thread all along.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTreeWidget>
#include <memory>
#include <optional>

#include "desktop_fixture.h"
#include "frontend/qt/debug/breakpoints_window.h"
#include "frontend/qt/debug/cpu_window.h"
#include "frontend/qt/debug/debug_format.h"
#include "frontend/qt/debug/debug_ui.h"
#include "frontend/qt/debug/device_window.h"
#include "frontend/qt/debug/memory_window.h"
#include "frontend/qt/debug/palette_window.h"
#include "frontend/qt/main_menu.h"
#include "machine/machine.h"
#include "support/debug_program.h"

namespace mivoda {
namespace {

using namespace test::debug_program;
using debug::BreakKind;
using debug::Breakpoint;
using Window = DebugUi::Window;

class DebugWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        w = std::make_unique<test::RunningWindow>(test::read_file(test::test_program("ipl_debug")));
        ASSERT_TRUE(w->started);
        ui = &w->window->debug_ui();
        cpu = static_cast<CpuWindow*>(ui->open(Window::kCpu));
        ASSERT_NE(cpu, nullptr);
    }
    void TearDown() override { w.reset(); }

    DebugSession& session() { return ui->session(); }
    // The machine stopped again after `before` stops.
    bool stopped_after(uint64_t before) {
        return w->wait_for([&] { return session().stopped() && session().stop_count() > before; });
    }
    uint32_t pc() { return cpu->model().registers().pc; }
    // Stops before the instruction at `address`.
    void stop_at(uint32_t address) {
        const uint64_t before = session().stop_count();
        const std::optional<int> id =
            session().call([address](Machine& m) { return m.debugger.add_breakpoint(Breakpoint::execution(address)); });
        ASSERT_TRUE(id && *id >= 0);
        if (session().stopped()) session().resume();
        ASSERT_TRUE(stopped_after(before));
        ASSERT_EQ(pc(), address);
        session().call([id](Machine& m) { m.debugger.remove_breakpoint(*id); });
    }
    // `f`'s result on the machine's thread.
    template <class F>
    auto on_machine(F&& f) {
        using R = std::invoke_result_t<F&, Machine&>;
        if constexpr (std::is_void_v<R>)
            EXPECT_TRUE(session().call(std::forward<F>(f)));
        else
            return session().call(std::forward<F>(f)).value();
    }
    uint8_t byte_at(uint32_t address) {
        return on_machine([address](Machine& m) { return m.bus.access_read(address); });
    }

    std::unique_ptr<test::RunningWindow> w;
    DebugUi* ui = nullptr;
    CpuWindow* cpu = nullptr;
};

TEST_F(DebugWindowTest, ABreakpointStopsTheMachineAndTheCpuWindowShowsThePcLine) {
    auto* bps = static_cast<BreakpointsWindow*>(ui->open(Window::kBreakpoints));
    EXPECT_FALSE(session().stopped()) << "the program runs";
    const uint64_t before = session().stop_count();
    // As a user fills in the form: an execution breakpoint at the loop.
    bps->findChild<QComboBox*>("debug_breakpoint_kind")->setCurrentIndex(0);
    bps->findChild<QLineEdit*>("debug_breakpoint_first")->setText("FE0100");
    bps->findChild<QPushButton*>("debug_breakpoint_add")->click();
    ASSERT_TRUE(stopped_after(before));
    EXPECT_EQ(pc(), kLoop);
    const int row = cpu->model().pc_row();
    ASSERT_EQ(row, CpuModel::kLinesBefore) << "the listing shows instructions before the PC";
    QTableWidget* listing = cpu->listing();
    EXPECT_EQ(listing->item(row, CpuWindow::kAddressColumn)->text(), "FE0100");
    EXPECT_EQ(listing->item(row, CpuWindow::kWordsColumn)->text(), "7001");
    EXPECT_EQ(listing->item(row, CpuWindow::kTextColumn)->text(), "moveq #1,%d0");
    EXPECT_TRUE(listing->item(row, CpuWindow::kMarkColumn)->text().contains(QChar(0x25B6))) << "the PC's mark";
    EXPECT_TRUE(listing->item(row, CpuWindow::kMarkColumn)->text().contains(QChar(0x25CF))) << "the breakpoint's";
    EXPECT_TRUE(listing->item(row, CpuWindow::kTextColumn)->font().bold());
    EXPECT_EQ(cpu->status()->text(), "Breakpoint 0 at FE0100");
    EXPECT_EQ(cpu->registers()->item(int(debug::Register::kPc), 1)->text(), "00FE0100");
    // The step buttons work while the machine stands; Run takes it on.
    EXPECT_TRUE(cpu->findChild<QPushButton*>("debug_step_over")->isEnabled());
    EXPECT_FALSE(cpu->findChild<QPushButton*>("debug_pause")->isEnabled());
    // The list shows the breakpoint, its hit, and that it is the one the machine stopped at.
    ASSERT_EQ(bps->list()->rowCount(), 1);
    EXPECT_EQ(bps->list()->item(0, BreakpointsWindow::kRangeColumn)->text(), "FE0100");
    EXPECT_EQ(bps->list()->item(0, BreakpointsWindow::kHitsColumn)->text(), "1");
    EXPECT_TRUE(bps->list()->item(0, BreakpointsWindow::kRangeColumn)->font().bold());
    // Switched off in the list, the machine runs on past it; removed, it is gone.
    bps->list()->item(0, BreakpointsWindow::kOnColumn)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(on_machine([](Machine& m) { return m.debugger.breakpoint(0)->enabled; }));
    cpu->findChild<QPushButton*>("debug_run")->click();
    const uint32_t loops = on_machine([](Machine& m) { return m.bus.access_read(kLoopCount + 3); });
    EXPECT_TRUE(w->wait_for([&] { return byte_at(kLoopCount + 3) != loops; }));
    EXPECT_FALSE(session().stopped());
    bps->list()->selectRow(0);
    bps->remove_selected();
    EXPECT_EQ(bps->list()->rowCount(), 0);
}

TEST_F(DebugWindowTest, StepsEndWhereTheyShould) {
    // Timer C interrupts keep coming: the steps over and out run through them. A step
    // into takes one that is due as its step, as a monitor does, so for those the
    // interrupt mask keeps them out.
    struct Case {
        const char* name;
        uint32_t from;
        void (CpuWindow::*command)();
        uint32_t to;
        bool masked;
    } cases[] = {
        {"step over a BSR", kBsrSub, &CpuWindow::step_over, kAfterBsr, false},
        {"step into a BSR", kBsrSub, &CpuWindow::step_into, kSub, true},
        {"step over a TRAP", kTrap0, &CpuWindow::step_over, kMoveqIocs, false},
        {"step over a DOS call", kDosCall, &CpuWindow::step_over, kReadWord, false},
        {"step out of a subroutine", kSub, &CpuWindow::step_out, kAfterBsr, false},
        {"step into a plain instruction", kReadWord, &CpuWindow::step_into, kAddqWord, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stop_at(c.from);
        auto set_mask = [this](uint16_t mask) {
            session().call([mask](Machine& m) {
                const uint32_t sr = m.debugger.registers().sr;
                m.debugger.set_register(debug::Register::kSr, (sr & ~uint32_t(CpuModel::kSrMask)) | mask);
            });
        };
        set_mask(c.masked ? 0x0700 : 0x0500);
        const uint64_t before = session().stop_count();
        (cpu->*c.command)();
        ASSERT_TRUE(stopped_after(before));
        EXPECT_EQ(pc(), c.to);
        set_mask(0x0500);
        EXPECT_EQ(session().last_stop().reason, debug::StopReason::kStep);
        const int row = cpu->model().pc_row();
        ASSERT_GE(row, 0);
        EXPECT_EQ(cpu->listing()->item(row, CpuWindow::kAddressColumn)->text(), hex_text(c.to, 6));
    }
    // Run to cursor: the line chosen in the listing.
    stop_at(kLoop);
    const int target = cpu->model().pc_row() + 5;  // moveq, bsr, addq, trap, moveq: the TRAP #15
    ASSERT_EQ(cpu->model().row(target).line.address, kTrap15);
    cpu->listing()->setCurrentCell(target, CpuWindow::kAddressColumn);
    const uint64_t before = session().stop_count();
    cpu->findChild<QPushButton*>("debug_run_to_cursor")->click();
    ASSERT_TRUE(stopped_after(before));
    EXPECT_EQ(pc(), kTrap15);
    EXPECT_EQ(session().last_stop().reason, debug::StopReason::kRunTo);
    EXPECT_TRUE(
        cpu->listing()->item(cpu->model().pc_row(), CpuWindow::kTextColumn)->text().endsWith("; IOCS _B_PRINT"));
}

TEST_F(DebugWindowTest, BreakpointsOfEveryKindFromTheForm) {
    auto* bps = static_cast<BreakpointsWindow*>(ui->open(Window::kBreakpoints));
    struct Case {
        const char* name;
        int kind;  // the form's kind, in its order
        const char* first;
        const char* last;
        bool read, write, byte, word, longword;
        uint32_t pc;  // where the machine stops
        const char* status;
    } cases[] = {
        {"a word written", 1, "3010", "3011", false, true, false, true, false, kGpipRead, "Breakpoint 0: write of "},
        {"an I/O register read", 2, "E88000", "E88001", true, false, true, false, false, kBraLoop,
         "Breakpoint 0: read of "},
        {"TRAP #0's vector", 3, "#32", "", false, false, false, false, false, kTrap0Handler,
         "Breakpoint 0: vector 32 entered, PC FE0300"},
        {"Timer C's interrupt", 3, "45", "", false, false, false, false, false, kTimerHandler,
         "Breakpoint 0: vector 69 entered, PC FE0380"},
        {"an execution range", 0, "FE0240", "FE0245", false, false, false, false, false, kLeaf,
         "Breakpoint 0 at FE0240"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t before = session().stop_count();
        bps->findChild<QComboBox*>("debug_breakpoint_kind")->setCurrentIndex(c.kind);
        bps->findChild<QLineEdit*>("debug_breakpoint_first")->setText(c.first);
        bps->findChild<QLineEdit*>("debug_breakpoint_last")->setText(c.last);
        const std::pair<const char*, bool> boxes[] = {{"debug_breakpoint_read", c.read},
                                                      {"debug_breakpoint_write", c.write},
                                                      {"debug_breakpoint_byte", c.byte},
                                                      {"debug_breakpoint_word", c.word},
                                                      {"debug_breakpoint_long", c.longword}};
        for (const auto& [name, on] : boxes) bps->findChild<QCheckBox*>(name)->setChecked(on);
        ASSERT_EQ(bps->add_from_form(), 0) << bps->findChild<QLabel*>("debug_breakpoint_error")->text().toStdString();
        if (session().stopped()) session().resume();
        ASSERT_TRUE(stopped_after(before));
        EXPECT_EQ(pc(), c.pc);
        EXPECT_TRUE(cpu->status()->text().startsWith(c.status)) << cpu->status()->text().toStdString();
        bps->remove_all();
    }
    // What the machine cannot take is refused with a reason, and nothing is added.
    const struct {
        int kind;
        const char* first;
        const char* last;
    } refused[] = {{1, "3010", "3000"}, {2, "3000", ""}, {3, "100", ""}, {0, "1000000", ""}, {1, "xyz", ""}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.first);
        EXPECT_EQ(bps->add(BreakKind(r.kind), r.first, r.last, debug::kRead, debug::kAnySize), -1);
        EXPECT_FALSE(bps->findChild<QLabel*>("debug_breakpoint_error")->text().isEmpty());
    }
    EXPECT_EQ(bps->list()->rowCount(), 0);
}

TEST_F(DebugWindowTest, EditsReachTheMachine) {
    stop_at(kLoop);
    // A register typed into the CPU window.
    QTableWidget* regs = cpu->registers();
    regs->item(3, 1)->setText("12345678");
    EXPECT_EQ(on_machine([](Machine& m) { return m.cpu.ctx.d[3]; }), 0x12345678u);
    EXPECT_EQ(regs->item(3, 1)->text(), "12345678");
    regs->item(int(debug::Register::kA0) + 4, 1)->setText("not hex");
    EXPECT_EQ(regs->item(int(debug::Register::kA0) + 4, 1)->text(),
              hex_text(on_machine([](Machine& m) { return m.cpu.ctx.a[4]; }), 8))
        << "a value that is not one shows the register as it is";
    // A change made elsewhere (a GDB session, a state loaded) shows while the machine stands.
    on_machine([](Machine& m) { m.cpu.ctx.d[5] = 0xCAFEBABE; });
    EXPECT_TRUE(w->wait_for([&] { return regs->item(5, 1)->text() == "CAFEBABE"; }));
    // A flag and the interrupt mask.
    const uint16_t sr = on_machine([](Machine& m) { return m.cpu.ctx.sr(); });
    cpu->findChild<QCheckBox*>("debug_flag_Z")->click();
    EXPECT_EQ(on_machine([](Machine& m) { return m.cpu.ctx.sr(); }), uint16_t(sr ^ CpuModel::kSrZ));
    cpu->findChild<QSpinBox*>("debug_interrupt_mask")->setValue(7);
    EXPECT_EQ(on_machine([](Machine& m) { return m.cpu.ctx.sr(); }) & CpuModel::kSrMask, 0x0700);

    // Bytes typed into the memory window, in hex and as text.
    auto* mem = static_cast<MemoryWindow*>(ui->open(Window::kMemory));
    ASSERT_TRUE(mem->go_to("3030"));
    mem->table()->item(0, 2)->setText("a5");
    EXPECT_EQ(byte_at(0x3032), 0xA5);
    EXPECT_EQ(mem->table()->item(0, 2)->text(), "A5");
    mem->table()->item(1, MemoryWindow::kTextColumn)->setText("Mivoda");
    for (int i = 0; i < 6; ++i) EXPECT_EQ(byte_at(0x3040 + uint32_t(i)), uint8_t("Mivoda"[i]));
    EXPECT_TRUE(mem->table()->item(1, MemoryWindow::kTextColumn)->text().startsWith("Mivoda"));
    // The IPL ROM keeps its bytes: the window shows what the machine holds.
    ASSERT_TRUE(mem->go_to("FE0000"));
    const QString rom = mem->table()->item(0, 0)->text();
    mem->table()->item(0, 0)->setText("00");
    EXPECT_EQ(mem->table()->item(0, 0)->text(), rom);
    // Device registers are shown unread until asked for.
    ASSERT_TRUE(mem->go_to("E88000"));
    EXPECT_EQ(mem->table()->item(0, 1)->text(), "--");
    mem->findChild<QCheckBox*>("debug_memory_devices")->click();
    EXPECT_NE(mem->table()->item(0, 1)->text(), "--");
    // Following a register: the row with the byte A7 points at.
    mem->follow(debug::Register::kA7);
    const uint32_t sp = on_machine([](Machine& m) { return m.debugger.registers().a[7]; });
    EXPECT_EQ(mem->table()->verticalHeaderItem(0)->text(), hex_text(sp & ~0xFu, 6));
}

TEST_F(DebugWindowTest, DeviceWindowsShowTheirRegisters) {
    stop_at(kLoop);
    // The program runs Timer C; the OPM and the palette are written here.
    on_machine([](Machine& m) {
        m.debugger.write_memory(0xE90001, 0x20);
        m.debugger.write_memory(0xE90003, 0xC3);
        m.debugger.write_memory(0xE82000, 0x07);
        m.debugger.write_memory(0xE82001, 0xC0);
    });
    auto* mfp = static_cast<DeviceWindow*>(ui->open(Window::kMfp));
    EXPECT_EQ(mfp->value("Timers", "Timer C"), "delay, prescale 200");
    EXPECT_EQ(mfp->value("Registers", "TCDCR"), "70");
    auto* opm = static_cast<DeviceWindow*>(ui->open(Window::kOpm));
    EXPECT_EQ(opm->value("Channel 0", "Algorithm"), "3");
    auto* palette = static_cast<PaletteWindow*>(ui->open(Window::kPalette));
    EXPECT_EQ(palette->swatches(PaletteModel::Bank::kGraphic)->item(0, 0)->background().color(),
              QColor::fromRgb(PaletteModel::rgb(0x07C0)));
    // Every window of the menu opens, and shows something.
    for (int n = 0; n < int(Window::kCount); ++n) {
        QAction* a = ui->action(Window(n));
        ASSERT_NE(a, nullptr);
        a->trigger();
        QDockWidget* d = ui->window(Window(n));
        ASSERT_NE(d, nullptr) << a->objectName().toStdString();
        EXPECT_TRUE(d->isVisible()) << a->objectName().toStdString();
        if (auto* device = qobject_cast<DeviceWindow*>(d)) {
            EXPECT_GT(device->tree()->topLevelItemCount(), 0) << a->objectName().toStdString();
        }
    }
    // While the machine runs they follow it: the MFP's Timer C counts down.
    auto count_left = [&] { return mfp->value("Timers", "Timer C"); };
    session().resume();
    QString note;
    EXPECT_TRUE(w->wait_for([&] {
        const QTreeWidgetItem* timers = mfp->tree()->topLevelItem(0);
        const QString now = timers->child(2)->text(DeviceWindow::kNoteColumn);
        if (note.isEmpty()) note = now;
        return now != note;
    })) << count_left().toStdString();
}

TEST_F(DebugWindowTest, TheSessionLeavesTheMachineAloneWhenNothingIsOpen) {
    EXPECT_TRUE(session().watching());
    cpu->close();
    EXPECT_FALSE(session().watching()) << "no window, no breakpoint, no trace: nothing is asked";
    // A breakpoint keeps it watching, so that the stop is seen: the CPU window comes up.
    const uint64_t before = session().stop_count();
    session().call([](Machine& m) { m.debugger.add_breakpoint(Breakpoint::execution(kLeaf)); });
    session().poll();
    EXPECT_TRUE(session().watching());
    ASSERT_TRUE(stopped_after(before));
    EXPECT_TRUE(cpu->isVisible());
    EXPECT_EQ(pc(), kLeaf);
}

}  // namespace
}  // namespace mivoda
