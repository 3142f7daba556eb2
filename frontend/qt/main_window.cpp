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
#include <QKeyEvent>
#include <QLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QProgressDialog>
#include <QScreen>
#include <QUrl>
#include <ctime>
#include <filesystem>

#include "machine/machine.h"
#include "machine/machine_control.h"
#include "devices/keyboard.h"
#include "frontend/common/disk_choice.h"
#include "frontend/common/state_commands.h"
#include "frontend/common/window_layout.h"
#include "frontend/qt/about_dialog.h"
#include "frontend/qt/display_widget.h"
#include "frontend/qt/floppy_status.h"
#include "frontend/qt/key_translation.h"
#include "frontend/qt/main_menu.h"
#include "frontend/qt/settings_dialog.h"
#include "frontend/common/screenshot.h"

namespace mivoda {

namespace {

QString qstr(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

QString fill(const char* format, const QString& value) { return QString::fromUtf8(format).replace("%s", value); }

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
    if (out.isEmpty()) out << "All Files (*)";
    return out;
}

// How long the window must stand still before a move counts as finished.
constexpr int kMoveSettleMs = 250;

}  // namespace

// A modal dialog on screen: the machine and the sound stand still, and a close
// asked for meanwhile waits until the dialog has gone.
class MainWindow::Modal {
public:
    explicit Modal(MainWindow& w) : w_(w) {
        ++w_.modal_depth_;
        w_.hold_machine();
    }
    ~Modal() {
        w_.release_machine();
        if (--w_.modal_depth_ == 0 && w_.close_pending_) QTimer::singleShot(0, &w_, [w = &w_] { w->close(); });
    }
    Modal(const Modal&) = delete;
    Modal& operator=(const Modal&) = delete;

private:
    MainWindow& w_;
};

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
    menu_ = new MainMenu(*this, *menuBar());
    connect(menu_, &MainMenu::menu_loop, this, &MainWindow::on_menu_loop);
    display_->setFixedSize(MachineControl::kMaxContentWidth, MachineControl::kMaxContentHeight);
    frame_timer_.setTimerType(Qt::PreciseTimer);
    frame_timer_.setSingleShot(true);
    connect(&frame_timer_, &QTimer::timeout, this, &MainWindow::frame_step);
    move_settle_.setSingleShot(true);
    connect(&move_settle_, &QTimer::timeout, this, [this] {
        if (!moving_) return;
        moving_ = false;
        release_sound();
    });
}

MainWindow::~MainWindow() = default;

bool MainWindow::start_machine() {
    MachineControl& m = *control_;
    m.load_configuration();
    const Settings& s = m.settings();
    // The MIDI output opens on the port last chosen (when it is there).
    midi_choose_port(s.MIDI_Port);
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
    const bool started = m.start();
    starting_ = false;
    if (!started) return false;
    running_ = true;
    display_->setFocus();
    if (close_pending_) QTimer::singleShot(0, this, [this] { close(); });
    relayout_window();
    refresh_status();
    connect(&speed_timer_, &QTimer::timeout, this, [this] {
        control_->speed_tick(ticks_ms());
        refresh_status();
    });
    speed_timer_.start(500);
    schedule_next_frame();
    return true;
}

void MainWindow::insert_startup_images(const std::string (&images)[2]) {
    for (int d = 0; d < 2; ++d)
        if (!images[d].empty()) insert_image(d, images[d]);
}

void MainWindow::bring_to_front() {
    if (!fullscreen_) showNormal();
    raise();
    activateWindow();
}

// ---- The frame loop ----

void MainWindow::schedule_next_frame() {
    // Between frames the event loop sleeps until the next event or the next frame
    // deadline; it never spins. No-Wait runs the next frame as soon as the event
    // queue is empty.
    if (!running_ || frame_holds_ > 0) return;
    frame_timer_.start(int(control_->ms_until_frame_due(ticks_ms())));
}

void MainWindow::frame_step() {
    // Nothing inside a frame waits for the user, so a frame always runs to its end
    // before any other event; the boxes come after it.
    if (!running_ || frame_holds_ > 0) return;
    if (control_->frame_due(ticks_ms())) {
        control_->run_frame();
        after_frame();
    }
    schedule_next_frame();
}

void MainWindow::after_frame() {
    const ContentSize content = control_->content_size();
    if (QSize(content.width, content.height) != laid_out_) relayout_window();
    if (control_->drive_status_generation() != status_seen_) refresh_status();
    show_reports();
}

