// The Debug menu's entries on the desktop: the layer switches change the picture
// (at once while the machine stands, from the next frame while it runs), the
// traces write their files and end, "VideoReg Save" writes the registers. The
// machine's thread is paused: frames run when the test asks.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop_fixture.h"
#include "frontend/qt/debug/debug_ui.h"
#include "frontend/qt/debug/device_window.h"
#include "frontend/qt/debug/trace_dialog.h"
#include "frontend/qt/main_menu.h"
#include "frontend/qt/translations.h"
#include "machine/machine.h"
#include "support/debug_program.h"

namespace mivoda {
namespace {

using test::when_modal;
using Layer = LayersModel::Layer;

// The event loop until `done` or five seconds; whether `done` came.
bool wait_for(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

std::vector<std::string> lines_of(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// A window over the debugger's test program, its machine's thread paused.
struct DebugProgramWindow {
    DebugProgramWindow() {
        test::debug_program::install(dir.path());
        window = std::make_unique<MainWindow>(QString::fromStdString(dir.path().string()));
        started = window->start_machine();
        if (started) window->machine_thread().pause();
    }
    ~DebugProgramWindow() {
        if (window) window->close();
    }
    MainWindow* operator->() { return window.get(); }
    void run(MenuCommand c) { window->menu().run(c); }
    bool checked(MenuCommand c) { return window->menu().action(c)->isChecked(); }

    test::TempDir dir;
    std::unique_ptr<MainWindow> window;
    bool started = false;
};

// A screen the looping program does not set up itself: 768 x 512 at 31 kHz, text
// shown, text colour 1 white, and the first text row's plane 0 set.
void draw_text_row(Machine& m) {
    const uint16_t crtc[] = {0x0089, 0x000E, 0x001C, 0x007C, 0x0237, 0x0005, 0x0028, 0x0228, 0x001B};
    for (int n = 0; n < int(std::size(crtc)); ++n) {
        m.debugger.write_memory(0xE80000 + 2 * uint32_t(n), uint8_t(crtc[n] >> 8));
        m.debugger.write_memory(0xE80001 + 2 * uint32_t(n), uint8_t(crtc[n]));
    }
    m.debugger.write_memory(0xE80029, 0x15);  // R20: 31 kHz, 512 lines
    m.debugger.write_memory(0xE82202, 0xFF);  // text palette 1: white
    m.debugger.write_memory(0xE82203, 0xFE);
    m.debugger.write_memory(0xE82601, 0x20);  // VcR2: text shown
    for (uint32_t a = 0xE00000; a < 0xE00080; ++a) m.debugger.write_memory(a, 0xFF);
}

// The back buffer's pixel at the screen's top left.
uint16_t first_pixel(MainWindow& w) {
    MainWindow::MachineHold hold(w);
    const Compositor& c = w.machine().compositor;
    return c.back_buffer[size_t(Compositor::kBorder * Compositor::kBackBufferWidth + Compositor::kBorder)];
}

TEST(DebugMenu, ALayerSwitchChangesThePicture) {
    // The machine running (frames follow) and stopped in the debugger (no frame
    // runs: the switch composes the picture itself).
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "stopped" : "running");
        test::StartedWindow w("[Tobrane]\nFrameRate=1\n");  // every frame drawn
        ASSERT_TRUE(w.window);
        {
            MainWindow::MachineHold hold(*w);
            draw_text_row(w->machine());
        }
        w.run_frames(2);
        const uint16_t white = first_pixel(*w);
        ASSERT_NE(white, 0) << "the text row is drawn";
        DebugUi& ui = w->debug_ui();
        if (stopped) {
            ui.session().pause();
            ASSERT_TRUE(ui.session().stopped());
        }
        EXPECT_TRUE(w->menu().action(MenuCommand::TextLayer)->isChecked());
        w->menu().run(MenuCommand::TextLayer);
        EXPECT_FALSE(w->menu().action(MenuCommand::TextLayer)->isChecked());
        if (!stopped) {
            EXPECT_EQ(first_pixel(*w), white) << "a running machine shows it from its next frame";
            w.run_frames(1);
        }
        EXPECT_EQ(first_pixel(*w), 0);
        // The window shows the picture without the text.
        w->take_machine_news();
        EXPECT_EQ(w->display()->picture().pixel(0, 0) & 0xFFFFFF, 0u);
        // The graphic and sprite switches leave the text alone.
        w->menu().run(MenuCommand::TextLayer);
        w->menu().run(MenuCommand::GraphicLayer);
        w->menu().run(MenuCommand::SpriteLayer);
        if (!stopped) w.run_frames(1);
        EXPECT_EQ(first_pixel(*w), white);
        EXPECT_FALSE(w->machine().compositor.graphic_layer_on);
        EXPECT_FALSE(w->machine().compositor.sprite_layer_on);
        // The layers window shows the switches and switches them too.
        auto* layers = ui.open(DebugUi::Window::kLayers);
        ASSERT_NE(layers, nullptr);
        auto* text_box = layers->findChild<QCheckBox*>("debug_layer_text");
        auto* graphic_box = layers->findChild<QCheckBox*>("debug_layer_graphic");
        EXPECT_TRUE(text_box->isChecked());
        EXPECT_FALSE(graphic_box->isChecked());
        text_box->click();
        EXPECT_FALSE(w->machine().compositor.text_layer_on);
        EXPECT_FALSE(w->menu().action(MenuCommand::TextLayer)->isChecked());
    }
}

TEST(DebugMenu, TheTraceWritesWhatItsDialogAsks) {
    DebugProgramWindow w;
    ASSERT_TRUE(w.started);
    const std::string file = (w.dir / "loop.txt").string();
    auto seen = when_modal<TraceDialog>([&](TraceDialog* d) {
        d->file()->setText(QString::fromStdString(file));
        d->start_at()->setText("FE0100");
        d->limit()->setValue(12);
        d->accept();
    });
    w.run(MenuCommand::Trace);
    ASSERT_TRUE(*seen);
    EXPECT_TRUE(w.checked(MenuCommand::Trace)) << "checked while it runs";
    w->run_frames(2);
    // The limit ends it; the menu follows once the window sees that.
    EXPECT_TRUE(wait_for([&] { return !w.checked(MenuCommand::Trace); }));
    std::vector<std::string> instructions;
    for (const std::string& l : lines_of(file))
        if (!l.empty() && l[0] != ' ' && l.find("<interrupt") == std::string::npos) instructions.push_back(l);
    ASSERT_EQ(instructions.size(), 12u);
    EXPECT_EQ(instructions[0].substr(0, 6), "fe0100");
    EXPECT_EQ(instructions[1].substr(0, 6), "fe0102");

    // A dialog given up starts nothing; a file that cannot be made is refused with a box.
    seen = when_modal<TraceDialog>([](TraceDialog* d) { d->reject(); });
    w.run(MenuCommand::Trace);
    ASSERT_TRUE(*seen);
    EXPECT_FALSE(w.checked(MenuCommand::Trace));
    seen = when_modal<TraceDialog>([&](TraceDialog* d) {
        d->file()->setText(QString::fromStdString((w.dir / "no" / "such" / "t.txt").string()));
        d->accept();
    });
    auto box = when_modal<QMessageBox>([](QMessageBox* b) { b->accept(); });
    w.run(MenuCommand::Trace);
    EXPECT_TRUE(*seen);
    EXPECT_TRUE(*box);
    EXPECT_FALSE(w.checked(MenuCommand::Trace));
}

TEST(DebugMenu, TheMfpTimerTraceHasTheTimerRegistersAccessesOnly) {
    DebugProgramWindow w;
    ASSERT_TRUE(w.started);
    const std::string file = (w.dir / "mfp.txt").string();
    auto seen = when_modal<QFileDialog>([&](QFileDialog* d) { test::choose_in_file_dialog(d, file); });
    w.run(MenuCommand::MfpTimerTrace);
    ASSERT_TRUE(*seen);
    EXPECT_TRUE(w.checked(MenuCommand::MfpTimerTrace));
    EXPECT_FALSE(w.checked(MenuCommand::Trace));
    // From the reset the program sets up its interrupts: of its MFP writes, the two
    // to Timer C's registers are the trace's.
    w->reset_machine();
    w->run_frames(3);
    w.run(MenuCommand::MfpTimerTrace);
    EXPECT_FALSE(w.checked(MenuCommand::MfpTimerTrace));
    const std::vector<std::string> lines = lines_of(file);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[0].find("move.b #0x14,(0xe88023).l"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "          w.b e88023 14");
    EXPECT_NE(lines[2].find("move.b #0x70,(0xe8801d).l"), std::string::npos) << lines[2];
    EXPECT_EQ(lines[3], "          w.b e8801d 70");
}

TEST(DebugMenu, VideoRegSaveWritesTheRegisters) {
    test::StartedWindow w;
    ASSERT_TRUE(w.window);
    {
        MainWindow::MachineHold hold(*w);
        Machine& m = w->machine();
        draw_text_row(m);
        m.debugger.write_memory(0xE82000 + 2 * 0x11, 0x12);  // graphic palette 11
        m.debugger.write_memory(0xE82001 + 2 * 0x11, 0x34);
        m.debugger.write_memory(0xEB0802, 0x01);  // BG0 scroll Y
        m.debugger.write_memory(0xEB0803, 0x23);
        m.debugger.write_memory(0xEB0008, 0x00);  // sprite 1's X
        m.debugger.write_memory(0xEB0009, 0x40);
    }
    const std::string file = (w.dir / "video.txt").string();
    auto seen = when_modal<QFileDialog>([&](QFileDialog* d) { test::choose_in_file_dialog(d, file); });
    w->menu().run(MenuCommand::VideoRegSave);
    ASSERT_TRUE(*seen);
    const std::vector<std::string> lines = lines_of(file);
    auto line = [&](const std::string& start) {
        for (const std::string& l : lines)
            if (l.compare(0, start.size(), start) == 0) return l;
        return std::string("<none>");
    };
    EXPECT_EQ(line("R00 "), "R00 = 0089");
    EXPECT_EQ(line("R20 "), "R20 = 0015");
    EXPECT_EQ(line("VcR2 "), "VcR2 = 0020");
    EXPECT_EQ(line("EB0802 "), "EB0802 = 0123  ; BG0 scroll Y");
    EXPECT_EQ(line("01 = "), "01 = 0040 0000 0000 0000  ; X, Y, attributes, priority");
    // Graphic entry 11 on the second line of its section, text entry 1 on the first of its.
    auto after = [&](const std::string& title, size_t n) {
        for (size_t i = 0; i + n < lines.size(); ++i)
            if (lines[i] == title) return lines[i + n];
        return std::string("<none>");
    };
    EXPECT_EQ(after("[Graphic palette]", 2).substr(0, 15), "10 = 0000 1234 ");
    EXPECT_EQ(after("[Text palette]", 1).substr(0, 15), "00 = 0000 FFFE ");
    // A file that cannot be written: a box, and false.
    auto box = when_modal<QMessageBox>([](QMessageBox* b) { b->accept(); });
    EXPECT_FALSE(w->debug_ui().save_video_registers(QString::fromStdString((w.dir / "no" / "v.txt").string())));
    EXPECT_TRUE(*box);
}

TEST(DebugMenu, TheDebuggerSpeaksJapanese) {
    // Texts of each kind: a window's own, a model's, a table's of register notes, the menu's.
    const Translations japanese{QLocale("ja_JP")};
    test::StartedWindow w;
    ASSERT_TRUE(w.window);
    DebugUi& ui = w->debug_ui();
    EXPECT_EQ(ui.action(DebugUi::Window::kCpu)->text(), "CPU(&C)");
    EXPECT_EQ(ui.action(DebugUi::Window::kFdc)->text(), "FDCとドライブ(&F)");
    QDockWidget* cpu = ui.open(DebugUi::Window::kCpu);
    EXPECT_EQ(cpu->findChild<QPushButton*>("debug_run")->text(), "実行(&R)");
    auto* layers = static_cast<DeviceWindow*>(ui.open(DebugUi::Window::kLayers));
    EXPECT_EQ(layers->value("スイッチ", "テキスト"), "オン");
    auto* crtc = static_cast<DeviceWindow*>(ui.open(DebugUi::Window::kCrtc));
    const QTreeWidgetItem* regs = crtc->tree()->topLevelItem(crtc->tree()->topLevelItemCount() - 1);
    EXPECT_EQ(regs->text(DeviceWindow::kNameColumn), "レジスタ");
    EXPECT_EQ(regs->child(0)->text(DeviceWindow::kNoteColumn), "水平トータル");
}

}  // namespace
}  // namespace mivoda
