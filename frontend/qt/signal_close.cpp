#include "frontend/qt/signal_close.h"

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mivoda {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// A signal handler can reach nothing but what is global; this is the write end of
// the one pipe between the handlers and the event loop (-1 while none is set up).
std::atomic<int> g_signal_pipe{-1};

extern "C" void on_close_signal(int signal) {
    const int saved = errno;
    const int fd = g_signal_pipe.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signal);
        [[maybe_unused]] ssize_t n = ::write(fd, &byte, 1);
    }
    errno = saved;
}

}  // namespace

SignalClose::SignalClose(std::function<void()> on_signal, QObject* parent)
    : QObject(parent), on_signal_(std::move(on_signal)) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds_) != 0) {
        fds_[0] = fds_[1] = -1;
        return;
    }
    int expected = -1;
    if (!g_signal_pipe.compare_exchange_strong(expected, fds_[1])) {
        // Another instance already owns the signals.
        ::close(fds_[0]);
        ::close(fds_[1]);
        fds_[0] = fds_[1] = -1;
        return;
    }
    notifier_ = new QSocketNotifier(fds_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        unsigned char bytes[16];
        bool any = false;
        while (::read(fds_[0], bytes, sizeof bytes) > 0) any = true;
        if (any && on_signal_) on_signal_();
    });
    struct sigaction sa {};
    sa.sa_handler = on_close_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int s : kSignals) ::sigaction(s, &sa, nullptr);
}

SignalClose::~SignalClose() {
    if (!notifier_) return;
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    for (int s : kSignals) ::sigaction(s, &sa, nullptr);
    g_signal_pipe.store(-1);
    ::close(fds_[0]);
    ::close(fds_[1]);
}

}  // namespace mivoda