void MainWindow::show_reports() {
    if (running_ && control_->reports_waiting() > 0) control_->show_reports();
}

// ---- Holding the machine ----

void MainWindow::hold_machine() {
    hold_sound();
    if (frame_holds_++ == 0) frame_timer_.stop();
}

void MainWindow::release_machine() {
    if (frame_holds_ > 0 && --frame_holds_ == 0 && running_) {
        // The time spent in the menu is not owed to the guest.
        control_->restart_pacing(ticks_ms());
        schedule_next_frame();
    }
    release_sound();
}

// The machine's own pause count: the machine reset and the disk chooser pause it
// too, and playback resumes only when the last of them is done.
void MainWindow::hold_sound() {
    if (sound_holds_++ == 0) control_->pause_sound();
}

void MainWindow::release_sound() {
    if (sound_holds_ > 0 && --sound_holds_ == 0) control_->resume_sound();
}

void MainWindow::on_menu_loop(bool open) {
    if (open) {
        hold_machine();
        // The host's pointer is needed in the menus.
        if (mouse_captured_) control_->set_mouse_capture(false);
    } else {
        release_machine();
        update_mouse_capture();
        // Full screen shows its menu bar only while the user is in it.
        if (fullscreen_) menuBar()->hide();
        present_again();
    }
    emit menu_loop(open);
}

// ---- Commands ----

void MainWindow::reset_machine() {
    control_->reset();
    refresh_status();
}

void MainWindow::save_state(int slot) {
    Modal modal(*this);
    if (slot == 0)
        save_state_as(*control_);
    else
        save_state_slot(*control_, slot);
}

void MainWindow::load_state(int slot) {
    bool loaded = false;
    {
        Modal modal(*this);
        loaded = slot == 0 ? load_state_from(*control_) : load_state_slot(*control_, slot);
    }
    if (!loaded) return;
    // The loaded machine's screen may have another size, its drives other disks.
    relayout_window();
    refresh_status();
    for (int d = 0; d < 2; ++d) menu_->rebuild_recent(d);
}

void MainWindow::choose_disk(int drive) {
    {
        Modal modal(*this);
        mivoda::choose_disk(*control_, drive);
    }
    refresh_status();
}

bool MainWindow::insert_image(int drive, const std::string& path) {
    const bool ok = insert_image_file(*control_, drive, path);
    refresh_status();
    menu_->rebuild_recent(drive);
    return ok;
}

void MainWindow::set_fullscreen(bool on) {
    if (on == fullscreen_ || !running_) return;
    MachineControl& m = *control_;
    if (on) window_position_ = pos();
    fullscreen_ = on;
    if (!m.reopen_display()) {
        message_box(kMsgModeSwitchFailed);
        close();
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
        showNormal();
        menuBar()->show();
        show_status_display();
        placing_ = true;
        move(window_position_);
        placing_ = false;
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
        Modal modal(*this);
        SettingsDialog dialog(*control_, *this, this);
        dialog.exec();
    }
    apply_settings();
}

