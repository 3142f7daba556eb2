// The machine on a thread of its own. The thread runs the frames, paced by the
// host's millisecond clock as the scheduler says (or back to back in No-Wait), and
// carries out the commands a front end sends it between two frames. What it has
// for the front end waits here until the front end's own thread takes it: finished
// pictures, the status the window and its menus show, the machine's reports and the
// window title. A host call the machine makes that only the front end's thread can
// answer (a question, a message box, a file dialog) is handed to that thread while
// the machine waits for the answer.
//
// Two threads meet here: the machine's, and the one that started it, called the UI
// below. While the thread runs, the UI never touches the machine itself: it sends
// commands, waits for one when it needs its result, or holds the machine, which
// stops the thread between two frames and gives the UI the machine until it lets
// go. Whenever the UI waits for the machine it answers the machine's host calls
// meanwhile, so the two never wait for each other.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include "core/diagnostics.h"
#include "core/host.h"
#include "core/settings.h"
#include "devices/floppy_image.h"
#include "machine/machine_control.h"

namespace mivoda {

// Finished pictures, from the thread that presents them to the one that shows them:
// three buffers, so that the presenting side always has one to copy the next
// picture into, one holds the newest finished picture, and the showing side keeps
// the one it shows until it takes a newer one. Neither side waits for the other.
class PictureExchange {
public:
    // The compositor's back buffer; no picture is larger.
    static constexpr int kMaxWidth = 800;
    static constexpr int kMaxHeight = 600;

    struct Picture {
        std::vector<uint16_t> pixels;  // width x height host pixels, rows one after another
        int width = 0;
        int height = 0;
        uint64_t number = 0;  // 1 for the first picture published, then counting up
    };

    PictureExchange();
    PictureExchange(const PictureExchange&) = delete;
    PictureExchange& operator=(const PictureExchange&) = delete;

    // The presenting side: copies `source` of `pixels` (rows `stride` pixels apart)
    // into the free buffer and makes it the newest picture. A rectangle is cut to
    // kMaxWidth x kMaxHeight; an empty one publishes nothing.
    void publish(const uint16_t* pixels, int stride, Rect source);
    // How many pictures were published (the presenting side's count).
    uint64_t published() const { return published_; }

    // The showing side: the newest picture published since the last take, or null.
    // It stays as it is until the next take.
    const Picture* take();

private:
    static constexpr unsigned kFresh = 4;  // the ready buffer holds a picture not yet taken
    static constexpr unsigned kIndexMask = 3;

    std::array<Picture, 3> buffers_;
    unsigned writing_ = 0;            // the presenting side's buffer
    unsigned showing_ = 1;            // the showing side's buffer
    std::atomic<unsigned> ready_{2};  // the third one, and kFresh
    uint64_t published_ = 0;
};

// What the window, its menus and the status display show of the machine, as the
// machine last published it. Each drive's texts are copies, so the snapshot stays
// valid whatever the machine does meanwhile.
struct MachineStatus {
    struct Drive {
        uint8_t access_lamp = 0;  // 0 off, 1 green, 2 red
        bool eject_lamp = false;
        bool menu_enabled = true;
        std::array<char, kImagePathMax> name{};
        std::array<char, kImagePathMax> image_path{};
        std::array<char, kImagePathMax> pending_path{};
        // The drive as MachineControl::drive shows it; its texts point into this record.
        FloppyDriveView view() const;
    };

    uint64_t serial = 0;  // counts the snapshots published; 0: none yet
    ContentSize content;
    Rect picture;
    double pixel_aspect = 1.0;
    std::array<Drive, kFloppyMenuDrives> drives{};
    uint32_t drive_generation = 0;
    bool no_wait = false;
    // The settings the menus' check marks and the status display follow.
    uint8_t FrameRate = kFrameRateAuto;
    int32_t WinStretch = 1;
    uint8_t XVIMode = 0;
    bool JoyKey = false;
    bool JoyKeyReverse = false;
    bool JoyKeyJoy2 = false;
    bool FDDStatWin = true;
    bool FDDStatFullScr = true;
    int32_t WinScale = 1;
    int32_t WinAspect = 0;
    // The speed display, measured over each speed tick the machine ran through:
    // emulated time against the host's in thousandths (1000: real time) and the
    // frames run per host second in tenths. `speed_ticks` counts the measurements;
    // 0: none yet.
    uint32_t speed_permille = 0;
    uint32_t fps_tenths = 0;
    uint32_t speed_ticks = 0;

