#include "frontend/qt/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QProgressDialog>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <sys/eventfd.h>
#include <unistd.h>

#include "machine/machine.h"
#include "machine/machine_control.h"
#include "devices/keyboard.h"
#include "frontend/common/disk_choice.h"
#include "frontend/common/state_commands.h"
#include "frontend/common/window_layout.h"
#include "frontend/qt/about_dialog.h"
#include "frontend/qt/debug/debug_ui.h"
#include "frontend/qt/display_widget.h"
#include "frontend/qt/floppy_status.h"
#include "frontend/qt/gdb_link.h"
#include "frontend/qt/item_dialog.h"
#include "frontend/qt/key_translation.h"
#include "frontend/qt/main_menu.h"
#include "frontend/qt/rom_setup.h"
#include "frontend/qt/settings_dialog.h"
#include "frontend/common/screenshot.h"

namespace mivoda {

namespace {

QString qstr(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// A text marked for translation outside a class, in the user's language, with its %s filled in.
QString fill(const char* format, const QString& value) { return tr_text(format).replace("%s", value); }

// A chooser's filters as Qt reads them: "description (pattern pattern ...)". Qt takes
// the patterns from the last parentheses and splits them at spaces only, so a
// description that already shows its patterns in another form ("*.xdf/*.hdm")
// keeps its text and has them replaced by the real list. "*.*" means every file
// (a name without a dot too), which is "*" here.
QStringList qt_name_filters(const std::vector<FileFilter>& filters) {
    QStringList out;
    for (const FileFilter& f : filters) {
        QStringList patterns;
        for (const std::string& p : f.patterns) {
            const QString pattern = p == "*.*" ? QString("*") : QString::fromStdString(p).trimmed();
            if (!pattern.isEmpty() && !pattern.contains(' ') && !patterns.contains(pattern)) patterns << pattern;
        }
        if (patterns.isEmpty()) patterns << "*";
        QString description = QString::fromStdString(f.description).trimmed();
        if (description.endsWith(')')) {
            const qsizetype open = description.lastIndexOf('(');
            if (open >= 0) description = description.left(open).trimmed();
        }
        if (description.isEmpty()) description = patterns.join(' ');
        out << QString("%1 (%2)").arg(description, patterns.join(' '));
    }
    if (out.isEmpty()) out << tr_text(QT_TR_NOOP("All files")) + " (*)";
    return out;
}

// How often the window looks for the machine's news when the host gives it no
// eventfd to be rung through.
constexpr int kNewsPollMs = 10;
// How long a passing message stays.
constexpr int kMessageMs = 4000;

}  // namespace

// A modal dialog on screen: a close asked for meanwhile waits until the dialog
// has gone. The machine goes on behind it, and so does its sound, unless the
// machine stands still for the dialog (the window holds it, or the machine waits
// for the dialog's answer): then the sound stops too.
class MainWindow::Modal {
public:
    explicit Modal(MainWindow& w) : w_(w), sound_(w.thread_->owned_here() || !w.thread_->can_wait()) {
        ++w_.modal_depth_;
        if (sound_) w_.hold_sound();
    }
    ~Modal() {
        if (sound_) w_.release_sound();
        if (--w_.modal_depth_ == 0 && w_.close_pending_) QTimer::singleShot(0, &w_, [w = &w_] { w->close(); });
    }
    Modal(const Modal&) = delete;
    Modal& operator=(const Modal&) = delete;

private:
    MainWindow& w_;
    const bool sound_;
};

MainWindow::MachineHold::MachineHold(MainWindow& window) : window_(window), held_(window.thread_->hold()) {}

MainWindow::MachineHold::~MachineHold() {
    if (!held_) return;
    MachineThread& thread = *window_.thread_;
    thread.release();
    // What the window changed is shown at once, not when the news comes.
    if (!thread.held()) {
        if (thread.take_status(window_.status_)) window_.status_changed();
        window_.take_picture();
    }
}

MainWindow::MainWindow(const QString& program_dir) : xkb_scan_codes_(platform_has_xkb_scan_codes()) {
    setWindowTitle(kProductName);
    setAcceptDrops(true);
    display_ = new DisplayWidget(this);
    display_->set_input(this);
    setCentralWidget(display_);
    connect(display_, &DisplayWidget::surface_recreated, this, [this] { redraw_everything(); });
    clock_.start();
    machine_ = std::make_unique<Machine>(host_, std::filesystem::path(program_dir.toStdString()));
    control_ = std::make_unique<MachineControl>(*machine_);
    // The machine's thread rings through an eventfd: a write allocates nothing and
    // never waits. The news is taken from a posted call, so that a box shown while
    // taking it does not keep the notifier from ringing again.
    wake_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake_fd_ >= 0) {
        wake_notifier_ = new QSocketNotifier(wake_fd_, QSocketNotifier::Read, this);
        connect(wake_notifier_, &QSocketNotifier::activated, this, [this] {
            uint64_t rings = 0;
            while (::read(wake_fd_, &rings, sizeof rings) > 0) {}
            QMetaObject::invokeMethod(
                this, [this] { take_machine_news(); }, Qt::QueuedConnection);
        });
    } else {
        auto* poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, [this] { take_machine_news(); });
        poll->start(kNewsPollMs);
    }
    thread_ = std::make_unique<MachineThread>(*control_, &MainWindow::wake, this);
    menu_ = new MainMenu(*this, *menuBar());
    debug_ui_ = new DebugUi(*this, *thread_, *machine_, menu_->debug_menu());
    connect(menu_, &MainMenu::menu_loop, this, &MainWindow::on_menu_loop);
    // The menu bar takes the keyboard when its menu closes by Escape, and with some
    // styles when Alt is pressed alone; the keyboard is the machine's (Alt too), so
    // it comes back to the screen once no menu is open.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now == menuBar()) QTimer::singleShot(0, this, [this] { return_keyboard(); });
    });
    display_->set_picture_size(PictureSize{MachineControl::kMaxContentWidth, MachineControl::kMaxContentHeight}, 1);
    display_->resize(MachineControl::kMaxContentWidth, MachineControl::kMaxContentHeight);
}

