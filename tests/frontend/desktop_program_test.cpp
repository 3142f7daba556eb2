// The desktop program from outside: its command line, images given on it or
// dropped on the window, the recent-image lists, screenshots, and ending on
// SIGTERM and SIGINT with the settings written.
#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMessageBox>
#include <QLocalSocket>
#include <QMimeData>
#include <QProcess>
#include <QThread>
#include <QUrl>
#include <csignal>
#include <unistd.h>

#include "machine/machine.h"
#include "desktop_fixture.h"
#include "devices/floppy_image.h"
#include "frontend/common/command_line.h"
#include "frontend/common/disk_choice.h"
#include "frontend/common/recent_images.h"
#include "frontend/qt/main_menu.h"

namespace mivoda {
namespace {

using test::StartedWindow;
using test::TempDir;

// EXPECT rather than ASSERT, since ASSERT needs a function that returns void. The path comes back
// even if the image could not be created.
std::string blank(const TempDir& dir, const std::string& name) {
    const std::string p = (dir / name).string();
    EXPECT_TRUE(create_blank_image(p.c_str()));
    return p;
}

TEST(DesktopCommandLine, Options) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
        std::string dir, fdd0, fdd1;
    } cases[] = {
        {{}, true, "", "", ""},
        {{"game.xdf"}, true, "", "game.xdf", ""},
        {{"--dir", "/x", "--fdd1", "b.xdf", "a.xdf"}, true, "/x", "a.xdf", "b.xdf"},
        {{"--fdd0", "a.xdf", "--fdd1", "b.d88"}, true, "", "a.xdf", "b.d88"},
        {{"--", "-odd name.xdf"}, true, "", "-odd name.xdf", ""},
        {{"--fdd0", "a.xdf", "c.xdf"}, false, "", "", ""},  // two images for drive 0
        {{"a.xdf", "b.xdf"}, false, "", "", ""},
        {{"--fdd0"}, false, "", "", ""},  // missing value
        {{"--dir", "/a", "--dir", "/b"}, false, "", "", ""},
        {{"--frames", "10"}, false, "", "", ""},  // not this program's option
        {{"-x"}, false, "", "", ""},
        {{"--fdd1", ""}, false, "", "", ""},
    };
    for (const Case& c : cases) {
        std::string joined;
        // The brackets show where each argument begins and ends: an empty value appears as [] in
        // the trace of a failing row.
        for (const std::string& a : c.args) joined += "[" + a + "]";
        SCOPED_TRACE(joined);
        // An image without an option goes to drive 0 wherever it stands: in the third row a.xdf
        // comes last, after --fdd1 took b.xdf, and still ends up in fdd[0]. After "--" even a name
        // that begins with a dash is an image.
        const std::optional<DesktopOptions> o = parse_desktop_options(c.args);
        ASSERT_EQ(o.has_value(), c.ok);
        // A refused row ends here, so the empty strings in its last three columns are placeholders
        // and are not compared.
        if (!o) continue;
        EXPECT_EQ(o->dir, c.dir);
        EXPECT_EQ(o->fdd[0], c.fdd0);
        EXPECT_EQ(o->fdd[1], c.fdd1);
    }
}

TEST(DesktopCommandLine, HandOverMessageCarriesTheImages) {
    struct Case {
        std::string fdd0, fdd1;
        std::string message;
        std::string back0, back1;
    } cases[] = {
        {"", "", "show\n", "", ""},
        {"/d/a.xdf", "", "show\nfdd0 /d/a.xdf\n", "/d/a.xdf", ""},
        {"/d/a b.xdf", "/e/b.d88", "show\nfdd0 /d/a b.xdf\nfdd1 /e/b.d88\n", "/d/a b.xdf", "/e/b.d88"},
        {"/d/bad\nfdd1 /etc/passwd", "", "show\n", "", ""},  // a line break cannot smuggle a line in
    };
    for (const Case& c : cases) {
        const std::string images[2] = {c.fdd0, c.fdd1};
        const std::string message = encode_handover(images);
        EXPECT_EQ(message, c.message);
        // Filled beforehand to show that decoding overwrites both entries: for the message
        // "show\n", which names no image, both must come back empty rather than "stale".
        std::string back[2] = {"stale", "stale"};
        decode_handover(message, back);
        EXPECT_EQ(back[0], c.back0);
        EXPECT_EQ(back[1], c.back1);
    }
    std::string back[2];
    // Three lines that must be passed over (a drive that does not exist, a drive without a path,
    // an unknown word), then a good one. The last line has no line break at its end and must count
    // all the same.
    decode_handover("fdd2 /x\nfdd0\nnoise\nfdd1 /y", back);
    EXPECT_EQ(back[0], "");
    EXPECT_EQ(back[1], "/y");
}

