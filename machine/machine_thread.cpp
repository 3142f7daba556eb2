/*
 * Runs the machine's frames, commands and speed ticks in one loop on a second thread and trades
 * work and news with the UI through a mutex and two condition variables. Commands go in through a
 * queue; status, reports and title come back as copies that the UI takes after the waker has
 * called. Pictures bypass the mutex and travel through three swapped buffers. `loop` keeps
 * `mutex_` locked except while it works or waits, so the flags it tests between two pieces of work
 * cannot change under it. Every UI wait goes through `ui_wait`, which also answers host calls.
 */
#include "machine/machine_thread.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "core/utf8.h"

namespace mivoda {

namespace {

// `text` into `to`, cut to fit and NUL-terminated.
template <size_t N>
void copy_text(std::array<char, N>& to, std::string_view text) {
    // At most N - 1 bytes are kept, so the NUL below always has room.
    const size_t n = utf8_cut(text, N - 1);
    // An empty view may carry a null pointer, which memcpy must not be given even for zero bytes.
    if (n > 0) std::memcpy(to.data(), text.data(), n);
    to[n] = '\0';
}

// The view points into `from` and is valid only as long as that array lives unchanged.
template <size_t N>
std::string_view text_of(const std::array<char, N>& from) {
    return std::string_view(from.data(), ::strnlen(from.data(), N));
}

}  // namespace

// ---- PictureExchange ----

PictureExchange::PictureExchange() {
    // Each buffer gets its full size once, so `publish` only copies and never has to allocate.
    for (Picture& p : buffers_) p.pixels.assign(size_t(kMaxWidth) * kMaxHeight, 0);
}

// Starting from writing 0, showing 1 and ready 2, a first publish leaves ready at 0 with kFresh
// and writing at 2. A take then gives showing 0 and ready 1 without kFresh. The three indices stay
// distinct through every swap, so neither side touches the buffer the other is using.
void PictureExchange::publish(const uint16_t* pixels, int stride, Rect source) {
    const int w = std::min(source.w, kMaxWidth);
    const int h = std::min(source.h, kMaxHeight);
    // The stride test keeps a row from running into the next one. The number of rows behind
    // `pixels` is unknown here, so the caller must make sure that the rectangle's last row exists.
    if (!pixels || w <= 0 || h <= 0 || source.x < 0 || source.y < 0 || stride < source.x + w) return;
    Picture& p = buffers_[writing_];
    // Rows are packed `w` apart in the buffer, whatever the source's stride. With a stride of 800
    // and a source at x 10, y 5, the first row is read from pixel 5 * 800 + 10 = 4010.
    for (int row = 0; row < h; ++row)
        std::memcpy(p.pixels.data() + size_t(row) * size_t(w),
                    pixels + size_t(source.y + row) * size_t(stride) + size_t(source.x), size_t(w) * sizeof(uint16_t));
    p.width = w;
    p.height = h;
    p.number = ++published_;
    // The finished buffer becomes the ready one; the one ready until now (taken or
    // not) is the next to write.
    writing_ = ready_.exchange(writing_ | kFresh, std::memory_order_acq_rel) & kIndexMask;
}

const PictureExchange::Picture* PictureExchange::take() {
    if (!(ready_.load(std::memory_order_acquire) & kFresh)) return nullptr;
    // Handing back the old buffer without kFresh marks the news as taken. If another picture is
    // published between the load and this exchange, the exchange simply gets the newer one, since
    // only this side clears the flag.
    showing_ = ready_.exchange(showing_, std::memory_order_acq_rel) & kIndexMask;
    return &buffers_[showing_];
}

// ---- MachineStatus ----

FloppyDriveView MachineStatus::Drive::view() const {
    FloppyDriveView v;
    v.access_lamp = access_lamp;
    v.eject_lamp = eject_lamp;
    v.menu_enabled = menu_enabled;
    v.name = text_of(name);
    v.image_path = text_of(image_path);
    v.pending_path = text_of(pending_path);
    return v;
}

// A field added here must also be compared in `differs`, or its change reaches the UI only when
// something else changes too. The speed fields are left out because `measure_speed` writes them
// itself.
void MachineStatus::capture(const MachineControl& control, MachineStatus& status) {
    const Settings& s = control.settings();
    status.content = control.content_size();
    status.picture = control.picture_rect();
    status.pixel_aspect = control.pixel_aspect();
    for (int d = 0; d < kFloppyMenuDrives; ++d) {
        const FloppyDriveView v = control.drive(d);
        Drive& out = status.drives[size_t(d)];
        out.access_lamp = v.access_lamp;
        out.eject_lamp = v.eject_lamp;
        out.menu_enabled = v.menu_enabled;
        copy_text(out.name, v.name);
        copy_text(out.image_path, v.image_path);
        copy_text(out.pending_path, v.pending_path);
    }
    status.drive_generation = control.drive_status_generation();
    status.no_wait = control.no_wait();
    status.FrameRate = s.FrameRate;
    status.WinStretch = s.WinStretch;
    status.XVIMode = s.XVIMode;
    status.JoyKey = s.JoyKey;
    status.JoyKeyReverse = s.JoyKeyReverse;
    status.JoyKeyJoy2 = s.JoyKeyJoy2;
    status.FDDStatWin = s.FDDStatWin;
    status.FDDStatFullScr = s.FDDStatFullScr;
    status.WinScale = s.WinScale;
    status.WinAspect = s.WinAspect;
}

// A serial of 0 counts as different, so the first `publish` always delivers a snapshot, even if
// every value equals its default.
bool MachineStatus::differs(const MachineControl& control, const MachineStatus& status) {
    const Settings& s = control.settings();
    const Rect picture = control.picture_rect();
    // The drives' generation advances with every change the status display or the
    // drive menu shows, so their texts need no comparing.
    return status.serial == 0 || !(control.content_size() == status.content) || picture.x != status.picture.x ||
           picture.y != status.picture.y || picture.w != status.picture.w || picture.h != status.picture.h ||
           control.drive_status_generation() != status.drive_generation || control.no_wait() != status.no_wait ||
           s.FrameRate != status.FrameRate || s.WinStretch != status.WinStretch || s.XVIMode != status.XVIMode ||
           s.JoyKey != status.JoyKey || s.JoyKeyReverse != status.JoyKeyReverse || s.JoyKeyJoy2 != status.JoyKeyJoy2 ||
           s.FDDStatWin != status.FDDStatWin || s.FDDStatFullScr != status.FDDStatFullScr ||
           s.WinScale != status.WinScale || s.WinAspect != status.WinAspect ||
           control.pixel_aspect() != status.pixel_aspect;
}

// ---- MachineThread ----

MachineThread::MachineThread(MachineControl& control, Waker waker, void* context)
    : control_(control), clock_(control.host().clock), waker_(waker), waker_context_(context) {}

MachineThread::~MachineThread() { stop(); }

void MachineThread::start() {
    if (running_) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // These flags may be left over from an earlier run. `paused_` is not reset, so a pause
        // asked for before the start holds from the first frame.
        stop_ = stopped_ = false;
        hold_wanted_ = parked_ = false;
    }
    // What start-up left for the UI goes out before the first frame.
    publish();
    running_ = true;
    thread_ = std::thread([this] { loop(); });
}

