// The desktop's GDB server: --gdb on the command line, the machine waiting for GDB
// before its first instruction, a gdb-multiarch session against the running window
// (its machine on its own thread, the server polled from the window's event loop),
// and the Debug menu's "GDB Server ..." starting and stopping it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QInputDialog>
#include <QMessageBox>
#include <regex>

#include "frontend/common/command_line.h"
#include "frontend/qt/gdb_link.h"
#include "frontend/qt/main_menu.h"
#include "machine/debugger.h"
#include "machine/machine.h"
#include "desktop_fixture.h"
#include "support/gdb_session.h"

namespace mivoda {
namespace {

// gdb_c_loader.s: its reset PC; gdb_c_program.c is copied to kProgram.
constexpr uint32_t kLoaderStart = 0xFE0000, kProgram = 0x10000;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The window's event loop runs while GDB does.
test::GdbResult run_gdb(const QString& address, const std::vector<std::string>& commands) {
    return test::run_gdb(test::remote_session(address.toStdString(), commands),
                         [] { QApplication::processEvents(QEventLoop::AllEvents, 5); });
}

TEST(DesktopGdbCommandLine, TakesTheServersAddress) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
        const char* host;
        int port;  // -1: no --gdb
    } cases[] = {
        {{"--gdb", "1234"}, true, "localhost", 1234},
        {{"--gdb", "0.0.0.0:2000", "a.xdf"}, true, "0.0.0.0", 2000},
        {{"a.xdf"}, true, "", -1},
        {{"--gdb"}, false, "", 0},
        {{"--gdb", "x:"}, false, "", 0},
        {{"--gdb", "1", "--gdb", "2"}, false, "", 0},
    };
    for (const Case& c : cases) {
        const std::optional<DesktopOptions> o = parse_desktop_options(c.args);
        ASSERT_EQ(o.has_value(), c.ok) << c.args.size();
        if (!o) continue;
        ASSERT_EQ(o->gdb.has_value(), c.port >= 0);
        if (!o->gdb) continue;
        EXPECT_EQ(o->gdb->host, c.host);
        EXPECT_EQ(o->gdb->port, c.port);
    }
}

class DesktopGdb : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::gdb_available()) GTEST_SKIP() << "gdb-multiarch is not installed";
        loader = test::test_program("gdb_c_loader");
        if (!std::filesystem::exists(loader)) GTEST_SKIP() << "the C test program was not built";
        elf = loader.parent_path() / "gdb_c_program.elf";
    }
    std::filesystem::path loader, elf;
};

// --gdb: the window's machine stands at its reset PC until GDB lets it go; then GDB
// steps, breaks at a function of the C program by its symbols, and detaches, while
// the machine runs on its own thread.
TEST_F(DesktopGdb, TheMachineWaitsForGdbAndRunsForIt) {
    test::TempDir dir;
    test::write_program_dir(dir);
    test::write_file(dir / "iplrom.dat", test::read_file(loader));
    MainWindow window(QString::fromStdString(dir.path().string()));
    window.set_startup_gdb({"127.0.0.1", 0});
    ASSERT_TRUE(window.start_machine());
    ASSERT_NE(window.gdb_link(), nullptr);
    EXPECT_TRUE(window.menu().action(MenuCommand::GdbServer)->isChecked());
    // Frames go by; the machine stays before its first instruction.
    test::spin(200);
    const test::GdbResult r =
        run_gdb(window.gdb_link()->address(),
                {"printf \"start pc=%x\\n\", $pc", "stepi", "stepi", "printf \"two steps pc=%x\\n\", $pc",
                 "add-symbol-file " + elf.string() + " 0x10000", "break record", "continue", "info args", "next",
                 "next", "print calls", "delete", "detach"});
    ASSERT_TRUE(r.finished) << r.output;
    EXPECT_TRUE(has(r.output, "start pc=fe0000")) << r.output;
    // move.w #0x2700,%sr (4 bytes), lea image(%pc),%a0 (4 bytes).
    EXPECT_TRUE(has(r.output, "two steps pc=fe0008")) << r.output;
    EXPECT_TRUE(std::regex_search(r.output, std::regex("Breakpoint 1, record \\(n=1\\) at .*gdb_c_program\\.c")))
        << r.output;
    EXPECT_TRUE(has(r.output, "n = 1")) << r.output;
    EXPECT_TRUE(has(r.output, "$1 = 1")) << r.output;  // after the line that counts the call
    EXPECT_TRUE(has(r.output, "detached")) << r.output;
    // Detached, the machine runs on: the program counts its calls.
    auto calls = [&] {
        MainWindow::MachineHold hold(window);
        uint8_t b[4] = {};
        for (int i = 0; i < 4; ++i) window.machine().debugger.read_memory(kProgram + 0x50 + uint32_t(i), b[i]);
        return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    };
    const uint32_t before = calls();
    test::spin(200);
    EXPECT_GT(calls(), before);
    window.close();
}

// The menu entry asks where to listen, shows it listening with its check mark, and
// asked again offers to stop it.
TEST_F(DesktopGdb, TheDebugMenuStartsAndStopsTheServer) {
    test::RunningWindow w(test::read_file(loader));
    ASSERT_TRUE(w.started);
    QAction* entry = w.window->menu().action(MenuCommand::GdbServer);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->isEnabled());
    EXPECT_FALSE(entry->isChecked());

    // A text that is no port: an error box, no server.
    auto asked = test::when_modal<QInputDialog>([](QInputDialog* d) {
        d->setTextValue("no port");
        d->accept();
    });
    auto refused = test::when_modal<QMessageBox>([](QMessageBox* box) { box->accept(); });
    entry->trigger();
    EXPECT_TRUE(*asked);
    EXPECT_TRUE(*refused);
    EXPECT_EQ(w.window->gdb_link(), nullptr);
    EXPECT_FALSE(entry->isChecked());

    asked = test::when_modal<QInputDialog>([](QInputDialog* d) {
        EXPECT_EQ(d->textValue(), "localhost:1234");
        d->setTextValue("127.0.0.1:0");
        d->accept();
    });
    entry->trigger();
    EXPECT_TRUE(*asked);
    ASSERT_NE(w.window->gdb_link(), nullptr);
    EXPECT_TRUE(entry->isChecked());
    // The machine ran on; GDB stops it where it is, in the program's loop.
    const test::GdbResult r = run_gdb(w.window->gdb_link()->address(), {"printf \"pc=%x\\n\", $pc", "detach"});
    ASSERT_TRUE(r.finished) << r.output;
    std::smatch pc;
    ASSERT_TRUE(std::regex_search(r.output, pc, std::regex("pc=([0-9a-f]+)"))) << r.output;
    const uint32_t at = uint32_t(std::stoul(pc[1], nullptr, 16));
    EXPECT_TRUE(at >= kProgram && at < kProgram + 0x100) << r.output;
    EXPECT_NE(at, kLoaderStart);

    auto stop = test::when_modal<QMessageBox>([](QMessageBox* box) {
        EXPECT_TRUE(box->text().contains("127.0.0.1:")) << box->text().toStdString();
        box->button(QMessageBox::Yes)->click();
    });
    entry->trigger();
    EXPECT_TRUE(*stop);
    EXPECT_EQ(w.window->gdb_link(), nullptr);
    EXPECT_FALSE(entry->isChecked());
}

}  // namespace
}  // namespace mivoda
