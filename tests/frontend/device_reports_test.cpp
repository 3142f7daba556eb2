// A device's report during a frame reaches the desktop as one error box after that
// frame has run to its end, never from inside it, and the machine runs on after it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "desktop_fixture.h"
#include "support/report_program.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

struct SeenBox {
    std::string text;
    bool frame_done = false;  // the guest had gone on past its reports
};

TEST(DeviceReports, ShownOnceAfterTheFrameThatMadeThem) {
    test::TempDir dir;
    test::write_file(dir / "iplrom.dat",
                     test::make_ipl_image(test::kReportProgramSsp, test::kReportProgramPc, test::report_program()));
    test::write_file(dir / "cgrom.dat", std::vector<uint8_t>(Bus::kCgRomSize, 0));
    MainWindow window(QString::fromStdString(dir.path().string()));
    ASSERT_TRUE(window.start_machine());
    auto marker = [&window] {
        uint32_t v = 0;
        for (uint32_t i = 0; i < 4; ++i) v = v << 8 | window.machine().bus.access_read(test::kReportMarker + i);
        return v;
    };

    // Notes each error box as it comes up, then closes it.
    std::vector<SeenBox> seen;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box->objectName() != "mivoda_error_box") return;
        seen.push_back({box->text().toStdString(), marker() == test::kReportMarkerValue});
        box->accept();
    });
    watcher.start(5);
    // One frame at a time, with the machine paused in between; the window shows
    // what each handed over when it is done.
    window.machine_thread().pause();
    for (int frame = 0; frame < 3; ++frame) window.run_frames(1);
    watcher.stop();

    for (const SeenBox& box : seen) {
        EXPECT_EQ(box.text, test::kReportedText);
        EXPECT_TRUE(box.frame_done) << "a box opened inside the frame";
    }
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_FALSE(window.machine_held());
    window.close();
}

}  // namespace
}  // namespace mivoda
