// Disks in the desktop window: what the file chooser lists, a cancelled choice,
// files that are no usable image, and one file offered to both drives.
#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QUrl>
#include <filesystem>
#include <set>

#include "machine/machine.h"
#include "desktop_fixture.h"
#include "devices/floppy_fixtures.h"
#include "devices/floppy_image.h"
#include "frontend/common/recent_images.h"
#include "frontend/qt/main_menu.h"

namespace mivoda {
namespace {

using test::StartedWindow;

// Returns the full path even when creation fails: the EXPECT marks the test as failed but does not
// stop it.
std::string blank(const test::TempDir& dir, const std::string& name) {
    const std::string p = (dir / name).string();
    EXPECT_TRUE(create_blank_image(p.c_str()));
    return p;
}

// The names the dialog offers in `folder` under its current filter, once its
// directory has been read (or after a few seconds); `wanted` ends the wait early.
std::set<std::string> listed(QFileDialog* dialog, const QString& folder, const std::string& wanted) {
    std::set<std::string> names;
    // The model belongs to the dialog and is found by its type. Without one the result is an empty
    // set, so the caller's comparison fails rather than the test crashing.
    auto* model = dialog->findChild<QFileSystemModel*>();
    if (!model) return names;
    // At most 150 rounds of 20 ms, about three seconds. If `wanted` never turns up, the names of
    // the last round are returned.
    for (int waited = 0; waited < 3000; waited += 20) {
        test::spin(20);
        // Each round starts afresh, so names left over from an earlier filter or a half-read
        // directory drop out. The root index is fetched anew as well, since the model can change
        // while the event loop spins.
        names.clear();
        const QModelIndex root = model->index(folder);
        for (int r = 0; r < model->rowCount(root); ++r) {
            const QModelIndex i = model->index(r, 0, root);
            // Where filtered names are shown greyed out instead of hidden, they count as not offered.
            if (model->flags(i) & Qt::ItemIsEnabled) names.insert(model->fileName(i).toStdString());
        }
        if (names.count(wanted)) break;
    }
    return names;
}

// The dialog is modal, so all the looking is done in the handler, which must be set up before the
// menu action is triggered; its reject() then lets trigger() return.
TEST(DiskChooser, ListsImagesAndUnderAllFilesNamesWithoutADot) {
    StartedWindow w;
    ASSERT_TRUE(w.window);
    test::TempDir folder;
    blank(folder, "game.xdf");
    blank(folder, "GAME2.HDM");
    test::write_file(folder / "notes.txt", {'x'});
    test::write_file(folder / "NODOT", {'x'});
    const QString where = QString::fromStdString(folder.path().string());
    w->machine().settings.StartDir = folder.path().string();
    std::set<std::string> images, all;
    // Shared because the handler holds its own copy of the pointer, and a second call during the
    // wait must see what the first one set.
    auto busy = std::make_shared<bool>(false);
    auto seen = test::when_modal<QFileDialog>([&, busy](QFileDialog* d) {
        if (*busy) return;  // the wait below runs the event loop
        *busy = true;
        images = listed(d, where, "game.xdf");
        const QStringList filters = d->nameFilters();
        // With any other number of filters `all` stays empty and the last expectation fails,
        // instead of filters[1] reading out of range.
        if (filters.size() == 2) {
            d->selectNameFilter(filters[1]);
            // NODOT cannot be in the list until the second filter has taken effect, so waiting for
            // it also waits for the switch.
            all = listed(d, where, "NODOT");
        }
        d->reject();
    });
    w->menu().action(MenuCommand::ChooseFdd0)->trigger();
    ASSERT_TRUE(*seen);
    // GAME2.HDM is expected beside game.xdf: the patterns have to match whatever the case of the
    // extension.
    EXPECT_EQ(images, (std::set<std::string>{"game.xdf", "GAME2.HDM"}));
    EXPECT_EQ(all, (std::set<std::string>{"game.xdf", "GAME2.HDM", "notes.txt", "NODOT"}));
}

// Every chooser goes through the window's one file dialog: descriptions that name
// their patterns keep their text, Qt gets the patterns apart, and "all files" is
// every name.
TEST(DiskChooser, FiltersReachTheDialogAsSeparatePatterns) {
    StartedWindow w;
    ASSERT_TRUE(w.window);
    // One entry for each form a description can take: slashes between patterns, a single pattern,
    // no pattern in the text, and "*.*". The first names *.d88 before *.88d while its pattern list
    // has them the other way round; the expected text follows the list.
    const std::vector<FileFilter> filters{
        {"X68k Disk Images (*.xdf/*.hdm/*.dup/*.2hd/*.dim/*.d88/*.88d)",
         {"*.xdf", "*.hdm", "*.dup", "*.2hd", "*.dim", "*.88d", "*.d88"}},
        {"X68k HardDisk Image (*.hdf)", {"*.hdf"}},
        {"Mivoda State", {"*.mvs"}},
        {"All Files (*.*)", {"*.*"}},
    };
    QStringList seen_filters;
    auto seen = test::when_modal<QFileDialog>([&](QFileDialog* d) {
        seen_filters = d->nameFilters();
        d->reject();
    });
    EXPECT_FALSE(w->choose_file("title", "", filters, false));
    ASSERT_TRUE(*seen);
    const QStringList want{"X68k Disk Images (*.xdf *.hdm *.dup *.2hd *.dim *.88d *.d88)",
                           "X68k HardDisk Image (*.hdf)", "Mivoda State (*.mvs)", "All Files (*)"};
    EXPECT_EQ(seen_filters, want) << seen_filters.join(" | ").toStdString();
}

TEST(DiskChooser, CancelKeepsTheDisk) {
    StartedWindow w;
    ASSERT_TRUE(w.window);
    const std::string image = blank(w.dir, "kept.xdf");
    ASSERT_TRUE(w->insert_image(0, image));
    // An inserted disk is in the drive only after this many frames, so has_disk() is checked after
    // them.
    w.run_frames(FloppyDrives::kInsertionFrames);
    ASSERT_TRUE(w->machine().floppy_drives.drive(0).has_disk());
    auto seen = test::when_modal<QFileDialog>([](QFileDialog* d) { d->reject(); });
    w->menu().action(MenuCommand::ChooseFdd0)->trigger();
    ASSERT_TRUE(*seen);
    w.run_frames(1);
    const FloppyDrive& d = w->machine().floppy_drives.drive(0);
    EXPECT_TRUE(d.has_disk());
    // The drive keeps the full path, while its status gives only the file name.
    EXPECT_EQ(std::string(d.image_path.data()), image);
    EXPECT_EQ(w->machine().floppy_drives.drive_status(0).name, "kept.xdf");
}

TEST(DiskImages, GarbageIsRefusedWithABoxNamingItAndStaysOutOfRecent) {
    StartedWindow w;
    ASSERT_TRUE(w.window);
    const std::string notes = (w.dir / "notes.xdf").string();
    const std::string text = "this is not a disk\n";
    // 19 bytes, which is why the box is expected to give the wrong size as the reason.
    test::write_file(notes, std::vector<uint8_t>(text.begin(), text.end()));
    const std::string noise = (w.dir / "noise.xdf").string();
    test::write_file(noise, test::pattern_bytes(1200000, 3));

    // The text file dropped on the window.
    QString dropped_box;
    auto first = test::when_modal<QMessageBox>([&](QMessageBox* box) {
        dropped_box = box->text();
        EXPECT_EQ(box->windowTitle().toStdString(), "Mivoda Error");
        box->accept();
    });
    // The events only point to this data, so it has to outlive both of them.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(notes))});
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers at once, so the box comes up and is closed inside the drop call below.
    // Its handler therefore has to be waiting already.
    QApplication::sendEvent(&*w, &enter);
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&*w, &drop);
    ASSERT_TRUE(*first);
    EXPECT_TRUE(dropped_box.contains(QString::fromStdString(notes))) << dropped_box.toStdString();
    EXPECT_TRUE(dropped_box.contains(QString::fromUtf8(image_problem_text(ImageProblem::WrongSize, Language::English))))
        << dropped_box.toStdString();