bool MachineThread::stop() {
    if (!running_) return true;
    if (!can_wait()) return false;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The loop tests this flag only after emptying the queue, which is why commands already
        // sent are still carried out.
        stop_ = true;
        machine_woken_.notify_all();
        // Joining straight away could hang: the work being finished may make a host call that only
        // this thread can answer.
        ui_wait(lock, [this] { return stopped_; });
    }
    thread_.join();
    running_ = false;
    // A hold counted meanwhile stays counted; it now stands for the UI's ownership.
    return true;
}

bool MachineThread::owned_here() const {
    // Tested first so that the machine's thread never reads `running_` and `holds_`, which belong
    // to the UI and have no lock.
    if (on_machine_thread()) return true;
    return !running_ || holds_ > 0;
}

// ---- Commands ----

void MachineThread::post(Command command) {
    if (owned_here()) {
        command(control_);
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(Item{std::move(command), nullptr});
    ++sent_;
    machine_woken_.notify_all();
}

bool MachineThread::call_command(Command command) {
    if (owned_here()) {
        command(control_);
        return true;
    }
    // Nothing has been queued at this point, so a false return here means that the command will
    // not run.
    if (!can_wait()) return false;
    std::unique_lock<std::mutex> lock(mutex_);
    // The queue keeps a pointer to this local. It stays valid because the function does not return
    // before the flag is set or the thread has stopped, both of which happen under `mutex_`.
    bool done = false;
    queue_.push_back(Item{std::move(command), &done});
    ++sent_;
    machine_woken_.notify_all();
    ui_wait(lock, [&] { return done || stopped_; });
    return done;
}

void MachineThread::settle() {
    if (owned_here() || !can_wait()) return;
    std::unique_lock<std::mutex> lock(mutex_);
    // The counts catch commands still queued or running: with 3 sent and 2 carried out the wait
    // goes on. `working_` also covers a frame or speed tick under way.
    ui_wait(lock, [this] { return stopped_ || (carried_out_ == sent_ && !working_); });
}

void MachineThread::pause() {
    std::unique_lock<std::mutex> lock(mutex_);
    // While the UI is answering a host call this only sets the flag and returns, as the work that
    // made the call cannot finish before the answer.
    paused_ = true;
    machine_woken_.notify_all();
    // A frame under way runs to its end; no other starts once the thread has seen
    // the flag, which it reads before every frame.
    if (running_ && holds_ == 0 && can_wait()) ui_wait(lock, [this] { return stopped_ || !working_; });
}

void MachineThread::resume() {
    std::lock_guard<std::mutex> lock(mutex_);
    paused_ = false;
    machine_woken_.notify_all();
}

bool MachineThread::paused() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return paused_;
}