MainWindow::~MainWindow() {
    // A window that goes without being closed stops the machine's thread first:
    // the machine and the host services it calls go with the window.
    gdb_.reset();
    // The debugger's windows go while this one is whole: closing one moves the focus,
    // which this window follows.
    delete debug_ui_;
    debug_ui_ = nullptr;
    thread_->stop();
    machine_hold_.reset();
    if (wake_fd_ >= 0) ::close(wake_fd_);
}

void MainWindow::wake(void* window) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(static_cast<MainWindow*>(window)->wake_fd_, &one, sizeof one);
}

bool MainWindow::start_machine() {
    MachineControl& m = *control_;
    m.load_configuration();
    const Settings& s = m.settings();
    // The MIDI output opens on the port last chosen (when it is there).
    midi_choose_port(s.MIDI_Port);
    take_key_settings();
    menu_->sync();
    show_status_display();
    if (s.WinPosX != INT32_MIN && s.WinPosY != INT32_MIN) {
        placing_ = true;
        move(s.WinPosX, s.WinPosY);
        placing_ = false;
    }
    show();
    // Start-up may show boxes and a progress dialog; a close asked for meanwhile
    // (a signal) waits until the machine runs.
    starting_ = true;
    // Without an IPL ROM image the user may choose one first.
    const bool started =
        ensure_rom_images(this, QString::fromStdString(m.program_dir().string()), language_) && m.start();
    starting_ = false;
    if (!started) return false;
    running_ = true;
    // Before the first frame, so that the machine waits for GDB before its first
    // instruction.
    if (startup_gdb_) start_gdb_server(*startup_gdb_, true);
    thread_->start();
    thread_->take_status(status_);
    display_->setFocus();
    if (close_pending_) QTimer::singleShot(0, this, [this] { close(); });
    relayout_window();
    refresh_status();
    return true;
}

void MainWindow::insert_startup_images(const std::string (&images)[2]) {
    if (!thread_->can_wait()) {
        // Handed over while the window answers one of the machine's questions: the
        // images go in once it has.
        QTimer::singleShot(100, this, [this, a = images[0], b = images[1]] {
            const std::string again[2] = {a, b};
            insert_startup_images(again);
        });
        return;
    }
    for (int d = 0; d < 2; ++d)
        if (!images[d].empty()) insert_image(d, images[d]);
}

void MainWindow::bring_to_front() {
    if (!fullscreen_) showNormal();
    raise();
    activateWindow();
}

// ---- The machine's thread ----

void MainWindow::send(MachineThread::Command command) { thread_->post(std::move(command)); }

Machine& MainWindow::machine() {
    thread_->settle();
    return *machine_;
}

const MachineStatus& MainWindow::status() {
    if (thread_->owned_here()) MachineStatus::capture(*control_, status_);
    return status_;
}

void MainWindow::run_frames(int frames) {
    if (!running_) return;
    thread_->run_frames(frames);
    take_machine_news();
}

void MainWindow::take_machine_news() {
    if (!running_) return;
    thread_->begin_news();
    // The machine may be waiting for an answer: that first.
    thread_->serve_host_calls();
    take_picture();
    if (thread_->take_status(status_)) status_changed();
    show_reports();
}

void MainWindow::take_picture() {
    if (const PictureExchange::Picture* p = thread_->pictures().take())
        display_->show_picture(p->pixels.data(), p->width, 0, 0, p->width, p->height);
}

