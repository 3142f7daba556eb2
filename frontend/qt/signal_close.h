// Ends the program the normal way on SIGINT (Ctrl+C in the terminal), SIGTERM
// (logout, kill) and SIGHUP (the terminal went away): the handler only writes a
// byte into a pipe; the event loop reads it and calls the given function, which
// closes the main window so that SRAM and the settings are saved as on Quit.
#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace mivoda {

class SignalClose final : public QObject {
    Q_OBJECT
public:
    explicit SignalClose(std::function<void()> on_signal, QObject* parent = nullptr);
    ~SignalClose() override;
    SignalClose(const SignalClose&) = delete;
    SignalClose& operator=(const SignalClose&) = delete;

    bool installed() const { return notifier_ != nullptr; }

private:
    std::function<void()> on_signal_;
    int fds_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace mivoda
