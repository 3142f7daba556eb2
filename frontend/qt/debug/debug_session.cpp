/*
 * Keeps the UI's picture of the debugger current with two timers. The poll timer posts a question
 * to the machine's thread without waiting and reads the answer from shared atomics on a later
 * tick, while the refresh timer makes a waiting call that captures the attached models again.
 * tick() and the waiting poll() both hand what they saw to observe(), which detects stops and
 * signals them. go() instead marks the machine as running at once and raises generation_, so that
 * answers to older questions are dropped.
 */
#include "frontend/qt/debug/debug_session.h"

#include <algorithm>

#include "machine/machine.h"

namespace mivoda {

namespace {

bool has_breakpoints(const Debugger& d) {
    for (int id = 0; id < Debugger::kMaxBreakpoints; ++id)
        if (d.breakpoint(id)) return true;
    return false;
}

}  // namespace

ModelWatch::ModelWatch(DebugSession& session, DebugModel& model, QDockWidget& window)
    : session_(session), model_(model) {
    // Only this signal attaches the model, so the watch has to exist before the window is first
    // shown.
    connection_ = QObject::connect(&window, &QDockWidget::visibilityChanged, [this](bool shown) { watch(shown); });
}

ModelWatch::~ModelWatch() {
    // Disconnected first, so that a visibility change during the window's destruction cannot call
    // into this object. The detach then keeps the session from holding a pointer to a model that
    // is going away.
    QObject::disconnect(connection_);
    if (attached_) session_.detach(&model_);
}

void ModelWatch::watch(bool shown) {
    // Qt may report the same visibility again; attach and detach are called only on a change.
    if (shown == attached_) return;
    attached_ = shown;
    if (shown)
        session_.attach(&model_);
    else
        session_.detach(&model_);
}

DebugSession::DebugSession(MachineThread& thread, Machine& machine, QObject* parent)
    : QObject(parent), thread_(thread), machine_(machine) {
    poll_timer_.setInterval(kPollMs);
    refresh_timer_.setInterval(kRefreshMs);
    connect(&poll_timer_, &QTimer::timeout, this, [this] { tick(); });
    connect(&refresh_timer_, &QTimer::timeout, this, [this] { refresh(); });
}

DebugSession::~DebugSession() {
    poll_timer_.stop();
    refresh_timer_.stop();
}

void DebugSession::attach(DebugModel* model) {
    if (std::find(models_.begin(), models_.end(), model) != models_.end()) return;
    const bool first = models_.empty() && !watching_;
    models_.push_back(model);
    // The first window needs to know whether the machine stands or runs.
    if (first) poll();
    // The poll above captures the models only if it saw a change, so the new model is captured
    // here in either case.
    call([model](Machine& m) { model->capture(m); });
    update_timers();
    emit refreshed();
}

void DebugSession::detach(DebugModel* model) {
    models_.erase(std::remove(models_.begin(), models_.end(), model), models_.end());
    update_timers();
}

void DebugSession::refresh() {
    if (!models_.empty()) {
        // One call for all models, so that every window shows the same moment. The UI waits
        // meanwhile, which keeps models_ unchanged while the machine's thread walks it.
        call([this](Machine& m) {
            for (DebugModel* model : models_) model->capture(m);
        });
    }
    emit refreshed();
}

void DebugSession::keep_watching(bool on) {
    if (on == watching_) return;
    watching_ = on;
    if (on) poll();
    update_timers();
}

void DebugSession::poll() {
    struct Seen {
        uint64_t stops;
        bool paused, tracing, breakpoints;
    };
    const std::optional<Seen> seen = call([](Machine& m) {
        const Debugger& d = m.debugger;
        return Seen{d.stop_count(), d.paused(), d.tracing(), has_breakpoints(d)};
    });
    // Without an answer the last known state stands.
    if (seen) observe(seen->stops, seen->paused, seen->tracing, seen->breakpoints);
}

void DebugSession::tick() {
    // Both timer conditions include live(), so this stops the two timers.
    if (!live()) return update_timers();
    Probe& p = *probe_;
    // The exchange consumes the answer, so it is observed once. Its acquire pairs with the release
    // store in ask(), which makes the values stored before it visible to the relaxed loads. An
    // answer asked for at generation 4 is dropped once go() has raised the count to 5.
    if (p.answered.exchange(false, std::memory_order_acquire) &&
        p.generation.load(std::memory_order_relaxed) == generation_)
        observe(p.stop_count.load(std::memory_order_relaxed), p.paused.load(std::memory_order_relaxed),
                p.tracing.load(std::memory_order_relaxed), p.breakpoints.load(std::memory_order_relaxed));
    // `asked` stays set until the posted command has stored its values, so a slow machine thread
    // does not collect a queue of questions.
    if (!p.asked.exchange(true, std::memory_order_relaxed)) ask();
}

void DebugSession::ask() {
    // Asked without waiting: the answer is read at the next tick.
    thread_.post([probe = probe_, generation = generation_](MachineControl& m) {
        const Debugger& d = m.debugger();
        probe->generation.store(generation, std::memory_order_relaxed);
        probe->stop_count.store(d.stop_count(), std::memory_order_relaxed);
        probe->paused.store(d.paused(), std::memory_order_relaxed);
        probe->tracing.store(d.tracing(), std::memory_order_relaxed);
        probe->breakpoints.store(has_breakpoints(d), std::memory_order_relaxed);
        probe->asked.store(false, std::memory_order_relaxed);
        probe->answered.store(true, std::memory_order_release);
    });
}

void DebugSession::observe(uint64_t stop_count, bool paused, bool tracing, bool breakpoints) {
    const bool trace_ended_now = tracing_ && !tracing;
    tracing_ = tracing;
    breakpoints_ = breakpoints;
    // The count catches what `paused` cannot: a machine that stopped, ran and stopped again
    // between two looks is paused both times, but its count went from 7 to 8.
    const bool changed = stop_count != stop_count_ || paused != stopped_;
    stop_count_ = stop_count;
    if (changed) {
        stopped_ = paused;
        if (paused) {
            // Fetched before the refresh and the signal, so that listeners already find the new
            // stop in last_stop().
            if (const std::optional<debug::Stop> s = call([](Machine& m) { return m.debugger.stop(); })) stop_ = *s;
        }
        refresh();
        emit run_state_changed(stopped_);
    }
    if (trace_ended_now) emit trace_ended();
    update_timers();
}

void DebugSession::update_timers() {
    const bool watched = live() && (!models_.empty() || watching_ || breakpoints_ || stopped_ || tracing_);
    // A running timer must not be started again, since QTimer::start() begins its interval anew.
    // This method is reached from the 50 ms ticks, so restarting the 250 ms refresh timer each
    // time would keep it from ever firing.
    if (watched != poll_timer_.isActive()) watched ? poll_timer_.start() : poll_timer_.stop();
    // A stopped machine is followed too: a reset or a state loaded meanwhile moves it.
    const bool follow = live() && !models_.empty();
    if (follow != refresh_timer_.isActive()) follow ? refresh_timer_.start() : refresh_timer_.stop();
}

void DebugSession::go(std::function<void(Debugger&)> command) {
    if (!live()) return;
    // Emitted before the command is posted, so that a listener can first let the machine run
    // frames again.
    emit going();
    thread_.post([command = std::move(command)](MachineControl& m) { command(m.debugger()); });
    ++generation_;
    if (stopped_) {
        // Set without waiting for the machine. When a step ends, observe() then finds `paused`
        // differing from this and reports the stop.
        stopped_ = false;
        emit run_state_changed(false);
    }
    update_timers();
}

void DebugSession::pause() {
    if (!live()) return;
    thread_.post([](MachineControl& m) { m.debugger().pause(); });
    // No state is set here: the poll asks the debugger itself, and observe() reports a stop if
    // there is one.
    poll();
}

void DebugSession::resume() {
    go([](Debugger& d) { d.resume(); });
}

void DebugSession::step_into() {
    go([](Debugger& d) { d.step_into(); });
}

void DebugSession::step_over() {
    go([](Debugger& d) { d.step_over(); });
}

void DebugSession::step_out() {
    go([](Debugger& d) { d.step_out(); });
}

void DebugSession::run_to(uint32_t address) {
    go([address](Debugger& d) { d.run_to(address); });
}

}  // namespace mivoda