QString MainWindow::title_text() {
    const MachineStatus& st = status_;
    QStringList parts;
    QStringList disks;
    for (const MachineStatus::Drive& d : st.drives) {
        const QString name = QString::fromUtf8(d.name.data());
        if (!name.isEmpty()) disks << name;
    }
    if (!disks.isEmpty()) parts << disks.join(QStringLiteral(" + "));
    if (paused_)
        parts << tr("Paused");
    else if (debug_ui_ && debug_ui_->session().stopped())
        parts << tr("Stopped in the debugger");  // no frames run: there is no speed to show
    else if (st.speed_ticks > 0)
        parts << tr("%1% speed, %2 fps").arg((st.speed_permille + 5) / 10).arg(st.fps_tenths / 10.0, 0, 'f', 1);
    // The sound ring's troubles, once there are any: a gap heard (underrun) or
    // sound dropped because the machine ran ahead of the card (overrun).
    if (const AudioRing* ring = audio_.ring(); ring && (ring->underruns() > 0 || ring->overruns() > 0))
        parts << tr("sound: %1 underruns, %2 overruns").arg(ring->underruns()).arg(ring->overruns());
    // The toolkit adds the program's name after it.
    return parts.isEmpty() ? QString(kProductName) : parts.join(QStringLiteral(" \u2014 "));
}

void MainWindow::update_title() {
    const QString title = title_text();
    if (title != windowTitle()) setWindowTitle(title);
}

void MainWindow::show_message(const QString& text) {
    if (status_bar_ && !fullscreen_)
        status_bar_->showMessage(text, kMessageMs);
    else
        display_->show_message(text, kMessageMs);
}

void MainWindow::set_paused(bool on) {
    if (!running_ || on == paused_) return;
    paused_ = on;
    if (on) {
        hold_sound();
        thread_->pause();
    } else {
        thread_->resume();
        release_sound();
    }
    menu_->sync();
    update_title();
}

void MainWindow::set_turbo(bool on) {
    if (!running_ || on == turbo_) return;
    turbo_ = on;
    if (on) {
        // What the machine runs with now: a change sent a moment ago counts.
        no_wait_before_turbo_ = thread_->call([](MachineControl& m) { return m.no_wait(); }).value_or(false);
    }
    const bool no_wait = on || no_wait_before_turbo_;
    send([no_wait](MachineControl& m) { m.set_no_wait(no_wait); });
}

void MainWindow::status_changed() {
    if (!running_) return;  // start-up lays everything out once the machine runs
    if (picture_base() != display_->picture_base() || valid_scale(status_.WinScale) != display_->scale())
        relayout_window();
    refresh_status();
    update_title();
}

void MainWindow::show_reports() {
    // A box shown here lets the event loop run: news taken meanwhile leaves its
    // reports to this loop.
    if (showing_reports_) return;
    showing_reports_ = true;
    for (std::vector<std::string> texts = thread_->take_reports(); !texts.empty(); texts = thread_->take_reports())
        for (const std::string& text : texts) message_box(text);
    showing_reports_ = false;
}

// ---- Holding the machine ----

void MainWindow::hold_machine() {
    hold_sound();
    if (frame_holds_++ == 0) machine_hold_.emplace(*this);
}

void MainWindow::release_machine() {
    if (frame_holds_ > 0 && --frame_holds_ == 0) machine_hold_.reset();
    release_sound();
}

// The machine's own pause count: the machine reset and the disk chooser pause it
// too, and playback resumes only when the last of them is done.
void MainWindow::hold_sound() {
    if (sound_holds_++ == 0) send([](MachineControl& m) { m.pause_sound(); });
}

void MainWindow::release_sound() {
    if (sound_holds_ > 0 && --sound_holds_ == 0) send([](MachineControl& m) { m.resume_sound(); });
}

void MainWindow::on_menu_loop(bool open) {
    if (open) {
        hold_machine();
        // The host's pointer is needed in the menus.
        if (pointer_captured_) {
            capture_pointer(false);
            send([](MachineControl& m) { m.set_mouse_capture(false); });
        }
    } else {
        release_machine();
        // The pointer stays free (a click into the screen takes it back): the user
        // who left the machine for the menus may be on the way elsewhere.
        QTimer::singleShot(0, this, [this] { return_keyboard(); });
        // Full screen shows its menu bar only while the user is in it.
        if (fullscreen_) menuBar()->hide();
        present_again();
    }
    emit menu_loop(open);
}

// ---- Commands ----

void MainWindow::reset_machine() {
    send([](MachineControl& m) { m.reset(); });
    refresh_status();
}

void MainWindow::save_state(int slot) {
    if (!running_) return;
    // A file of the user's choice is asked for on the machine's thread too: the
    // dialog comes to this thread while the machine waits for it.
    const std::optional<bool> saved =
        thread_->call([slot](MachineControl& m) { return slot == 0 ? save_state_as(m) : save_state_slot(m, slot); });
    if (saved && *saved) show_message(slot == 0 ? tr("State saved") : tr("State saved to slot %1").arg(slot));
}

void MainWindow::load_state(int slot) {
    if (!running_) return;
    const std::optional<bool> loaded =
        thread_->call([slot](MachineControl& m) { return slot == 0 ? load_state_from(m) : load_state_slot(m, slot); });
    if (!loaded || !*loaded) return;
    show_message(slot == 0 ? tr("State loaded") : tr("State loaded from slot %1").arg(slot));
    thread_->take_status(status_);
    // The loaded machine's screen may have another size, its drives other disks.
    relayout_window();
    refresh_status();
    for (int d = 0; d < 2; ++d) menu_->rebuild_recent(d);
}