void MainWindow::apply_settings() {
    // The generators take their volumes, the MIDI module and tone map follow their
    // settings, and the status display its own.
    midi_choose_port(control_->settings().MIDI_Port);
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

void MainWindow::open_host_menu() {
    if (fullscreen_) menuBar()->show();
    const QList<QAction*> menus = menuBar()->actions();
    if (!menus.isEmpty()) menuBar()->setActiveAction(menus.first());
}

bool MainWindow::choose_screenshot_folder() {
    Modal modal(*this);
    const std::string& now = control_->settings().ScreenshotDir;
    const QString start = now.empty() ? QDir::homePath() : qstr(now);
    QFileDialog dialog(this, QString::fromUtf8(kScreenshotFolderTitle), start);
    dialog.setObjectName("mivoda_folder_dialog");
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    const std::string chosen = dialog.selectedFiles().first().toStdString();
    if (chosen.size() > kSettingStringMax) return false;  // the settings file could not keep it
    control_->settings().ScreenshotDir = chosen;
    return true;
}

bool MainWindow::save_screenshot() {
    // Before the first present the window shows the back buffer as it stands.
    if (display_->picture().isNull()) present_again();
    const QImage& picture = display_->picture();
    if (picture.isNull()) return false;
    std::error_code ec;
    const std::string& folder = control_->settings().ScreenshotDir;
    if (folder.empty() || !std::filesystem::is_directory(folder, ec)) {
        if (!choose_screenshot_folder()) return false;
    }
    const QDir dir(qstr(folder));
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
    const bool want = running_ && !fullscreen_ && control_->settings().FDDStatWin;
    if (want && !status_bar_) {
        status_bar_ = new FloppyStatusBar(this);
        setStatusBar(status_bar_);
        status_bar_->show();
        status_bar_->set_indicators(read_floppy_indicators(*control_));
    } else if (!want && status_bar_) {
        setStatusBar(nullptr);  // deletes it
        status_bar_ = nullptr;
    }
}

void MainWindow::relayout_window() {
    const ContentSize laid_out = control_->content_size();
    laid_out_ = QSize(laid_out.width, laid_out.height);
    const QSize content = laid_out_.isEmpty()
                              ? QSize(MachineControl::kMaxContentWidth, MachineControl::kMaxContentHeight)
                              : laid_out_;
    display_->set_content_size(content.width(), content.height());
    show_status_display();
    if (fullscreen_) {
        display_->set_band(control_->settings().FDDStatFullScr, read_floppy_indicators(*control_));
        display_->update();
        return;
    }
    display_->setFixedSize(content);
    // Twice: the second pass corrects the height once the menu bar has re-wrapped
    // at the new width.
    for (int pass = 0; pass < 2; ++pass) {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        layout()->invalidate();
        layout()->activate();
        const int menu_h = menuBar()->isVisible() || !isVisible() ? menuBar()->heightForWidth(content.width()) : 0;
        const int bar_h = status_bar_ ? status_bar_->sizeHint().height() : 0;
        setFixedSize(content.width(), std::max(menu_h, 0) + content.height() + bar_h);
    }
    place_window();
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
    MachineControl& m = *control_;
    status_seen_ = m.drive_status_generation();
    const FloppyIndicators drives = read_floppy_indicators(m);
    if (status_bar_) status_bar_->set_indicators(drives);
    display_->set_band(fullscreen_ && m.settings().FDDStatFullScr, drives);
    menu_->sync();
}

void MainWindow::present_again() {
    if (!running_) return;
    control_->present_again();
}

void MainWindow::redraw_everything() {
    if (!running_) return;
    control_->redraw();
}

// ---- Window events ----

void MainWindow::closeEvent(QCloseEvent* event) {
    // A dialog (or the start-up, which may show some) is still on the stack: it
    // ends first, then the close.
    if (modal_depth_ > 0 || starting_) {
        close_pending_ = true;
        event->ignore();
        close_modal_widgets();
        return;
    }
    frame_timer_.stop();
    speed_timer_.stop();
    move_settle_.stop();
    if (running_) {
        if (mouse_captured_) control_->set_mouse_capture(false);
        running_ = false;
        control_->shutdown();
    }
    event->accept();
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    if (fullscreen_ || isFullScreen()) return;
    control_->settings().WinPosX = pos().x();
    control_->settings().WinPosY = pos().y();
    if (placing_ || !running_) return;
    // The user drags the window: the sound waits until it has come to rest.
    if (!moving_) {
        moving_ = true;
        hold_sound();
    }
    move_settle_.start(kMoveSettleMs);
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || !running_) return;
    const bool active = isActiveWindow();
    control_->activate_joysticks(active);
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

void MainWindow::message_box(std::string_view text) {
    Modal modal(*this);
    QMessageBox box(QMessageBox::Critical, QString("%1 エラー").arg(kProductName), qstr(text), QMessageBox::Ok,
                    isVisible() ? this : nullptr);
    box.setObjectName("mivoda_error_box");
    box.exec();
}

bool MainWindow::ask_yes_no(std::string_view text) {
    Modal modal(*this);
    QMessageBox box(QMessageBox::Warning, QString("%1からの警告").arg(kProductName), qstr(text),
                    QMessageBox::Yes | QMessageBox::No, isVisible() ? this : nullptr);
    box.setObjectName("mivoda_question_box");
    return box.exec() == QMessageBox::Yes;
}

void MainWindow::set_title(std::string_view title) { setWindowTitle(qstr(title)); }

uint32_t MainWindow::ticks_ms() { return uint32_t(clock_.elapsed()); }

LocalTime MainWindow::local_time() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

void MainWindow::progress_begin(int maximum) {
    delete progress_;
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
    if (!progress_) return;
    progress_->setLabelText(qstr(text));
    progress_->setValue(value);
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void MainWindow::progress_end() {
    delete progress_;
    progress_ = nullptr;
}

std::optional<std::string> MainWindow::choose_file(std::string_view title, std::string_view start_dir,
                                                   const std::vector<FileFilter>& filters, bool save) {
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

void MainWindow::present(const uint16_t* back_buffer, int stride, Rect source) {
    display_->show_picture(back_buffer, stride, source.x, source.y, source.w, source.h);
}

// ---- Keyboard ----

void MainWindow::display_key(const QKeyEvent& event, bool down) {
    if (!running_) return;
    // X11 sends a release before every repeated press; the guest sees only the presses,
    // as the machine's own keyboard repeats.
    if (!down && event.isAutoRepeat()) return;
    const HostKey key = translate_key_event(event, xkb_scan_codes_);
    if (!key) return;
    // Super with F1-F8: the save state keys, the guest sees neither press nor release.
    const size_t key_index = key.vk + (key.extended ? kExtendedKeyOffset : 0);
    if (down) {
        if (const std::optional<StateKey> k = state_key(key, event.modifiers() & Qt::MetaModifier)) {
            if (!event.isAutoRepeat()) {
                state_keys_.set(key_index);
                if (k->save)
                    save_state(k->slot);
                else
                    load_state(k->slot);
            }
            return;
        }
    } else if (state_keys_.test(key_index)) {
        state_keys_.reset(key_index);
        return;
    }
    if (key == HostKey{Vk::F11, false}) {
        if (down) leave_machine();
        return;
    }
    if (key == HostKey{Vk::F12, false}) {
        if (down) return;
        if (!fullscreen_) {
            set_mouse_mode(!mouse_mode_);
            return;
        }
        // In full screen F12 belongs to the guest (its release only).
    }
    const size_t index = key.vk + (key.extended ? kExtendedKeyOffset : 0);
    if (down) {
        control_->key_down(key.vk, key.extended);
        held_keys_.set(index);
    } else {
        control_->key_up(key.vk, key.extended);
        held_keys_.reset(index);
    }
}

void MainWindow::release_held_keys() {
    if (!running_) return;
    for (size_t i = 0; i < held_keys_.size(); ++i) {
        if (!held_keys_.test(i)) continue;
        control_->key_up(uint8_t(i % kExtendedKeyOffset), i >= kExtendedKeyOffset);
    }
    held_keys_.reset();
}

void MainWindow::display_focus_lost() { release_held_keys(); }

void MainWindow::leave_machine() {
    if (mouse_captured_) control_->set_mouse_capture(false);
    release_held_keys();
    open_host_menu();
}

// ---- Mouse ----

void MainWindow::update_mouse_capture() {
    if (!running_) return;
    control_->set_mouse_capture((mouse_mode_ || fullscreen_) && isActiveWindow());
}

QPoint MainWindow::display_centre() const { return QPoint(display_->width() / 2, display_->height() / 2); }

void MainWindow::mouse_capture(bool on) {
    if (on == mouse_captured_) return;
    if (on) {
        saved_cursor_ = QCursor::pos();
        display_->grabMouse(Qt::BlankCursor);
        pointer_ = pointer_reference_ = display_centre();
        mouse_buttons_ = 0;
        mouse_captured_ = true;
        QCursor::setPos(display_->mapToGlobal(pointer_));
    } else {
        display_->releaseMouse();
        mouse_captured_ = false;
        mouse_buttons_ = 0;
        QCursor::setPos(saved_cursor_);
    }
}

void MainWindow::mouse_read(int& dx, int& dy, int& buttons) {
    if (!mouse_captured_) {
        dx = dy = buttons = 0;
        return;
    }
    dx = pointer_.x() - pointer_reference_.x();
    dy = pointer_.y() - pointer_reference_.y();
    buttons = mouse_buttons_;
    // Back to the middle, so the pointer never runs into the edge of the screen. Where
    // the window system does not let a program move the pointer, the next movement is
    // measured from where it is.
    const QPoint centre = display_centre();
    const QPoint global = display_->mapToGlobal(centre);
    QCursor::setPos(global);
    if (QCursor::pos() == global) {
        pointer_ = pointer_reference_ = centre;
    } else {
        pointer_reference_ = pointer_;
    }
}

void MainWindow::display_mouse(const QMouseEvent& event) {
    if (!mouse_captured_) {
        // A click into the screen takes the pointer back after F11 let it go.
        if (event.type() == QEvent::MouseButtonPress) update_mouse_capture();
        return;
    }
    pointer_ = event.position().toPoint();
    mouse_buttons_ = (event.buttons() & Qt::LeftButton ? kMouseButtonLeft : 0) |
                     (event.buttons() & Qt::RightButton ? kMouseButtonRight : 0);
}

}  // namespace mivoda
