#include "frontend/qt/gdb_link.h"

#include <QSocketNotifier>

#include "machine/debugger.h"
#include "machine/machine_control.h"
#include "machine/machine_thread.h"

namespace mivoda {

GdbLink::GdbLink(MachineThread& thread, QObject* parent) : QObject(parent), thread_(thread) {
    timer_.setInterval(kPollMs);
    connect(&timer_, &QTimer::timeout, this, [this] { poll_soon(); });
}

GdbLink::~GdbLink() {
    if (!server_) return;
    delete notifier_;
    notifier_ = nullptr;
    // The server and its target go on the machine's thread: closing lets a
    // connected GDB's machine run on.
    thread_.call([this](MachineControl&) {
        server_.reset();
        target_.reset();
    });
}

bool GdbLink::start(const GdbEndpoint& endpoint, bool wait_first, std::string& error) {
    bool ok = false;
    thread_.call([&](MachineControl& control) {
        target_ = std::make_unique<GdbMachineTarget>(control.debugger());
        server_ = std::make_unique<GdbServer>(*target_);
        ok = server_->listen(endpoint, error);
        if (ok && wait_first) control.debugger().pause();
    });
    if (!ok) {
        server_.reset();
        target_.reset();
        return false;
    }
    address_ = QString::fromStdString(server_->address());
    // The server's one descriptor is readable whenever it has something to read.
    notifier_ = new QSocketNotifier(server_->wait_fd(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        // Until the poll has read it, the descriptor stays readable: no more
        // notices meanwhile.
        notifier_->setEnabled(false);
        poll_soon();
    });
    return true;
}

void GdbLink::poll_soon() {
    if (poll_sent_.exchange(true, std::memory_order_acq_rel)) return;
    thread_.post([this](MachineControl& control) { poll(control); });
}

void GdbLink::poll(MachineControl& control) {
    poll_sent_.store(false, std::memory_order_release);
    const bool was_running = server_->target_running();
    server_->poll(0);
    // Just let go (a step above all): the machine runs now, up to the end of the
    // frame, so that a stop within it is answered in this poll.
    if (!was_running && server_->target_running() && !control.debugger().paused()) {
        control.run_frame();
        server_->poll(0);
    }
    const bool now = server_->connected();
    const bool changed = connected_.exchange(now, std::memory_order_acq_rel) != now;
    // Back on the window's thread: the notifier watches again, and the timer runs
    // while a debugger is there.
    QMetaObject::invokeMethod(
        this,
        [this, now, changed] {
            if (notifier_) notifier_->setEnabled(true);
            if (now && !timer_.isActive()) timer_.start();
            if (!now && timer_.isActive()) timer_.stop();
            if (changed) emit connection_changed(now);
        },
        Qt::QueuedConnection);
}

}  // namespace mivoda