void MainWindow::choose_disk(int drive) {
    {
        // The machine stands still while the user chooses, as the sound does.
        MachineHold hold(*this);
        if (!hold) return;
        mivoda::choose_disk(*control_, drive);
    }
    refresh_status();
}

bool MainWindow::insert_image(int drive, const std::string& path) {
    bool ok = false;
    {
        MachineHold hold(*this);
        if (!hold) return false;
        ok = insert_image_file(*control_, drive, path);
        menu_->rebuild_recent(drive);
    }
    refresh_status();
    return ok;
}

void MainWindow::set_fullscreen(bool on) {
    if (on == fullscreen_ || !running_) return;
    MachineHold hold(*this);
    if (!hold) return;
    MachineControl& m = *control_;
    if (on) {
        // Where the window was, to the pixel: the client geometry, which does not
        // depend on the frame the window manager adds.
        normal_geometry_ = geometry();
        was_maximized_ = isMaximized();
    }
    fullscreen_ = on;
    if (!m.reopen_display()) {
        message_box(tr_text(kMsgModeSwitchFailed).toStdString());
        QTimer::singleShot(0, this, [this] { close(); });
        return;
    }
    if (on) {
        menuBar()->hide();
        show_status_display();
        display_->setMinimumSize(0, 0);
        display_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        display_->set_canvas_mode(true);
        // The screen's size first: without a window manager to honour the full-screen
        // request the window still covers the screen.
        if (const QScreen* sc = screen()) setGeometry(sc->geometry());
        showFullScreen();
    } else {
        display_->set_canvas_mode(false);
        menuBar()->show();
        show_status_display();
        // The moves on the way back are reported at places the window passes
        // through, and before the frame is back its position is the client's:
        // the settings keep the place it had.
        placing_ = restoring_ = true;
        if (was_maximized_) {
            showMaximized();
        } else {
            showNormal();
            setGeometry(normal_geometry_);
        }
        placing_ = restoring_ = false;
    }
    redraw_everything();
    m.relayout_display();
    relayout_window();
    refresh_status();
    menu_->sync();
    update_mouse_capture();
}

void MainWindow::set_mouse_mode(bool on) {
    if (fullscreen_) return;  // full screen always gives the mouse to the guest
    if (on != mouse_mode_) {
        mouse_mode_ = on;
        update_mouse_capture();
        emit mouse_mode_changed(on);
    }
    menu_->sync();
}

void MainWindow::open_settings() {
    {
        // The sheet edits the live settings: the machine stands still meanwhile.
        Modal modal(*this);
        hold_machine();
        if (machine_held()) {
            SettingsDialog dialog(*control_, *this, this);
            connect(dialog.misc_page(), &MiscPage::status_display_changed, this, [this] {
                relayout_window();
                refresh_status();
            });
            dialog.exec();
            apply_settings();
        }
        release_machine();
    }
    refresh_status();
}

void MainWindow::apply_settings() {
    // The generators take their volumes, the MIDI module and tone map follow their
    // settings, and the status display its own.
    midi_choose_port(control_->settings().MIDI_Port);
    take_key_settings();
    control_->apply_settings();
    show_status_display();
    relayout_window();
    refresh_status();
    menu_->sync();
}

void MainWindow::open_about() {
    Modal modal(*this);
    AboutDialog dialog(this);
    dialog.exec();
}

bool MainWindow::start_gdb_server(const GdbEndpoint& endpoint, bool wait_first) {
    gdb_.reset();
    auto link = std::make_unique<GdbLink>(*thread_);
    std::string error;
    if (!link->start(endpoint, wait_first, error)) {
        message_box(tr("The GDB server could not listen on %1.").arg(QString::fromStdString(error)).toStdString());
        return false;
    }
    connect(link.get(), &GdbLink::connection_changed, this,
            [this](bool on) { show_message(on ? tr("GDB has connected.") : tr("GDB has left.")); });
    show_message(tr("The GDB server listens on %1.").arg(link->address()));
    gdb_ = std::move(link);
    menu_->sync();
    return true;
}

void MainWindow::stop_gdb_server() {
    gdb_.reset();
    menu_->sync();
}

void MainWindow::open_gdb_server() {
    Modal modal(*this);
    if (gdb_) {
        const QString text = tr("The GDB server listens on %1.\nStop it?").arg(gdb_->address());
        if (QMessageBox::question(this, kProductName, text) == QMessageBox::Yes) stop_gdb_server();
        return;
    }
    bool ok = false;
    const QString text = QInputDialog::getText(this, tr("GDB Server"),
                                               tr("Let GDB connect at [host:]port (localhost when no host is given).\n"
                                                  "Whoever reaches the port controls the machine completely."),
                                               QLineEdit::Normal, QStringLiteral("localhost:1234"), &ok);
    if (!ok) return;
    const std::optional<GdbEndpoint> endpoint = parse_gdb_endpoint(text.trimmed().toStdString());
    if (!endpoint) {
        message_box(tr("\"%1\" is not a port or a host:port.").arg(text).toStdString());
        return;
    }
    start_gdb_server(*endpoint, false);
}

