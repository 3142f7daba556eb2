// The Debug menu's windows on real software: Human68k boots from a floppy in the
// desktop window and runs a developer's program (tests/programs/x_break.S) where it
// loads it; the breakpoints window stops it in its loop, the CPU window lists its
// code with the DOS call named, the PC is set back in the register table, and the
// steps go over its instructions and its DOS call as the program makes them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTableWidget>
#include <functional>
#include <memory>
#include <optional>

#include "desktop_fixture.h"
#include "frontend/qt/debug/breakpoints_window.h"
#include "frontend/qt/debug/cpu_window.h"
#include "frontend/qt/debug/debug_format.h"
#include "frontend/qt/debug/debug_ui.h"
#include "machine/machine.h"
#include "support/human68k.h"

namespace mivoda {
namespace {

using Window = DebugUi::Window;

// The program's layout from its label `here`: move.l #2,(a3) (6 bytes), pea text(pc)
// (4), the _PRINT call (2), addq.l #4,sp (2), then `wait: bra.s wait`; `stage`
// follows, which reads 2 once the program is past its label.
constexpr uint32_t kPea = 6, kDosCall = 10, kAddq = 12, kWait = 14, kStage = 16;
constexpr uint32_t kMarkerLength = 8;  // "XBRKHERE", just before the label
constexpr uint32_t kSearched = 0x200000;

// The event loop until `done` or `ms` milliseconds; whether `done` came.
bool wait_for(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (done()) return true;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return false;
}

class DebugHuman68k : public test::Human68kTest {
protected:
    void SetUp() override {
        test::Human68kTest::SetUp();
        if (IsSkipped()) return;
        std::string error;
        ASSERT_TRUE(test::make_boot_floppy(dir / "boot.xdf", {{test::x_program("x_break")}, "X_BREAK", ""}, &error))
            << error;
        test::install_ipl_rom(dir.path());
        test::write_file(dir / "cgrom.dat", std::vector<uint8_t>(Bus::kCgRomSize, 0));
        window = std::make_unique<MainWindow>(QString::fromStdString(dir.path().string()));
        ASSERT_TRUE(window->start_machine());
        // The IPL ROM boots the disk once it is in; the machine runs as fast as it can.
        ASSERT_TRUE(window->insert_image(0, (dir / "boot.xdf").string()));
        window->send([](MachineControl& m) { m.set_no_wait(true); });
        ui = &window->debug_ui();
    }
    void TearDown() override {
        if (window) window->close();
    }
    DebugSession& session() { return ui->session(); }
    // Where the running program's label is: the copy of the marker whose `stage` the
    // program has set (the disk's buffers hold copies of the file too).
    std::optional<uint32_t> program_label() {
        return session()
            .call([](Machine& m) -> std::optional<uint32_t> {
                static constexpr char kMarker[] = "XBRKHERE";
                for (uint32_t a = 0; a + kMarkerLength + kStage + 4 < kSearched; a += 2) {
                    uint32_t n = 0;
                    while (n < kMarkerLength && m.bus.access_read(a + n) == uint8_t(kMarker[n])) ++n;
                    if (n < kMarkerLength) continue;
                    const uint32_t label = a + kMarkerLength;
                    uint32_t stage = 0;
                    for (uint32_t i = 0; i < 4; ++i) stage = stage << 8 | m.bus.access_read(label + kStage + i);
                    if (stage == 2) return label;
                }
                return std::nullopt;
            })
            .value_or(std::nullopt);
    }

    test::TempDir dir;
    std::unique_ptr<MainWindow> window;
    DebugUi* ui = nullptr;
};

TEST_F(DebugHuman68k, AProgramIsStoppedListedAndSteppedOverItsDosCall) {
    // Looked for twice a second: the search holds the machine while it reads.
    std::optional<uint32_t> label;
    QElapsedTimer since;
    since.start();
    ASSERT_TRUE(wait_for(
        [&] {
            if (since.elapsed() < 500) return false;
            since.restart();
            label = program_label();
            return label.has_value();
        },
        120000))
        << "the program did not run";
    const uint32_t here = *label;

    // Stopped in its loop from the breakpoints window.
    auto* cpu = static_cast<CpuWindow*>(ui->open(Window::kCpu));
    auto* bps = static_cast<BreakpointsWindow*>(ui->open(Window::kBreakpoints));
    const uint64_t before = session().stop_count();
    const int id = bps->add(debug::BreakKind::kExecution, hex_text(here + kWait, 6), "", 0, 0);
    ASSERT_GE(id, 0);
    ASSERT_TRUE(wait_for([&] { return session().stopped() && session().stop_count() > before; }, 10000));
    const CpuModel& model = cpu->model();
    EXPECT_EQ(model.registers().pc, here + kWait);
    EXPECT_EQ(model.registers().sr & CpuModel::kSrS, 0) << "the program runs in user mode";
    // The listing before the PC: the program's own instructions, its DOS call named.
    const int row = model.pc_row();
    ASSERT_GE(row, 3);
    EXPECT_EQ(model.row(row - 3).line.address, here + kPea);
    EXPECT_EQ(model.row(row - 2).line.address, here + kDosCall);
    EXPECT_EQ(model.row(row - 2).line.text(), ".short 0xff09  ; DOS _PRINT");
    EXPECT_EQ(model.row(row - 1).line.text(), "addq.l #4,%a7");
    bps->remove_all();

    // The PC set back to the PEA, as typed into the register table.
    cpu->registers()->item(int(debug::Register::kPc), 1)->setText(hex_text(here + kPea, 8));
    ASSERT_EQ(model.registers().pc, here + kPea);
    const uint32_t sp = model.registers().a[7];
    struct Step {
        uint32_t to;
        uint32_t sp;  // the stack pointer after it
    } steps[] = {{here + kDosCall, sp - 4}, {here + kAddq, sp - 4}, {here + kWait, sp}};
    for (const Step& s : steps) {
        SCOPED_TRACE(hex_text(s.to - here, 2).toStdString());
        const uint64_t stops = session().stop_count();
        cpu->step_over();
        ASSERT_TRUE(wait_for([&] { return session().stopped() && session().stop_count() > stops; }, 10000));
        EXPECT_EQ(model.registers().pc, s.to);
        EXPECT_EQ(model.registers().a[7], s.sp);
        EXPECT_EQ(model.row(model.pc_row()).line.address, s.to);
    }
}

}  // namespace
}  // namespace mivoda