    // The machine's status now (the caller must own the machine); `serial` is left alone.
    static void capture(const MachineControl& control, MachineStatus& status);
    // Whether `capture` would change anything but the serial.
    static bool differs(const MachineControl& control, const MachineStatus& status);
};

class MachineThread {
public:
    using Command = std::function<void(MachineControl&)>;
    // Called on the machine's thread when something waits for the UI. It must only
    // make the UI's thread call `begin_news` and take what it wants soon (write to a
    // pipe, post an event); it never waits for the UI. Calls are spared while the
    // UI has not begun taking the news of the previous one.
    using Waker = void (*)(void* context);
    // How often the speed display is brought up to date.
    static constexpr uint32_t kSpeedTickMs = 500;
    // The longest window title kept; a longer one is cut between characters.
    static constexpr size_t kTitleMax = 255;

    MachineThread(MachineControl& control, Waker waker, void* context);
    // Stops the thread if it still runs.
    ~MachineThread();
    MachineThread(const MachineThread&) = delete;
    MachineThread& operator=(const MachineThread&) = delete;

    // ---- Running (the UI's thread) ----
    // The machine has started; the thread begins its frames (none while paused). The
    // thread that calls this is the UI from now on.
    void start();
    // The thread finishes what it is doing, carries out the commands sent so far,
    // and ends; the machine is then the UI's again. False, with the thread still
    // running, when the UI cannot wait now (see `can_wait`).
    bool stop();
    bool running() const { return running_; }
    bool on_machine_thread() const {
        return machine_thread_.load(std::memory_order_acquire) == std::this_thread::get_id();
    }
    // Whether the calling thread may use the machine directly now: the machine's
    // own thread, or the UI while the thread does not run or the UI holds it.
    bool owned_here() const;
    // Frames run by the thread since it was made (commands' frames included).
    uint64_t frames_run() const { return frames_.load(std::memory_order_relaxed); }

    // ---- Commands (the UI's thread) ----
    // Carried out between two frames, in the order sent; at once where the caller
    // owns the machine.
    void post(Command command);
    // Carries out `f` as `post` does and waits for it (answering the machine's host
    // calls meanwhile). Returns f's result, or for a void `f` true; nothing (false)
    // when the UI cannot wait now.
    template <class F>
    auto call(F&& f) {
        using R = std::invoke_result_t<F&, MachineControl&>;
        if constexpr (std::is_void_v<R>) {
            return call_command([&f](MachineControl& m) { f(m); });
        } else {
            std::optional<R> result;
            call_command([&f, &result](MachineControl& m) { result.emplace(f(m)); });
            return result;
        }
    }
    // Waits until every command sent so far has been carried out (and nothing runs
    // on the machine's thread but the frames). While the thread is paused the
    // machine is then the UI's until it sends the next command.
    void settle();
    // Frames stop after the one running (the call waits for it) and go on at
    // `resume`; commands are still carried out meanwhile. The time stood still is
    // not owed to the guest: one frame follows at once, the next on time.
    void pause();
    void resume();
    bool paused() const;
    // Runs `frames` frames now, one after another without pacing, whether paused or
    // not, and returns when they are done.
    void run_frames(int frames);

    // ---- Holding (the UI's thread) ----
    // Stops the thread between two frames, after the commands sent before; until the
    // matching `release` the UI may use the machine directly, and what it sends runs
    // at once on its own thread. Holds nest. False, with nothing held, when the UI
    // cannot wait now.
    bool hold();
    // The machine's status and reports are published, then the thread goes on.
    void release();
    bool held() const { return holds_ > 0; }
    // False while the UI is answering a host call of the machine's: the machine
    // waits for that answer, so the UI must not wait for the machine.
    bool can_wait() const { return serving_ == 0; }