void MainWindow::open_host_menu() {
    if (fullscreen_) menuBar()->show();
    const QList<QAction*> menus = menuBar()->actions();
    if (!menus.isEmpty()) menuBar()->setActiveAction(menus.first());
}

bool MainWindow::choose_screenshot_folder() {
    Modal modal(*this);
    const std::optional<std::string> now = thread_->call([](MachineControl& m) { return m.settings().ScreenshotDir; });
    if (!now) return false;
    const QString start = now->empty() ? QDir::homePath() : qstr(*now);
    QFileDialog dialog(this, tr_text(kScreenshotFolderTitle), start);
    dialog.setObjectName("mivoda_folder_dialog");
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    const std::string chosen = dialog.selectedFiles().first().toStdString();
    if (chosen.size() > kSettingStringMax) return false;  // the settings file could not keep it
    return bool(thread_->call([&chosen](MachineControl& m) { m.settings().ScreenshotDir = chosen; }));
}

bool MainWindow::save_screenshot() {
    // Before the first present the window shows the back buffer as it stands.
    if (display_->picture().isNull()) {
        MachineHold hold(*this);
        if (hold) control_->present_again();
    }
    const QImage& picture = display_->picture();
    if (picture.isNull()) return false;
    auto folder_now = [this] { return thread_->call([](MachineControl& m) { return m.settings().ScreenshotDir; }); };
    std::optional<std::string> folder = folder_now();
    std::error_code ec;
    if (!folder || folder->empty() || !std::filesystem::is_directory(*folder, ec)) {
        if (!choose_screenshot_folder()) return false;
        folder = folder_now();
        if (!folder) return false;
    }
    const QDir dir(qstr(*folder));
    const QString stamp = QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss");
    QString name = QString("mivoda-%1.png").arg(stamp);
    for (int n = 2; dir.exists(name); ++n) name = QString("mivoda-%1-%2.png").arg(stamp).arg(n);
    const QString path = dir.filePath(name);
    const auto* pixels = reinterpret_cast<const uint16_t*>(picture.constBits());
    if (!write_png(path.toStdString(), pixels, int(picture.bytesPerLine() / 2), picture.width(), picture.height(),
                   pixel_format())) {
        message_box(fill(kMsgScreenshotFailed, path).toStdString());
        return false;
    }
    last_screenshot_ = path.toStdString();
    show_message(tr("Screenshot saved: %1").arg(path));
    return true;
}

void MainWindow::request_close() {
    close_pending_ = true;
    close_modal_widgets();
    QTimer::singleShot(0, this, [this] { close(); });
}

void MainWindow::close_modal_widgets() {
    if (QWidget* w = QApplication::activeModalWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(w))
            dialog->reject();
        else
            w->close();
    }
    // Nested dialogs close one by one as each returns.
    if (modal_depth_ > 0) QTimer::singleShot(10, this, [this] { close_modal_widgets(); });
}

// ---- Layout ----

void MainWindow::show_status_display() {
    const bool want = running_ && !fullscreen_ && status().FDDStatWin;
    if (want && !status_bar_) {
        status_bar_ = new FloppyStatusBar(this);
        setStatusBar(status_bar_);
        status_bar_->show();
        status_bar_->set_indicators(read_floppy_indicators(status()));
    } else if (!want && status_bar_) {
        setStatusBar(nullptr);  // deletes it
        status_bar_ = nullptr;
    }
}

PictureSize MainWindow::picture_base() {
    const MachineStatus& st = status();
    if (st.content.width <= 0 || st.content.height <= 0)
        return PictureSize{MachineControl::kMaxContentWidth, MachineControl::kMaxContentHeight};
    return base_picture(st.content.width, st.content.height, st.picture.w, st.picture.h, st.pixel_aspect,
                        st.WinAspect != 0);
}

void MainWindow::relayout_window() {
    const PictureSize base = picture_base();
    const int scale = valid_scale(status().WinScale);
    display_->set_picture_size(base, scale);
    show_status_display();
    if (fullscreen_) {
        display_->set_band(status().FDDStatFullScr, read_floppy_indicators(status()));
        display_->update();
        return;
    }
    // The user may make the window larger (or maximise it) and smaller, down to a
    // quarter of the picture: the picture then shrinks with its shape kept.
    display_->setMinimumSize(std::max(1, base.w / 4), std::max(1, base.h / 4));
    display_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // A fitted picture follows the window; a scaled one sizes it, unless the user
    // has maximised it, and only when what it was sized for changed, so that a
    // size the user chose stays until then.
    const WindowSizing sizing{base, scale, status_bar_ != nullptr};
    const bool resize_now = sized_for_ != sizing;
    sized_for_ = sizing;
    if (scale != kScaleFit && !isMaximized() && resize_now) {
        const QSize content(base.w * scale, base.h * scale);
        // Twice: the second pass corrects the height once the menu bar has
        // re-wrapped at the new width.
        for (int pass = 0; pass < 2; ++pass) {
            layout()->invalidate();
            layout()->activate();
            const int menu_h = menuBar()->isVisible() || !isVisible() ? menuBar()->heightForWidth(content.width()) : 0;
            const int bar_h = status_bar_ ? status_bar_->sizeHint().height() : 0;
            resize(content.width(), std::max(menu_h, 0) + content.height() + bar_h);
        }
    } else {
        layout()->invalidate();
        layout()->activate();
    }
    place_window();
}