void MachineThread::run_frames(int frames) {
    // The frames form a single command, so no other command comes between them. Each one still
    // publishes its news.
    call([this, frames](MachineControl&) {
        for (int i = 0; i < frames; ++i) frame();
    });
}

// ---- Holding ----

bool MachineThread::hold() {
    // When the thread does not run, or a hold is already in force, there is nothing to park and
    // counting is enough.
    if (holds_ > 0 || owned_here()) {
        ++holds_;
        return true;
    }
    if (!can_wait()) return false;
    std::unique_lock<std::mutex> lock(mutex_);
    hold_wanted_ = true;
    machine_woken_.notify_all();
    ui_wait(lock, [this] { return parked_ || stopped_; });
    // The thread may still be in the park of the last hold, not having seen its
    // release: what was sent since is carried out here, in order, before the UI
    // has the machine.
    while (!queue_.empty()) {
        Item item = std::move(queue_.front());
        queue_.pop_front();
        // The command may call methods that lock `mutex_`. `holds_` has not been raised yet, so a
        // command it posts is queued and picked up by this same loop.
        lock.unlock();
        item.command(control_);
        lock.lock();
        ++carried_out_;
        if (item.done) *item.done = true;
    }
    ++holds_;
    return true;
}

void MachineThread::release() {
    if (holds_ == 0) return;
    if (--holds_ > 0) return;
    // What the UI changed while it had the machine is shown, and what the machine
    // reported meanwhile is passed on.
    publish();
    if (!running_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    // This flag, not `holds_`, keeps the thread parked, so the `publish` above still had the
    // machine to itself.
    hold_wanted_ = false;
    machine_woken_.notify_all();
}

// ---- What the machine has for the UI ----

void MachineThread::serve_host_calls() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (host_call_ && !host_call_->taken) serve(lock);
}

void MachineThread::serve(std::unique_lock<std::mutex>& lock) {
    HostCall* call = host_call_;
    // Marked before unlocking, so that a nested wait or `serve_host_calls` during the answer does
    // not run the same call again.
    call->taken = true;
    ++serving_;
    // The answer may take long and may call back into methods that lock `mutex_`.
    lock.unlock();
    call->run(call->context);
    lock.lock();
    --serving_;
    // `call` lives on the stack of the waiting machine thread, which may return as soon as it sees
    // `done` and gets the lock. Nothing may touch it after the lock is next let go.
    call->done = true;
    host_call_ = nullptr;
    machine_woken_.notify_all();
}