    // ---- What the machine has for the UI (the UI's thread) ----
    // Called first whenever the UI takes the news: the waker may call again.
    void begin_news() { wake_pending_.store(false, std::memory_order_release); }
    // Answers the host call the machine waits on, if any.
    void serve_host_calls();
    // Copies the newest status into `status` when it is newer than what `status` holds.
    bool take_status(MachineStatus& status);
    // The reports published since the last take, oldest first.
    std::vector<std::string> take_reports();
    // The window title set since the last take.
    bool take_title(std::string& title);
    PictureExchange& pictures() { return pictures_; }

    // ---- For the host's implementation (the machine's thread) ----
    // Runs `f` on the UI's thread and waits until it has; where the caller is not
    // the machine's thread, runs it at once. Nothing is allocated.
    template <class F>
    void run_on_ui(F&& f) {
        using Fn = std::remove_cvref_t<F>;
        run_on_ui_erased([](void* p) { (*static_cast<Fn*>(p))(); }, const_cast<Fn*>(&f));
    }
    // The window title becomes `title`; the UI takes it when it takes the news.
    void show_title(std::string_view title);

private:
    struct Item {
        Command command;
        bool* done = nullptr;  // set once carried out, for `call`
    };
    struct HostCall {
        void (*run)(void*) = nullptr;
        void* context = nullptr;
        bool taken = false;  // the UI is answering it
        bool done = false;
    };

    void loop();
    // At a speed tick: the speed since the last one goes into the status, unless
    // the machine stood still meanwhile (`fresh`); either way the next measurement
    // starts now.
    void measure_speed(uint32_t now_ms, bool fresh);
    void run_commands(std::unique_lock<std::mutex>& lock);
    void frame();
    // Passes the machine's reports, a changed status and a new picture on to the UI.
    // The caller owns the machine.
    void publish();
    void wake();
    bool call_command(Command command);
    void run_on_ui_erased(void (*run)(void*), void* context);
    // The UI waits until `ready`, answering the machine's host calls meanwhile.
    template <class Ready>
    void ui_wait(std::unique_lock<std::mutex>& lock, Ready ready) {
        while (!ready()) {
            if (host_call_ && !host_call_->taken) {
                serve(lock);
                continue;
            }
            ui_woken_.wait(lock);
        }
    }
    void serve(std::unique_lock<std::mutex>& lock);

    MachineControl& control_;
    HostClock& clock_;
    const Waker waker_;
    void* const waker_context_;
    PictureExchange pictures_;
    uint64_t pictures_seen_ = 0;  // the owner's: pictures already announced
    // Where the speed measurement started: host time, frames run, emulated time.
    uint32_t measured_ms_ = 0;
    uint64_t measured_frames_ = 0;
    uint64_t measured_time_ = 0;

    // The UI's own.
    bool running_ = false;
    int holds_ = 0;
    int serving_ = 0;
    std::thread thread_;
    std::atomic<std::thread::id> machine_thread_{};
    std::atomic<uint64_t> frames_{0};
    std::atomic<bool> wake_pending_{false};

    // Shared, under `mutex_`. The machine's thread waits on `machine_woken_`, the
    // UI on `ui_woken_`.
    mutable std::mutex mutex_;
    std::condition_variable machine_woken_;
    std::condition_variable ui_woken_;
    std::deque<Item> queue_;
    uint64_t sent_ = 0;
    uint64_t carried_out_ = 0;
    bool working_ = false;  // the thread runs a frame, a command or the speed tick
    bool stop_ = false;
    bool stopped_ = false;
    bool hold_wanted_ = false;
    bool parked_ = false;
    bool paused_ = false;
    HostCall* host_call_ = nullptr;
    MachineStatus status_;
    DiagnosticsLog outbox_;
    std::array<char, kTitleMax + 1> title_{};
    bool title_fresh_ = false;
};

}  // namespace mivoda
