// The desktop's GDB server: the remote protocol server (frontend/common/gdb_server)
// and its target over the machine's debugger, run on the machine's thread between
// two frames as the machine's commands. The window's event loop watches the server's
// sockets and sends a poll when GDB has written; while GDB is connected a timer also
// sends one every few milliseconds, so that a stop of the running machine is told
// soon. A step GDB asks for is run at once, inside its poll, instead of waiting for
// the next frame's turn.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <memory>
#include <string>

#include "frontend/common/gdb_server.h"
#include "frontend/common/gdb_target.h"

class QSocketNotifier;

namespace mivoda {

class MachineControl;
class MachineThread;

class GdbLink final : public QObject {
    Q_OBJECT
public:
    // How often a connected debugger's server is polled, in milliseconds.
    static constexpr int kPollMs = 5;

    // `thread` runs the machine (started or not yet); the link lives shorter.
    GdbLink(MachineThread& thread, QObject* parent = nullptr);
    // Closes the server: a connected GDB is left as at a detach.
    ~GdbLink() override;

    // Listens at `endpoint`; with `wait_first` the machine stands where it is (before
    // its first instruction, at start-up) until GDB lets it go. False, with the
    // reason in `error`, when the port cannot be had.
    bool start(const GdbEndpoint& endpoint, bool wait_first, std::string& error);
    // "HOST:PORT" listened on.
    QString address() const { return address_; }
    bool connected() const { return connected_.load(std::memory_order_acquire); }

signals:
    // A debugger came or went.
    void connection_changed(bool connected);

private:
    void poll_soon();
    // On the machine's thread.
    void poll(MachineControl& control);

    MachineThread& thread_;
    // Used on the machine's thread only, once started (or while the window owns the
    // machine).
    std::unique_ptr<GdbMachineTarget> target_;
    std::unique_ptr<GdbServer> server_;
    QSocketNotifier* notifier_ = nullptr;
    QTimer timer_;
    QString address_;
    std::atomic<bool> poll_sent_{false};
    std::atomic<bool> connected_{false};
};

}  // namespace mivoda