void MainWindow::size_to_picture() {
    sized_for_.reset();
    relayout_window();
}

void MainWindow::place_window() {
    if (fullscreen_ || !isVisible()) return;
    const QScreen* s = screen();
    if (!s) return;
    const QRect area = s->availableGeometry();
    const QSize outer = frameGeometry().size();
    const int x = keep_on_screen(pos().x(), outer.width(), area.x(), area.width());
    const int y = keep_on_screen(pos().y(), outer.height(), area.y(), area.height());
    if (QPoint(x, y) != pos()) {
        placing_ = true;
        move(x, y);
        placing_ = false;
    }
}

void MainWindow::refresh_status() {
    const MachineStatus& st = status();
    status_seen_ = st.drive_generation;
    const FloppyIndicators drives = read_floppy_indicators(st);
    if (status_bar_) status_bar_->set_indicators(drives);
    display_->set_band(fullscreen_ && st.FDDStatFullScr, drives);
    menu_->sync();
}

void MainWindow::present_again() {
    if (!running_) return;
    send([](MachineControl& m) { m.present_again(); });
}

void MainWindow::redraw_everything() {
    if (!running_) return;
    send([](MachineControl& m) { m.redraw(); });
}

// ---- Window events ----

void MainWindow::closeEvent(QCloseEvent* event) {
    // A dialog (or the start-up, which may show some) is still on the stack, or the
    // machine waits for an answer further up it: that ends first, then the close.
    if (modal_depth_ > 0 || starting_ || !thread_->can_wait()) {
        close_pending_ = true;
        event->ignore();
        close_modal_widgets();
        if (modal_depth_ == 0 && !starting_) QTimer::singleShot(50, this, [this] { close(); });
        return;
    }
    if (running_) {
        running_ = false;
        gdb_.reset();
        // The machine's thread carries out what was sent and ends; the machine is
        // this thread's again for the shutdown.
        thread_->stop();
        if (pointer_captured_) capture_pointer(false);
        control_->set_mouse_capture(false);
        control_->shutdown();
    }
    event->accept();
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    record_position();
}

void MainWindow::record_position() {
    if (fullscreen_ || isFullScreen() || restoring_) return;
    const QPoint at = pos();
    send([at](MachineControl& m) {
        m.settings().WinPosX = at.x();
        m.settings().WinPosY = at.y();
    });
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || !running_) return;
    const bool active = isActiveWindow();
    send([active](MachineControl& m) { m.activate_joysticks(active); });
    if (!active) release_held_keys();
    update_mouse_capture();
    if (active && !fullscreen_ && !isMinimized()) place_window();
    present_again();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* data = event->mimeData();
    if (data && data->hasUrls() && !data->urls().isEmpty() && data->urls().first().isLocalFile())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    const QMimeData* data = event->mimeData();
    if (!data || !data->hasUrls() || data->urls().isEmpty() || !data->urls().first().isLocalFile()) return;
    // Shift held: drive 1; otherwise drive 0.
    const int drive = (event->modifiers() & Qt::ShiftModifier) ? 1 : 0;
    event->acceptProposedAction();
    insert_image(drive, data->urls().first().toLocalFile().toStdString());
}

// ---- Host services ----

// What the machine asks on its own thread is asked on the window's while the
// machine waits for the answer; the sound waits with it.
void MainWindow::message_box(std::string_view text) {
    if (thread_ && thread_->on_machine_thread()) {
        control_->pause_sound();
        thread_->run_on_ui([&] { message_box(text); });
        control_->resume_sound();
        return;
    }
    Modal modal(*this);
    QMessageBox box(QMessageBox::Critical, tr("%1 Error").arg(kProductName), qstr(text), QMessageBox::Ok,
                    isVisible() ? this : nullptr);
    box.setObjectName("mivoda_error_box");
    box.exec();
}

bool MainWindow::ask_yes_no(std::string_view text) {
    if (thread_ && thread_->on_machine_thread()) {
        bool answer = false;
        control_->pause_sound();
        thread_->run_on_ui([&] { answer = ask_yes_no(text); });
        control_->resume_sound();
        return answer;
    }
    Modal modal(*this);
    QMessageBox box(QMessageBox::Warning, tr("Warning from %1").arg(kProductName), qstr(text),
                    QMessageBox::Yes | QMessageBox::No, isVisible() ? this : nullptr);
    box.setObjectName("mivoda_question_box");
    return box.exec() == QMessageBox::Yes;
}