TEST(DesktopImages, StartUpImagesGoInAndABadOneGetsTheErrorBox) {
    StartedWindow w;
    ASSERT_TRUE(w.window);
    const std::string good = blank(w.dir, "good.xdf");
    const std::string missing = (w.dir / "missing.xdf").string();
    QString box_text;
    // Set up before the images go in: the error box is modal, so the insertion does not return
    // until something closes it. The lambda's captures by reference hold because the box is
    // answered while this test is still on the stack.
    auto seen = test::when_modal<QMessageBox>([&](QMessageBox* box) {
        box_text = box->text();
        EXPECT_EQ(box->windowTitle().toStdString(), "Mivoda Error");
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        box->accept();
    });
    // The missing image comes first, so the check on drive 1 also shows that a failure on drive 0
    // does not keep the next image out.
    const std::string images[2] = {missing, good};
    w->insert_startup_images(images);
    ASSERT_TRUE(*seen);
    EXPECT_EQ(box_text.toStdString(), "The disk image \"" + missing + "\" cannot be used.\nThe file was not found.");
    Machine& m = w->machine();
    EXPECT_EQ(m.floppy_drives.drive(0).pending_path[0], '\0');  // the program goes on without it
    EXPECT_EQ(std::string(m.floppy_drives.drive(1).pending_path.data()), good);
    // An inserted image first waits in pending_path; the drive reports a disk only after
    // kInsertionFrames frames. The machine is paused, so these frames are the first chance for
    // that to happen.
    w.run_frames(FloppyDrives::kInsertionFrames);
    EXPECT_TRUE(m.floppy_drives.drive(1).has_disk());
    EXPECT_TRUE(w->isVisible());
}

TEST(DesktopImages, DroppedFilesGoToDriveZeroOrWithShiftToDriveOne) {
    struct Case {
        Qt::KeyboardModifiers modifiers;
        int drive;
    } cases[] = {{Qt::NoModifier, 0}, {Qt::ShiftModifier, 1}, {Qt::ControlModifier, 0}};
    // Every case gets a new window and directory, so the other drive is empty and the recent list
    // holds nothing from the case before. Control stands for a modifier that must not change the
    // drive.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drive);
        StartedWindow w;
        ASSERT_TRUE(w.window);
        const std::string image = blank(w.dir, "dropped.xdf");
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(image))});
        const QPointF at(100, 100);
        // The events are built by hand and sent straight to the window, so no real drag is needed.
        // The enter event comes first, as in a real drag, where a widget that does not accept it
        // gets no drop.
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, c.modifiers);
        QApplication::sendEvent(&*w, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, c.modifiers);
        QApplication::sendEvent(&*w, &drop);
        // No frames have run since the drop, so the image is still in pending_path and can be
        // checked there.
        const FloppyDrives& floppy_drives = w->machine().floppy_drives;
        EXPECT_EQ(std::string(floppy_drives.drive(c.drive).pending_path.data()), image);
        EXPECT_EQ(floppy_drives.drive(1 - c.drive).pending_path[0], '\0');
        EXPECT_EQ(w->machine().settings.FDDRecent[c.drive][0], image);
    }
}

// A drag that carries only text has no URLs and so names no file. The refusal has to come at the
// enter event, which is why no drop is sent.
TEST(DesktopImages, DropOfSomethingElseIsRefused) {
    StartedWindow w;
    ASSERT_TRUE(w.window);
    QMimeData data;
    data.setText("not a file");
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&*w, &enter);
    EXPECT_FALSE(enter.isAccepted());
}

