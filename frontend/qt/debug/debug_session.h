// The debug windows' way to the machine. Every look at the machine and every change
// to it is a command the machine's thread carries out between two frames (at once
// while the window holds the machine), so no window touches the machine while it
// runs. The session notices when the machine stops (a breakpoint, the end of a
// step, a pause) and when it runs again, and has every open window's model take
// the machine as it then stands; in between they are brought up to date a few
// times a second. With no window open, no trace running, no breakpoint set and the
// machine not stopped it asks nothing of the machine at all.
#pragma once

#include <QDockWidget>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "machine/debugger.h"
#include "machine/machine_thread.h"

namespace mivoda {

class Machine;

// What a debug window shows of the machine, taken on the machine's thread (or while
// the UI holds the machine) by `capture`, and read on the UI's afterwards. A
// capture copies what it needs and allocates nothing.
class DebugModel {
public:
    virtual ~DebugModel() = default;
    virtual void capture(Machine& machine) = 0;
};

class DebugSession;

// A window's model, attached to the session while the window is shown.
class ModelWatch final {
public:
    ModelWatch(DebugSession& session, DebugModel& model, QDockWidget& window);
    ~ModelWatch();
    ModelWatch(const ModelWatch&) = delete;
    ModelWatch& operator=(const ModelWatch&) = delete;
    bool attached() const { return attached_; }

private:
    void watch(bool shown);

    DebugSession& session_;
    DebugModel& model_;
    QMetaObject::Connection connection_;
    bool attached_ = false;
};

class DebugSession final : public QObject {
    Q_OBJECT
public:
    // How often the session asks whether the machine has stopped, and how often the
    // open windows follow the machine while it runs.
    static constexpr int kPollMs = 50;
    static constexpr int kRefreshMs = 250;

    DebugSession(MachineThread& thread, Machine& machine, QObject* parent = nullptr);
    ~DebugSession() override;

    // Whether the machine can be reached: its thread runs (the machine has started
    // and has not shut down).
    bool live() const { return thread_.running(); }

    // `f(Machine&)` on the machine's thread between two frames; waits for it and
    // returns its result (or, for a void `f`, true); nothing when the machine
    // cannot be reached or the UI cannot wait now.
    template <class F>
    auto call(F&& f) {
        using R = std::invoke_result_t<F&, Machine&>;
        Machine& m = machine_;
        if constexpr (std::is_void_v<R>) {
            if (!live()) return false;
            return thread_.call([&f, &m](MachineControl&) { f(m); });
        } else {
            if (!live()) return std::optional<R>();
            return thread_.call([&f, &m](MachineControl&) { return f(m); });
        }
    }

    // A model the open windows show: captured at every stop, every refresh and
    // when it is attached. Detached before it goes.
    void attach(DebugModel* model);
    void detach(DebugModel* model);
    // The attached models take the machine as it stands now, then `refreshed`.
    void refresh();

    // ---- Run control (the debugger's) ----
    void pause();
    void resume();
    void step_into();
    void step_over();
    void step_out();
    void run_to(uint32_t address);

    // The machine as last seen: stopped by the debugger, and why and where.
    bool stopped() const { return stopped_; }
    const debug::Stop& last_stop() const { return stop_; }
    uint64_t stop_count() const { return stop_count_; }
    // Whether the debugger's trace was running when last seen.
    bool tracing() const { return tracing_; }

    // Looks at the machine now (waiting for it) and reports what changed.
    void poll();
    // The session also watches the machine while nothing is attached (a trace that
    // may end by itself).
    void keep_watching(bool on);
    // Whether it asks the machine anything now.
    bool watching() const { return poll_timer_.isActive(); }

signals:
    // The machine stopped (`stopped` true: at last_stop()) or runs again.
    void run_state_changed(bool stopped);
    // The attached models hold the machine as it is now.
    void refreshed();
    // A run command is on its way to the machine (which must run frames to carry it out).
    void going();
    // The trace ended by itself (its stop address, its limit or a write error).
    void trace_ended();

private:
    // The machine's answer to the last look, filled in on its thread.
    struct Probe {
        std::atomic<bool> asked{false};
        std::atomic<bool> answered{false};
        std::atomic<uint64_t> stop_count{0};
        std::atomic<bool> paused{false};
        std::atomic<bool> tracing{false};
        std::atomic<bool> breakpoints{false};
        // The run command the answer follows (see `generation_`).
        std::atomic<uint64_t> generation{0};
    };

    void tick();
    void ask();
    void observe(uint64_t stop_count, bool paused, bool tracing, bool breakpoints);
    void update_timers();
    // A run command: the machine goes on, the windows show it running.
    void go(std::function<void(Debugger&)> command);

    MachineThread& thread_;
    Machine& machine_;
    std::shared_ptr<Probe> probe_ = std::make_shared<Probe>();
    std::vector<DebugModel*> models_;
    QTimer poll_timer_;
    QTimer refresh_timer_;
    // Counts the run commands sent: an answer asked for before the last one is stale.
    uint64_t generation_ = 0;
    bool watching_ = false;
    // The debugger holds a breakpoint: a stop may come while no window is open.
    bool breakpoints_ = false;
    bool stopped_ = false;
    bool tracing_ = false;
    uint64_t stop_count_ = 0;
    debug::Stop stop_;
};

}  // namespace mivoda
