#include "frontend/qt/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressDialog>
#include <ctime>

#include "core/machine.h"
#include "devices/keyboard.h"
#include "frontend/qt/display_widget.h"
#include "frontend/qt/key_translation.h"

namespace mivoda {

namespace {
QString qstr(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
}  // namespace

MainWindow::MainWindow(const QString& program_dir) : xkb_scan_codes_(platform_has_xkb_scan_codes()) {
    setWindowTitle(kProductName);
    display_ = new DisplayWidget(this);
    display_->set_input(this);
    setCentralWidget(display_);
    resize(768, 512);
    clock_.start();
    machine_ = std::make_unique<Machine>(host_, std::filesystem::path(program_dir.toStdString()));
    frame_timer_.setTimerType(Qt::PreciseTimer);
    frame_timer_.setSingleShot(true);
    connect(&frame_timer_, &QTimer::timeout, this, &MainWindow::frame_step);
}

MainWindow::~MainWindow() = default;

bool MainWindow::start_machine() {
    machine_->load_configuration();
    show();
    if (!machine_->start()) return false;
    display_->setFocus();
    connect(&speed_timer_, &QTimer::timeout, this, [this] { machine_->scheduler.speed_tick(ticks_ms()); });
    speed_timer_.start(500);
    schedule_next_frame();
    return true;
}

void MainWindow::bring_to_front() {
    showNormal();
    raise();
    activateWindow();
}

void MainWindow::schedule_next_frame() {
    // Between frames the event loop sleeps until the next event or the next frame
    // deadline; it never spins. No-Wait runs the next frame as soon as the event
    // queue is empty.
    Scheduler& s = machine_->scheduler;
    if (s.no_wait) {
        frame_timer_.start(0);
        return;
    }
    const uint32_t since = ticks_ms() - s.pacing_reference;
    const uint32_t period = s.pacing_period_ms();
    frame_timer_.start(int(since >= period ? 0 : period - since));
}

void MainWindow::frame_step() {
    Machine& m = *machine_;
    if (m.scheduler.no_wait || m.scheduler.pacing_poll(ticks_ms()) != 0) m.main_loop_frame();
    schedule_next_frame();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    frame_timer_.stop();
    speed_timer_.stop();
    if (mouse_captured_) machine_->scc.mouse_capture(false);
    machine_->shutdown();
    event->accept();
}

void MainWindow::message_box(std::string_view text) {
    QMessageBox box(QMessageBox::Critical, QString("%1 エラー").arg(kProductName), qstr(text), QMessageBox::Ok,
                    isVisible() ? this : nullptr);
    box.setObjectName("mivoda_error_box");
    box.exec();
}

bool MainWindow::ask_yes_no(std::string_view text) {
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
    QStringList parts;
    for (const FileFilter& f : filters) {
        QStringList patterns;
        for (const std::string& p : f.patterns) patterns << QString::fromStdString(p);
        // Descriptions that already name their patterns, "Disk Image (*.xdf)", are shown as
        // they are; Qt reads the patterns from the parentheses.
        const QString description = QString::fromStdString(f.description);
        if (description.endsWith(')'))
            parts << description;
        else
            parts << QString("%1 (%2)").arg(description, patterns.join(' '));
    }
    QString filter = parts.join(";;");
    QString path = save ? QFileDialog::getSaveFileName(this, qstr(title), qstr(start_dir), filter)
                        : QFileDialog::getOpenFileName(this, qstr(title), qstr(start_dir), filter);
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
}

void MainWindow::present(const uint16_t* back_buffer, int stride, Rect source) {
    display_->set_content_size(machine_->display.window_content_w, machine_->display.window_content_h);
    display_->show_picture(back_buffer, stride, source.x, source.y, source.w, source.h);
}

}  // namespace mivoda

namespace mivoda {

// ---- Keyboard ----

void MainWindow::display_key(const QKeyEvent& event, bool down) {
    if (!machine_->started) return;
    // X11 sends a release before every repeated press; the guest sees only the presses,
    // as the machine's own keyboard repeats.
    if (!down && event.isAutoRepeat()) return;
    const HostKey key = translate_key_event(event, xkb_scan_codes_);
    if (!key) return;
    const bool full_screen = isFullScreen();
    if (key == HostKey{Vk::F11, false}) {
        if (down) leave_machine();
        return;
    }
    if (key == HostKey{Vk::F12, false}) {
        if (down) return;
        if (!full_screen) {
            set_mouse_mode(!mouse_mode_);
            return;
        }
        // In full screen F12 belongs to the guest (its release only).
    }
    Keyboard& keyboard = machine_->keyboard;
    const size_t index = key.vk + (key.extended ? kExtendedKeyOffset : 0);
    if (down) {
        keyboard.key_down(key.vk, key.extended);
        held_keys_.set(index);
    } else {
        keyboard.key_up(key.vk, key.extended);
        held_keys_.reset(index);
    }
}

void MainWindow::release_held_keys() {
    if (!machine_->started) return;
    for (size_t i = 0; i < held_keys_.size(); ++i) {
        if (!held_keys_.test(i)) continue;
        machine_->keyboard.key_up(uint8_t(i % kExtendedKeyOffset), i >= kExtendedKeyOffset);
    }
    held_keys_.reset();
}

void MainWindow::display_focus_lost() { release_held_keys(); }

void MainWindow::leave_machine() {
    if (mouse_captured_) machine_->scc.mouse_capture(false);
    release_held_keys();
    // The host's menu key: open the first menu, if the window has menus.
    if (auto* bar = qobject_cast<QMenuBar*>(menuWidget()); bar && !bar->actions().isEmpty())
        bar->setActiveAction(bar->actions().first());
}

// ---- Mouse ----

void MainWindow::set_mouse_mode(bool on) {
    if (on == mouse_mode_) return;
    mouse_mode_ = on;
    update_mouse_capture();
    emit mouse_mode_changed(on);
}

void MainWindow::update_mouse_capture() {
    if (!machine_->started) return;
    machine_->scc.mouse_capture((mouse_mode_ || isFullScreen()) && isActiveWindow());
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
    mouse_buttons_ = (event.buttons() & Qt::LeftButton ? Scc::kMouseLeft : 0) |
                     (event.buttons() & Qt::RightButton ? Scc::kMouseRight : 0);
}

// ---- Activation ----

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || !machine_->started) return;
    const bool active = isActiveWindow();
    machine_->ppi.joystick_activate(active);
    if (!active) release_held_keys();
    update_mouse_capture();
}

}  // namespace mivoda