void MainWindow::set_title(std::string_view) {}

uint32_t MainWindow::ticks_ms() { return uint32_t(clock_.elapsed()); }

LocalTime MainWindow::local_time() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

void MainWindow::progress_begin(int maximum, std::string_view title) {
    if (thread_ && thread_->on_machine_thread()) return thread_->run_on_ui([&] { progress_begin(maximum, title); });
    delete progress_;
    progress_title_ = qstr(title);
    progress_ = new QProgressDialog(this);
    progress_->setObjectName("mivoda_progress");
    progress_->setWindowTitle(kProductName);
    progress_->setCancelButton(nullptr);  // the work cannot be cancelled
    progress_->setRange(0, maximum);
    progress_->setMinimumDuration(0);
    progress_->setWindowModality(Qt::ApplicationModal);
    progress_->show();
    QApplication::processEvents();
}

void MainWindow::progress_update(int value, std::string_view text) {
    if (thread_ && thread_->on_machine_thread()) return thread_->run_on_ui([&] { progress_update(value, text); });
    if (!progress_) return;
    // What the work is above how far it has come.
    progress_->setLabelText(progress_title_.isEmpty() ? qstr(text) : progress_title_ + "\n\n" + qstr(text));
    progress_->setValue(value);
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void MainWindow::progress_end() {
    if (thread_ && thread_->on_machine_thread()) return thread_->run_on_ui([&] { progress_end(); });
    delete progress_;
    progress_ = nullptr;
}

std::optional<std::string> MainWindow::choose_file(std::string_view title, std::string_view start_dir,
                                                   const std::vector<FileFilter>& filters, bool save) {
    if (thread_ && thread_->on_machine_thread()) {
        std::optional<std::string> chosen;
        control_->pause_sound();
        thread_->run_on_ui([&] { chosen = choose_file(title, start_dir, filters, save); });
        control_->resume_sound();
        return chosen;
    }
    Modal modal(*this);
    QFileDialog dialog(this, qstr(title), qstr(start_dir));
    dialog.setNameFilters(qt_name_filters(filters));
    dialog.setObjectName("mivoda_file_dialog");
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // `save`: a name that does not exist yet may be typed; the caller creates it.
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    const QString path = dialog.selectedFiles().first();
    if (save && !QFileInfo::exists(path)) {
        // A new file is made only when the user says so.
        QMessageBox ask(QMessageBox::Question, kProductName, fill(kAskCreateFile, path),
                        QMessageBox::Yes | QMessageBox::No, this);
        ask.setObjectName("mivoda_create_box");
        if (ask.exec() != QMessageBox::Yes) return std::nullopt;
    }
    return path.toStdString();
}

std::optional<int> MainWindow::choose_item(std::string_view title, std::string_view question,
                                           const std::vector<std::string>& items, int preselected) {
    if (thread_ && thread_->on_machine_thread()) {
        std::optional<int> chosen;
        control_->pause_sound();
        thread_->run_on_ui([&] { chosen = choose_item(title, question, items, preselected); });
        control_->resume_sound();
        return chosen;
    }
    Modal modal(*this);
    return ItemDialog::ask(title, question, items, preselected, this);
}

void MainWindow::present(const uint16_t* back_buffer, int stride, Rect source) {
    thread_->pictures().publish(back_buffer, stride, source);
}

// ---- Keyboard ----

void MainWindow::display_key(const QKeyEvent& event, bool down) {
    if (!running_) return;
    // X11 sends a release before every repeated press; the guest sees only the presses,
    // as the machine's own keyboard repeats.
    if (!down && event.isAutoRepeat()) return;
    const uint32_t id = physical_key_id(event);
    strokes_.clear();
    if (!down) {
        if (const std::optional<HostShortcut> s = keys_.release(id, strokes_)) run_shortcut(*s, false);
        send_strokes();
        return;
    }
    // A host shortcut's key: the guest sees neither its press nor its release.
    if (const std::optional<HostShortcut> s = keys_.held_shortcut(id)) {
        if (!event.isAutoRepeat()) run_shortcut(*s, true);
        return;
    }
    if (!keys_.held(id)) {
        const std::optional<HostShortcut> s = shortcuts_.match(event);
        // In full screen the mouse is always the guest's, and so is Mouse Mode's key.
        if (s && !(*s == HostShortcut::MouseMode && fullscreen_)) {
            keys_.press_shortcut(id, *s);
            run_shortcut(*s, true);
            return;
        }
    }
    const HostKey key = translate_key_event(event, xkb_scan_codes_);
    if (character_keys_) {
        const TypedKey typed = typed_key(event);
        if (typed.kind == TypedKey::Nothing) return;
        if (typed.kind == TypedKey::Character && keys_.press_character(id, typed.c, strokes_)) {
            send_strokes();
            return;
        }
        if (typed.kind == TypedKey::Character) return;  // a character the machine cannot type
        // The host's Caps Lock has decided the letters already.
        if (key == HostKey{Vk::CAPITAL, false}) return;
    }
    if (!key) return;
    keys_.press_key(id, key, strokes_);
    send_strokes();
}

void MainWindow::send_strokes() {
    for (const KeyStroke& k : strokes_) {
        const uint8_t vk = k.vk;
        const bool extended = k.extended;
        if (k.down)
            send([vk, extended](MachineControl& m) { m.key_down(vk, extended); });
        else
            send([vk, extended](MachineControl& m) { m.key_up(vk, extended); });
    }
    strokes_.clear();
}

void MainWindow::release_held_keys() {
    if (!running_) return;
    strokes_.clear();
    std::vector<HostShortcut> shortcuts;
    keys_.release_all(strokes_, &shortcuts);
    send_strokes();
    for (HostShortcut s : shortcuts) run_shortcut(s, false);
}

void MainWindow::take_key_settings() {
    const Settings& s = control_->settings();
    character_keys_ = character_mode(s.KeyMode);
    shortcuts_.load(s.Shortcut);
    menu_->show_shortcuts(shortcuts_);
}

void MainWindow::run_shortcut(HostShortcut s, bool down) {
    switch (s) {
    case HostShortcut::OpenMenu:
        if (down) leave_machine();
        return;
    case HostShortcut::MouseMode:
        // On the key's release, as the window always did it.
        if (!down) set_mouse_mode(!mouse_mode_);
        return;
    case HostShortcut::Turbo: set_turbo(down); return;
    default:
        if (!down) return;
        if (const std::optional<MenuCommand> c = MainMenu::command_for(s)) menu_->run(*c);
        return;
    }
}

void MainWindow::return_keyboard() {
    if (QApplication::activePopupWidget()) return;  // still in the menus
    QWidget* focus = QApplication::focusWidget();
    if (focus == menuBar() || (!focus && isActiveWindow())) display_->setFocus(Qt::OtherFocusReason);
}

void MainWindow::display_focus_lost() { release_held_keys(); }

void MainWindow::leave_machine() {
    if (pointer_captured_) {
        capture_pointer(false);
        send([](MachineControl& m) { m.set_mouse_capture(false); });
    }
    release_held_keys();
    open_host_menu();
}

// ---- Mouse ----

void MainWindow::update_mouse_capture() {
    if (!running_) return;
    const bool on = (mouse_mode_ || fullscreen_) && isActiveWindow();
    capture_pointer(on);
    send([on](MachineControl& m) { m.set_mouse_capture(on); });
}

QPoint MainWindow::display_centre() const { return QPoint(display_->width() / 2, display_->height() / 2); }

void MainWindow::mouse_capture(bool on) {
    // The window grabs the pointer itself when it tells the machine to capture it;
    // the machine's call on its own thread is that command coming back.
    if (thread_ && thread_->on_machine_thread()) return;
    capture_pointer(on);
}

void MainWindow::capture_pointer(bool on) {
    if (on == pointer_captured_.load()) return;
    if (on) {
        saved_cursor_ = QCursor::pos();
        display_->grabMouse(Qt::BlankCursor);
        pointer_reference_ = display_centre();
        pointer_dx_ = 0;
        pointer_dy_ = 0;
        pointer_buttons_ = 0;
        pointer_captured_ = true;
        QCursor::setPos(display_->mapToGlobal(pointer_reference_));
    } else {
        display_->releaseMouse();
        pointer_captured_ = false;
        pointer_buttons_ = 0;
        QCursor::setPos(saved_cursor_);
    }
}

void MainWindow::mouse_read(int& dx, int& dy, int& buttons) {
    if (!pointer_captured_) {
        dx = dy = buttons = 0;
        return;
    }
    dx = pointer_dx_.exchange(0);
    dy = pointer_dy_.exchange(0);
    buttons = pointer_buttons_.load();
}

void MainWindow::display_mouse(const QMouseEvent& event) {
    if (!pointer_captured_) {
        // A click into the screen takes the pointer back after F11 let it go.
        if (event.type() == QEvent::MouseButtonPress) update_mouse_capture();
        return;
    }
    const QPoint at = event.position().toPoint();
    pointer_dx_ += at.x() - pointer_reference_.x();
    pointer_dy_ += at.y() - pointer_reference_.y();
    pointer_buttons_ = (event.buttons() & Qt::LeftButton ? kMouseButtonLeft : 0) |
                       (event.buttons() & Qt::RightButton ? kMouseButtonRight : 0);
    // Back to the middle, so the pointer never runs into the edge of the screen. Where
    // the window system does not let a program move the pointer, the next movement is
    // measured from where it is.
    const QPoint centre = display_centre();
    const QPoint global = display_->mapToGlobal(centre);
    QCursor::setPos(global);
    pointer_reference_ = QCursor::pos() == global ? centre : at;
}

}  // namespace mivoda