TEST(RecentImages, NewestFirstEightAtMostNoRepeats) {
    Settings s;
    // Ten images go into a list of eight: 10 ends up in front, 3 is the oldest left, and 1 and 2
    // have fallen off the end. That is why the expected list counts down from 10 to 3.
    for (int i = 1; i <= 10; ++i) remember_recent_image(s, 0, "/d/" + std::to_string(i) + ".xdf");
    std::vector<std::string> want;
    for (int i = 10; i >= 3; --i) want.push_back("/d/" + std::to_string(i) + ".xdf");
    EXPECT_EQ(recent_images(s, 0), want);
    EXPECT_TRUE(recent_images(s, 1).empty());
    // Choosing an older one again moves it to the front instead of repeating it.
    remember_recent_image(s, 0, "/d/5.xdf");
    EXPECT_EQ(recent_images(s, 0).front(), "/d/5.xdf");
    EXPECT_EQ(recent_images(s, 0).size(), 8u);
    // Forgetting the front entry moves the others up, so of the eight slots the last one, index 7,
    // must be blank again.
    forget_recent_image(s, 0, "/d/5.xdf");
    EXPECT_EQ(recent_images(s, 0).size(), 7u);
    EXPECT_EQ(s.FDDRecent[0][7], "");
    // What the settings file could not hold whole is not remembered.
    remember_recent_image(s, 1, std::string(kSettingStringMax + 1, 'x'));
    // There are only drives 0 and 1, so this call must do nothing. The check below also shows that
    // it did not end up in drive 1's list.
    remember_recent_image(s, 2, "/d/no-such-drive.xdf");
    remember_recent_image(s, 1, "");
    EXPECT_TRUE(recent_images(s, 1).empty());
}

// Walks through the menu by emitting its signals and triggering its actions, without putting it on
// the screen. The order of the list changes along the way: b, a after the two insertions, then a,
// b once a has been chosen again.
TEST(RecentImages, MenuListsThemAndInsertsOrDropsTheMissing) {
    StartedWindow w;
    ASSERT_TRUE(w.window);
    const std::string a = blank(w.dir, "a.xdf"), b = blank(w.dir, "b.xdf");
    ASSERT_TRUE(w->insert_image(1, a));
    ASSERT_TRUE(w->insert_image(1, b));
    QMenu* menu = w->menu().recent_menu(1);
    // The entries are brought up to date when the menu is about to show, so this signal must
    // precede each look at its actions.
    emit menu->aboutToShow();
    ASSERT_EQ(menu->actions().size(), 2);
    // The name, then (where a shortcut would be) the folder it is in.
    const std::string folder = recent_image_folder(a, 40);
    EXPECT_EQ(menu->actions()[0]->text().toStdString(), "&1 b.xdf\t" + folder);
    EXPECT_EQ(menu->actions()[1]->text().toStdString(), "&2 a.xdf\t" + folder);
    // The menu is hidden before the choice is triggered, so its entries must outlive the hiding.
    // Clearing them at this point would leave nothing to trigger.
    emit menu->aboutToHide();
    menu->actions()[1]->trigger();
    EXPECT_EQ(std::string(w->machine().floppy_drives.drive(1).pending_path.data()), a);
    EXPECT_EQ(w->machine().settings.FDDRecent[1][0], a);

    // An entry whose file has gone: the error box, and it leaves the list.
    std::filesystem::remove(b);
    // Without this the menu would still show the old order. Refreshed, it has a in front and b at
    // index 1, the entry whose file has just been removed.
    emit menu->aboutToShow();
    emit menu->aboutToHide();
    // Must be waiting before the trigger, which returns only when the error box has been closed.
    auto seen = test::when_modal<QMessageBox>([](QMessageBox* box) { box->accept(); });
    menu->actions()[1]->trigger();
    EXPECT_TRUE(*seen);
    EXPECT_EQ(recent_images(w->machine().settings, 1), std::vector<std::string>{a});
}