bool MachineThread::take_status(MachineStatus& status) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (status_.serial == status.serial) return false;
    status = status_;
    return true;
}

std::vector<std::string> MachineThread::take_reports() {
    std::lock_guard<std::mutex> lock(mutex_);
    return outbox_.take();
}

bool MachineThread::take_title(std::string& title) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the latest title is kept: two set between takes give the UI the second one.
    if (!title_fresh_) return false;
    title = std::string(text_of(title_));
    title_fresh_ = false;
    return true;
}

// ---- The machine's side ----

void MachineThread::run_on_ui_erased(void (*run)(void*), void* context) {
    if (!on_machine_thread()) {
        run(context);
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // The record can live on the stack because this function waits until it is done. For the same
    // reason one pointer is enough: the machine cannot make a second call meanwhile.
    HostCall call{run, context};
    host_call_ = &call;
    // Reaches a UI blocked in `ui_wait`; the waker below reaches one that is in its own event
    // handling.
    ui_woken_.notify_all();
    lock.unlock();
    // Even while the UI has not taken the last news: it may be waiting inside the
    // handling of it (a report's box) for an event to come.
    wake_pending_.store(true, std::memory_order_release);
    if (waker_) waker_(waker_context_);
    // The UI may have answered already while the lock was free; `done` is then set and the wait
    // ends at once.
    lock.lock();
    machine_woken_.wait(lock, [&] { return call.done; });
}

void MachineThread::show_title(std::string_view title) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        copy_text(title_, title);
        title_fresh_ = true;
    }
    wake();
}

void MachineThread::wake() {
    // Only the first news after `begin_news` calls the waker. The UI must therefore clear the flag
    // before it takes anything, or news arriving in between would go unannounced.
    if (!wake_pending_.exchange(true, std::memory_order_acq_rel) && waker_) waker_(waker_context_);
}

void MachineThread::publish() {
    bool news = false;
    // The pictures already lie in `pictures_`, so a changed count only has to wake the UI.
    const uint64_t pictures = pictures_.published();
    if (pictures != pictures_seen_) {
        pictures_seen_ = pictures;
        news = true;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (control_.reports_waiting() > 0) {
            control_.drain_reports([this](std::string_view text) { outbox_.report(text); });
            news = true;
        }
        if (MachineStatus::differs(control_, status_)) {
            MachineStatus::capture(control_, status_);
            // `take_status` recognises a new snapshot by this number alone, so every change to
            // `status_` must advance it.
            ++status_.serial;
            news = true;
        }
    }
    if (news) wake();
}

void MachineThread::frame() {
    control_.run_frame();
    // Relaxed order is enough for a plain count that no other data depends on.
    frames_.fetch_add(1, std::memory_order_relaxed);
    publish();
}

// Entered and left with the lock held and, on leaving, an empty queue. The lock is open while a
// command runs, so that the UI can send more and host calls can get through.
void MachineThread::run_commands(std::unique_lock<std::mutex>& lock) {
    while (!queue_.empty()) {
        Item item = std::move(queue_.front());
        queue_.pop_front();
        working_ = true;
        lock.unlock();
        item.command(control_);
        // Published before `done` is set, so that a UI returning from `call` can already take the
        // status the command led to.
        publish();
        lock.lock();
        working_ = false;
        ++carried_out_;
        if (item.done) *item.done = true;
        ui_woken_.notify_all();
    }
}

