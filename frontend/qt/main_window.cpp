#include "frontend/qt/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QMessageBox>
#include <QProgressDialog>
#include <ctime>

#include "core/machine.h"
#include "frontend/qt/display_widget.h"

namespace mivoda {

namespace {
QString qstr(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
}  // namespace

MainWindow::MainWindow(const QString& program_dir) {
    setWindowTitle(kProductName);
    display_ = new DisplayWidget(this);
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