TEST(DesktopScreenshot, WritesThePresentedPictureIntoTheChosenFolder) {
    StartedWindow w;
    ASSERT_TRUE(w.window);
    test::TempDir shots;
    w->machine().settings.ScreenshotDir = shots.path().string();
    // The machine starts paused, so a few frames have to run before there is a picture to save.
    w.run_frames(3);
    ASSERT_TRUE(w->save_screenshot());
    const std::filesystem::path file = w->last_screenshot();
    EXPECT_EQ(file.parent_path(), shots.path());
    const std::vector<uint8_t> png = test::read_file(file);
    // The checks below read up to byte 23, the end of the height, so a shorter file has to stop
    // the test here.
    ASSERT_GT(png.size(), 24u);
    // The first byte of a PNG file is not a letter; the name follows in bytes 1 to 3. The width is
    // then the big-endian long at 16 and the height the one at 20.
    EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
    // Width and height in the header: the picture as presented, 768 x 512.
    EXPECT_EQ(test::be32(png, 16), 768u);
    EXPECT_EQ(test::be32(png, 20), 512u);
    // A second one in the same second does not overwrite the first.
    ASSERT_TRUE(w->save_screenshot());
    // Two things are needed: the second picture has a name of its own, and the first file is still
    // there.
    EXPECT_NE(w->last_screenshot(), file.string());
    EXPECT_TRUE(std::filesystem::exists(file));
}

// ---- The real program ----

struct Program {
    explicit Program(const TempDir& dir, QStringList extra = {}) : dir(dir.path().string()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Qt's offscreen platform and SDL's dummy audio driver let the program run on a machine
        // without a display or a sound device. Both must be in the environment before the process
        // starts.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("SDL_AUDIODRIVER", "dummy");
        process.setProcessEnvironment(env);
        // `this->dir` is the string member; plain `dir` would be the TempDir parameter that hides
        // it.
        process.start(MIVODA_DESKTOP_EXE, QStringList{"--dir", QString::fromStdString(this->dir)} + extra);
    }
    // A failed ASSERT leaves the test early, so the child is killed here rather than left running.
    // In the tests the TempDir is declared before the Program, so the process has ended before its
    // directory object goes.
    ~Program() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    // Waits until the program listens for a second copy: by then its signal handlers
    // are in place and its window is being set up.
    bool wait_listening() {
        const QString name = QString::fromStdString(instance_name(::getuid(), dir));
        // At least ten seconds of sleeping (400 times 25 ms), and up to about thirty if each probe
        // also uses its 50 ms. A program that has already ended makes further waiting pointless,
        // so that returns false at once.
        for (int i = 0; i < 400; ++i) {
            if (process.state() == QProcess::NotRunning) return false;
            QLocalSocket probe;
            probe.connectToServer(name);
            if (probe.waitForConnected(50)) return true;
            QThread::msleep(25);
        }
        return false;
    }
    std::string dir;
    QProcess process;
};

TEST(DesktopProgram, SignalsEndItWithTheSettingsWritten) {
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        TempDir dir;
        // The two settings show that the file was read and written anew: FrameRate=3 must survive,
        // while XVIMode=9 must come back as 0. A file merely left as it was would still say 9.
        test::write_program_dir(dir, "[Tobrane]\nFrameRate=3\nXVIMode=9\n");
        const std::string image = blank(dir, "boot.xdf");
        Program p(dir, {QString::fromStdString(image)});
        ASSERT_TRUE(p.process.waitForStarted(5000));
        ASSERT_TRUE(p.wait_listening());
        // The program listens before its event loop runs, so a successful probe alone does not
        // mean that it has got that far.
        QThread::msleep(500);  // into its event loop
        ASSERT_EQ(p.process.state(), QProcess::Running);
        ::kill(pid_t(p.process.processId()), sig);
        ASSERT_TRUE(p.process.waitForFinished(10000));
        // A process killed by the signal itself would be reported as CrashExit. NormalExit with
        // code 0 means that the program caught the signal and closed down in its own way.
        EXPECT_EQ(p.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.process.exitCode(), 0);
        const std::string ini = test::read_text(dir / "tobrane.ini");
        EXPECT_NE(ini.find("FrameRate=3"), std::string::npos) << ini;
        EXPECT_NE(ini.find("XVIMode=0"), std::string::npos) << ini;
        EXPECT_NE(ini.find("FDD0Recent1=" + image), std::string::npos) << ini;
        // The SRAM file is not in the directory beforehand, so its full 16 KiB must have been
        // written by this run.
        EXPECT_EQ(test::read_file(dir / "sram.dat").size(), 16384u);
    }
}