void MachineThread::measure_speed(uint32_t now_ms, bool fresh) {
    const uint64_t frames = frames_.load(std::memory_order_relaxed);
    const uint64_t time = control_.emulated_time();
    // Unsigned subtraction gives the right interval even when the millisecond clock has wrapped
    // round in between.
    const uint32_t ms = now_ms - measured_ms_;
    if (!fresh && ms > 0) {
        // Emulated time is in 100 ns units: ten thousand to the millisecond.
        constexpr uint64_t kTimePerMs = 10000;
        // For example, 500 ms of host time with 5,000,000 units emulated gives 5,000,000 * 1000 /
        // (500 * 10000) = 1000, which is real time.
        const uint64_t permille = (time - measured_time_) * 1000 / (uint64_t(ms) * kTimePerMs);
        // The 10000 is 1000 ms to the second times ten for tenths: 30 frames in 500 ms give 600,
        // or 60.0 a second.
        const uint64_t fps_tenths = (frames - measured_frames_) * 10000 / ms;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            status_.speed_permille = uint32_t(std::min<uint64_t>(permille, UINT32_MAX));
            status_.fps_tenths = uint32_t(std::min<uint64_t>(fps_tenths, UINT32_MAX));
            ++status_.speed_ticks;
            ++status_.serial;
        }
        wake();
    }
    // Also done after a standstill, so that the skipped stretch does not count in the next
    // measurement.
    measured_ms_ = now_ms;
    measured_frames_ = frames;
    measured_time_ = time;
}

void MachineThread::loop() {
    machine_thread_.store(std::this_thread::get_id(), std::memory_order_release);
    std::unique_lock<std::mutex> lock(mutex_);
    bool fresh_pacing = true;
    bool fresh_speed = true;  // the machine stood still since the last speed tick
    uint32_t next_tick = 0;
    for (;;) {
        // Commands come before the stop and hold tests, and the lock stays held from the empty
        // queue to those tests, so nothing sent earlier is passed over.
        run_commands(lock);
        if (stop_) break;
        if (hold_wanted_) {
            parked_ = true;
            ui_woken_.notify_all();
            // New commands do not end this wait, because the UI owns the machine and runs its own
            // directly.
            machine_woken_.wait(lock, [this] { return !hold_wanted_ || stop_; });
            parked_ = false;
            fresh_speed = true;
            continue;
        }
        if (paused_) {
            // A UI in `pause` or `settle` may be waiting for the thread to come to rest.
            ui_woken_.notify_all();
            machine_woken_.wait(lock, [this] { return stop_ || hold_wanted_ || !paused_ || !queue_.empty(); });
            fresh_speed = true;
            continue;
        }
        // Periods that pass while the machine stands still (held, paused, or waiting
        // for an answer) are not caught up: the pacing credits them all at once and
        // the frame that follows clears them, so one frame comes at once and the
        // next on time.
        const uint32_t now = clock_.ticks_ms();
        if (fresh_pacing) {
            control_.restart_pacing(now);
            next_tick = now + kSpeedTickMs;
            fresh_pacing = false;
        }
        // The signed difference survives the clock's wrap: with `next_tick` at 100 and `now` 16 ms
        // before the wrap it is -116, so the tick is not yet due.
        const bool tick_due = int32_t(now - next_tick) >= 0;
        const bool frame_due = !tick_due && control_.frame_due(now);
        if (tick_due || frame_due) {
            working_ = true;
            // Frames and ticks run unlocked, since host calls, titles and `publish` take `mutex_`
            // themselves.
            lock.unlock();
            if (tick_due) {
                // Counted from `now`, not from the missed time, so late ticks are not made up in a
                // burst.
                next_tick = now + kSpeedTickMs;
                control_.speed_tick(now);
                measure_speed(now, fresh_speed);
                fresh_speed = false;
                publish();
            } else {
                frame();
            }
            lock.lock();
            working_ = false;
            ui_woken_.notify_all();
            continue;
        }
        // The tick is not due here, so `next_tick - now` lies between 1 and 500. With a frame due
        // in 7 ms and the tick in 120, the wait is 7. The minimum of 1 below keeps the loop from
        // spinning.
        const uint32_t wait = std::min(control_.ms_until_frame_due(now), next_tick - now);
        machine_woken_.wait_for(lock, std::chrono::milliseconds(std::max<uint32_t>(wait, 1)),
                                [this] { return stop_ || hold_wanted_ || paused_ || !queue_.empty(); });
    }
    stopped_ = true;
    // Cleared because the system may give a later thread the same id, which would then pass for
    // the machine's.
    machine_thread_.store(std::thread::id(), std::memory_order_release);
    ui_woken_.notify_all();
}

}  // namespace mivoda