    // The noise chosen in the drive's file dialog.
    QString chosen_box;
    // Holds the flag of a handler that is set up only once the file dialog is open. The box
    // follows the choice, so that handler must be in place before the file is chosen.
    auto boxed = std::make_shared<std::shared_ptr<bool>>();
    auto chooser = test::when_modal<QFileDialog>([&, boxed](QFileDialog* d) {
        *boxed = test::when_modal<QMessageBox>([&](QMessageBox* box) {
            chosen_box = box->text();
            box->accept();
        });
        test::choose_in_file_dialog(d, noise);
    });
    w->menu().action(MenuCommand::ChooseFdd1)->trigger();
    ASSERT_TRUE(*chooser);
    // The first half checks that the inner handler was set up at all, the second that it saw a
    // box.
    ASSERT_TRUE(*boxed && **boxed);
    EXPECT_TRUE(chosen_box.contains(QString::fromStdString(noise))) << chosen_box.toStdString();

    // One frame more than an insertion takes, so a refused image that had been queued anyway would
    // be in the drive by now. The empty pending path shows that none is still waiting.
    w.run_frames(FloppyDrives::kInsertionFrames + 1);
    const Machine& m = w->machine();
    for (int d = 0; d < 2; ++d) {
        SCOPED_TRACE(d);
        EXPECT_FALSE(m.floppy_drives.drive(d).has_disk());
        EXPECT_EQ(m.floppy_drives.drive(d).pending_path[0], '\0');
        EXPECT_TRUE(recent_images(m.settings, d).empty());
        QMenu* recent = w->menu().recent_menu(d);
        // Emitted by hand so that whatever the window does when this menu opens has happened
        // before its entries are read, without a popup on screen.
        emit recent->aboutToShow();
        for (QAction* a : recent->actions())
            EXPECT_FALSE(a->text().contains("notes") || a->text().contains("noise")) << a->text().toStdString();
        emit recent->aboutToHide();
    }
}

// The command line (and a hand-over from a second copy) names the same file twice,
// here once through a hard link: drive 1 stays empty after the message.
TEST(DiskImages, TheSameFileForBothDrivesLeavesDriveOneEmpty) {
    StartedWindow w;
    ASSERT_TRUE(w.window);
    const std::string image = blank(w.dir, "one.xdf");
    const std::string other_name = (w.dir / "two.xdf").string();
    // Two different paths to one file, so comparing the names alone would not find the clash.
    std::filesystem::create_hard_link(image, other_name);
    QString box_text;
    auto seen = test::when_modal<QMessageBox>([&](QMessageBox* box) {
        box_text = box->text();
        box->accept();
    });
    const std::string images[2] = {image, other_name};
    w->insert_startup_images(images);
    ASSERT_TRUE(*seen);
    // The message names the second path, the one that was turned away; drive 0 keeps the disk
    // under the first.
    EXPECT_TRUE(box_text.contains(QString::fromStdString(other_name))) << box_text.toStdString();
    w.run_frames(FloppyDrives::kInsertionFrames);
    const Machine& m = w->machine();
    EXPECT_EQ(std::string(m.floppy_drives.drive(0).image_path.data()), image);
    EXPECT_FALSE(m.floppy_drives.drive(1).has_disk());
    EXPECT_TRUE(recent_images(m.settings, 1).empty());
}

}  // namespace
}  // namespace mivoda