TEST(DesktopProgram, SignalDuringAnErrorBoxStillEndsIt) {
    TempDir dir;
    test::write_program_dir(dir);
    const std::string missing = (dir / "nowhere.xdf").string();
    const std::string drive1 = blank(dir, "second.xdf");
    // The missing image has no option and so goes to drive 0, although it stands after --fdd1. The
    // good one is meant for drive 1.
    Program p(dir, {"--fdd1", QString::fromStdString(drive1), QString::fromStdString(missing)});
    ASSERT_TRUE(p.process.waitForStarted(5000));
    ASSERT_TRUE(p.wait_listening());
    QThread::msleep(1000);                            // the machine starts and the error box comes up
    ASSERT_EQ(p.process.state(), QProcess::Running);  // the error box waits for the user
    ::kill(pid_t(p.process.processId()), SIGTERM);
    // Nobody answers the box, so the signal has to end the box's own event loop as well as the
    // program's; otherwise this wait runs out.
    ASSERT_TRUE(p.process.waitForFinished(10000));
    EXPECT_EQ(p.process.exitCode(), 0);
    const std::string ini = test::read_text(dir / "tobrane.ini");
    // The good image went in, the bad one was left out.
    EXPECT_NE(ini.find("FDD1Recent1=" + drive1), std::string::npos) << ini;
    // The line break in the search text matters: it makes the entry match only when nothing
    // follows the equals sign.
    EXPECT_NE(ini.find("FDD0Recent1=\n"), std::string::npos) << ini;
}

TEST(DesktopProgram, ASecondCopyHandsItsImagesToTheFirstAndSaysSo) {
    TempDir dir;
    test::write_program_dir(dir);
    const std::string image = blank(dir, "handed.xdf");
    Program first(dir);
    ASSERT_TRUE(first.process.waitForStarted(5000));
    ASSERT_TRUE(first.wait_listening());
    ASSERT_EQ(first.process.state(), QProcess::Running);
    // A plain QProcess, because this copy needs its own working directory and another spelling of
    // --dir, which Program does not offer.
    QProcess second;
    // Another login name on the same account and another spelling of the directory
    // are still the same user and the same directory.
    QProcessEnvironment env = first.process.processEnvironment();
    // The rest is taken from the first copy, so the offscreen and dummy audio settings stay in
    // force.
    env.insert("USER", "someone-else");
    second.setProcessEnvironment(env);
    second.setWorkingDirectory(QString::fromStdString(dir.path().string()));
    // A path relative to where the second copy was started.
    second.start(MIVODA_DESKTOP_EXE,
                 {"--dir", QString::fromStdString((dir.path() / ".").string()) + "/", "--fdd1", "handed.xdf"});
    // The second copy must end by itself, and with 0: handing the images over counts as success,
    // not as an error.
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0);
    const QString said = QString::fromUtf8(second.readAllStandardError());
    EXPECT_TRUE(said.contains(QString::fromStdString(dir.path().string()))) << said.toStdString();
    // Leaves the first copy time to take the image in before the signal ends it.
    QThread::msleep(500);
    ::kill(pid_t(first.process.processId()), SIGTERM);
    ASSERT_TRUE(first.process.waitForFinished(10000));
    const std::string ini = test::read_text(dir / "tobrane.ini");
    // Only the bare name was given, yet the first copy must have the full path: it has to be
    // completed from the second copy's working directory, not the first one's.
    EXPECT_NE(ini.find("FDD1Recent1=" + image + "\n"), std::string::npos) << ini;
}

// Each program directory has its own files (settings, SRAM, save states), so a
// copy started on another directory runs beside the first one instead of handing
// its disk over.
TEST(DesktopProgram, CopiesOnTwoProgramDirectoriesRunSideBySide) {
    TempDir dir_a, dir_b;
    test::write_program_dir(dir_a);
    test::write_program_dir(dir_b);
    const std::string image_a = blank(dir_a, "a.xdf"), image_b = blank(dir_b, "b.xdf");
    Program a(dir_a, {QString::fromStdString(image_a)});
    ASSERT_TRUE(a.process.waitForStarted(5000));
    ASSERT_TRUE(a.wait_listening());
    Program b(dir_b, {QString::fromStdString(image_b)});
    ASSERT_TRUE(b.process.waitForStarted(5000));
    // Had b found a's instance and handed its image over, it would have ended and the wait would
    // return false. Its error output is then added to the failure message.
    ASSERT_TRUE(b.wait_listening()) << b.process.readAllStandardError().toStdString();
    QThread::msleep(500);
    ASSERT_EQ(a.process.state(), QProcess::Running);
    ASSERT_EQ(b.process.state(), QProcess::Running);
    for (Program* p : {&a, &b}) {
        ::kill(pid_t(p->process.processId()), SIGTERM);
        ASSERT_TRUE(p->process.waitForFinished(10000));
        EXPECT_EQ(p->process.exitCode(), 0);
    }
    // Each kept its own disk.
    const std::string ini_a = test::read_text(dir_a / "tobrane.ini"), ini_b = test::read_text(dir_b / "tobrane.ini");
    // With the line break the whole path has to match, not just the beginning of a longer one.
    EXPECT_NE(ini_a.find("FDD0Recent1=" + image_a + "\n"), std::string::npos) << ini_a;
    EXPECT_NE(ini_b.find("FDD0Recent1=" + image_b + "\n"), std::string::npos) << ini_b;
}

TEST(DesktopCommandLine, OneInstanceNamePerUserAndProgramDirectory) {
    TempDir root;
    std::filesystem::create_directories(root / "x" / "dir");
    std::filesystem::create_directories(root / "other");
    // A link to the directory gives it a second path, which no tidying of dots and slashes can
    // make equal to the first; the link itself has to be resolved.
    std::filesystem::create_directory_symlink(root / "x" / "dir", root / "link");
    const std::string dir = (root / "x" / "dir").string();
    const std::string name = instance_name(1000, dir);
    // The same directory however it is written.
    for (const std::string& same : {dir + "/", (root / "x" / "." / "dir").string(),
                                    (root / "other" / ".." / "x" / "dir").string(), (root / "link").string()})
        EXPECT_EQ(instance_name(1000, same), name) << same;
    // The name depends on both parts: changing only the user or only the directory must give
    // another one.
    EXPECT_NE(instance_name(1001, dir), name);
    EXPECT_NE(instance_name(1000, (root / "other").string()), name);
    // A local socket's path (the temp folder, '/', the name) must fit in sun_path.
    EXPECT_LE(instance_name(4294967295u, std::string(3000, 'd')).size(), 40u);
    // rfind with position 0 can match only at the very start, so this asks whether the name begins
    // with "Mivoda-".
    EXPECT_EQ(name.rfind("Mivoda-", 0), 0u);
}

TEST(DesktopProgram, UsageErrorsExitWithTwo) {
    TempDir dir;
    test::write_program_dir(dir);
    Program p(dir, {"--bogus"});
    // No waiting for the start or for the socket: the program should end at once, and
    // waitForFinished copes with a process that is still starting.
    ASSERT_TRUE(p.process.waitForFinished(10000));
    EXPECT_EQ(p.process.exitCode(), 2);
    EXPECT_TRUE(p.process.readAllStandardError().contains("usage: mivoda"));
    // The directory was set up without a settings file, so its absence shows that a refused
    // command line ends the program before any settings are written.
    EXPECT_FALSE(std::filesystem::exists(dir / "tobrane.ini"));
}

}  // namespace
}  // namespace mivoda
