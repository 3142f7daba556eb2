// The machine on its own thread against a front end without a toolkit: the test's
// thread is the UI. It sends commands and takes the pictures, the status and the
// reports; it holds, pauses and waits for the machine while the machine asks it
// questions; and the host's sound player drains the machine's audio ring on a
// third thread. Built for ThreadSanitizer as well (the `tsan` label).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devices/keyboard.h"
#include "machine/machine.h"
#include "machine/machine_control.h"
#include "machine/machine_thread.h"
#include "support/report_program.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The busy program's results (tests/programs/ipl_busy.S).
constexpr uint32_t kBusyFrames = 0x1004;
constexpr uint32_t kBusyKeyBytes = 0x1024;

// The host of a front end whose UI is the test's thread: what needs the UI is
// handed to it through the machine thread; the picture goes to the exchange; the
// sound ring is played by a thread of its own, as a card's callback would.
class ThreadHost final : public HostServices {
public:
    ThreadHost() : t0_(Clock::now()) {}
    ~ThreadHost() { stop_player(); }

    MachineThread* thread = nullptr;
    // The UI's: what it showed and answered (read on the UI thread only).
    std::vector<std::string> messages, questions;
    bool answer = false;
    // Something to do on the UI while it answers a question (before answering).
    std::function<void()> while_asked;

    bool on_machine() const { return thread && thread->on_machine_thread(); }

    void message_box(std::string_view text) override {
        if (on_machine()) return thread->run_on_ui([&] { message_box(text); });
        messages.emplace_back(text);
    }
    bool ask_yes_no(std::string_view text) override {
        if (on_machine()) {
            bool a = false;
            thread->run_on_ui([&] { a = ask_yes_no(text); });
            return a;
        }
        questions.emplace_back(text);
        if (while_asked) while_asked();
        return answer;
    }
    void set_title(std::string_view title) override {
        if (on_machine()) thread->show_title(title);
    }
    uint32_t ticks_ms() override {
        return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0_).count());
    }
    LocalTime local_time() override { return LocalTime{2024, 5, 6, 1, 7, 8, 9}; }

    bool display_init() override { return true; }
    void display_release() override {}
    PixelFormat pixel_format() const override { return PixelFormat{}; }
    void present(const uint16_t* back_buffer, int stride, Rect source) override {
        if (thread) thread->pictures().publish(back_buffer, stride, source);
    }

    bool audio_open(int rate, int latency) override {
        if (!ring_.allocate(AudioRing::capacity_for(uint32_t(rate), uint32_t(latency)), uint32_t(latency)))
            return false;
        rate_ = rate;
        return true;
    }
    void audio_close() override {
        stop_player();
        ring_.release();
    }
    void audio_play() override {
        if (player_.joinable()) return;
        playing_ = true;
        player_ = std::thread([this] {
            // 10 ms of frames every 10 ms, whatever the machine does.
            std::vector<int16_t> out(size_t(rate_ / 100) * AudioRing::kChannels);
            while (playing_.load()) {
                ring_.play(out.data(), uint32_t(rate_ / 100));
                played_ += uint64_t(rate_ / 100);
                std::this_thread::sleep_for(10ms);
            }
        });
    }
    void audio_stop() override { stop_player(); }
    AudioRing* audio_ring() override { return ring_.capacity() ? &ring_ : nullptr; }
    uint64_t frames_played() const { return played_.load(); }

private:
    void stop_player() {
        playing_ = false;
        if (player_.joinable()) player_.join();
    }

    Clock::time_point t0_;
    AudioRing ring_;
    int rate_ = 0;
    std::thread player_;
    std::atomic<bool> playing_{false};
    std::atomic<uint64_t> played_{0};
};

// The UI's side of the waker: the machine's thread rings, the UI wakes.
struct Bell {
    std::mutex mutex;
    std::condition_variable rung;
    bool ringing = false;
    static void ring(void* self) {
        auto* b = static_cast<Bell*>(self);
        std::lock_guard<std::mutex> lock(b->mutex);
        b->ringing = true;
        b->rung.notify_all();
    }
    // Waits up to `most` for a ring.
    void wait(std::chrono::milliseconds most) {
        std::unique_lock<std::mutex> lock(mutex);
        rung.wait_for(lock, most, [this] { return ringing; });
        ringing = false;
    }
};

// A started machine with its thread, and the UI's loop over it.
class MachineThreadTest : public ::testing::Test {
protected:
    void start_with(const std::vector<uint8_t>& ipl) {
        test::write_file(dir / "iplrom.dat", ipl);
        test::write_file(dir / "cgrom.dat", std::vector<uint8_t>(Bus::kCgRomSize, 0));
        machine = std::make_unique<Machine>(bundle, dir.path());
        control = std::make_unique<MachineControl>(*machine);
        control->load_configuration();
        control->settings().FrameRate = 1;  // every frame presented
        control->settings().SampleRate = 22050;
        ASSERT_TRUE(control->start());
        thread = std::make_unique<MachineThread>(*control, &Bell::ring, &bell);
        host.thread = thread.get();
        thread->start();
    }
    void TearDown() override {
        if (!thread) return;
        EXPECT_TRUE(thread->stop());
        control->shutdown();
    }

    // What the UI does whenever it is woken: answer, take the picture, the status,
    // the reports and the title.
    void take_news() {
        thread->begin_news();
        thread->serve_host_calls();
        if (const PictureExchange::Picture* p = thread->pictures().take()) {
            ++pictures;
            picture_size = {p->width, p->height};
            EXPECT_GT(p->number, last_picture);
            last_picture = p->number;
        }
        thread->take_status(status);
        for (std::string& r : thread->take_reports()) reports.push_back(std::move(r));
        thread->take_title(title);
    }
    // The UI's event loop until `done` (or ten seconds).
    template <class Done>
    bool pump_until(Done done) {
        const auto until = Clock::now() + 10s;
        while (!done()) {
            if (Clock::now() > until) return false;
            bell.wait(20ms);
            take_news();
        }
        return true;
    }
    void pump_for(std::chrono::milliseconds ms) {
        const auto until = Clock::now() + ms;
        pump_until([&] { return Clock::now() >= until; });
    }
    uint32_t guest_long(MachineControl& m, uint32_t address) {
        uint32_t v = 0;
        for (uint32_t i = 0; i < 4; ++i) v = v << 8 | m.read_memory(address + i);
        return v;
    }
    // The guest's long at `address`, read on the machine's thread between frames.
    uint32_t read_long(uint32_t address) {
        return thread->call([&](MachineControl& m) { return guest_long(m, address); }).value_or(0);
    }

    test::TempDir dir;
    ThreadHost host;
    Host bundle = host.host();
    std::unique_ptr<Machine> machine;
    std::unique_ptr<MachineControl> control;
    Bell bell;
    std::unique_ptr<MachineThread> thread;

    int pictures = 0;
    uint64_t last_picture = 0;
    std::pair<int, int> picture_size;
    MachineStatus status;
    std::vector<std::string> reports;
    std::string title;
};

TEST_F(MachineThreadTest, RunsFramesOnItsOwnAndHandsOverPicturesStatusTitleAndSound) {
    start_with(test::read_file(test::test_program("ipl_busy")));
    ASSERT_TRUE(pump_until([&] { return thread->frames_run() >= 60 && pictures >= 2 && !title.empty(); }));
    EXPECT_NE(status.serial, 0u);
    EXPECT_EQ(status.content, (ContentSize{768, 512}));
    EXPECT_EQ(picture_size, (std::pair<int, int>{512, 512}));  // the busy program's 512 x 512 screen
    EXPECT_EQ(title.rfind("Mivoda v", 0), 0u) << title;
    const uint32_t guest_frames = read_long(kBusyFrames);
    EXPECT_GT(guest_frames, 30u);
    // The player has been draining the machine's ring all along.
    EXPECT_GT(host.frames_played(), 0u);
    pump_for(100ms);
    EXPECT_GT(read_long(kBusyFrames), guest_frames) << "the guest goes on between the UI's calls";
}

TEST_F(MachineThreadTest, KeysSentAsCommandsReachTheGuest) {
    start_with(test::read_file(test::test_program("ipl_busy")));
    ASSERT_TRUE(pump_until([&] { return thread->frames_run() >= 5; }));
    const uint32_t before = read_long(kBusyKeyBytes);
    for (uint8_t vk : {uint8_t('A'), uint8_t('B'), uint8_t('C')}) {
        thread->post([vk](MachineControl& m) { m.key_down(vk, false); });
        thread->post([vk](MachineControl& m) { m.key_up(vk, false); });
    }
    ASSERT_TRUE(pump_until([&] { return read_long(kBusyKeyBytes) >= before + 6; }));
    EXPECT_EQ(read_long(kBusyKeyBytes), before + 6);
}

TEST_F(MachineThreadTest, AHoldStopsTheMachineBetweenFramesUntilReleased) {
    start_with(test::read_file(test::test_program("ipl_busy")));
    ASSERT_TRUE(pump_until([&] { return thread->frames_run() >= 5; }));
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(thread->hold());
        EXPECT_TRUE(thread->owned_here());
        // The UI has the machine: it reads it directly, and nothing moves.
        const uint64_t frames = thread->frames_run();
        const uint32_t guest = guest_long(*control, kBusyFrames);
        std::this_thread::sleep_for(60ms);
        EXPECT_EQ(thread->frames_run(), frames);
        EXPECT_EQ(guest_long(*control, kBusyFrames), guest);
        // What it sends meanwhile is carried out at once, on its own thread.
        bool ran = false;
        thread->post([&](MachineControl&) { ran = true; });
        EXPECT_TRUE(ran);
        thread->release();
        EXPECT_FALSE(thread->owned_here());
        ASSERT_TRUE(pump_until([&] { return thread->frames_run() > frames + 2; }));
    }
}

TEST_F(MachineThreadTest, WhatWasSentBeforeAHoldIsCarriedOutBeforeItIsGranted) {
    start_with(test::read_file(test::test_program("ipl_busy")));
    // Hold, let go, send, hold again at once: the thread may not have left its park
    // yet when the next hold comes, and what was sent in between still comes first.
    int carried_out = 0;
    ASSERT_TRUE(thread->hold());
    for (int i = 1; i <= 300; ++i) {
        thread->release();
        thread->post([&carried_out](MachineControl&) { ++carried_out; });
        ASSERT_TRUE(thread->hold());
        ASSERT_EQ(carried_out, i);
    }
    thread->release();
}

TEST_F(MachineThreadTest, PausedFramesStopWhileCommandsAreStillCarriedOut) {
    start_with(test::read_file(test::test_program("ipl_busy")));
    ASSERT_TRUE(pump_until([&] { return thread->frames_run() >= 5; }));
    thread->pause();
    const uint64_t frames = thread->frames_run();
    const uint32_t guest = read_long(kBusyFrames);  // a command, carried out while paused
    pump_for(100ms);
    EXPECT_EQ(thread->frames_run(), frames);
    EXPECT_EQ(read_long(kBusyFrames), guest);
    // Frames asked for run even so, exactly as many.
    thread->run_frames(3);
    EXPECT_EQ(thread->frames_run(), frames + 3);
    thread->settle();
    EXPECT_EQ(guest_long(*control, kBusyFrames), guest + 3);  // the UI's while paused and settled
    thread->resume();
    ASSERT_TRUE(pump_until([&] { return thread->frames_run() > frames + 10; }));
}

// The speed display's figures: emulated time against the host's, and the frames run
// per host second, which agree with each other through the frame's emulated length.
// A pause is not measured: the first figures after it are the machine's running
// speed, not the stand-still averaged in.
TEST_F(MachineThreadTest, SpeedIsMeasuredOnlyWhileTheMachineRuns) {
    start_with(test::read_file(test::test_program("ipl_busy")));
    ASSERT_TRUE(pump_until([&] { return status.speed_ticks >= 2; }));
    auto consistent = [&] {
        // fps x frame length (100 ns units) = emulated time per host second.
        const double frame = double(thread->call([](MachineControl& m) { return m.frame_time(); }).value_or(0));
        const double from_fps = status.fps_tenths / 10.0 * frame / 1e7;
        EXPECT_GT(status.speed_permille, 0u);
        EXPECT_NEAR(from_fps, status.speed_permille / 1000.0, 0.1 * status.speed_permille / 1000.0 + 0.02);
    };
    consistent();
    const uint32_t running = status.speed_permille;
    thread->pause();
    pump_for(1500ms);
    const uint32_t ticks = status.speed_ticks;
    thread->resume();
    ASSERT_TRUE(pump_until([&] { return status.speed_ticks > ticks; }));
    consistent();
    // Paced at real time, before and after; a measurement over the pause would be
    // a quarter of that at most.
    EXPECT_GT(status.speed_permille, running / 2) << running;
}

TEST_F(MachineThreadTest, SaveAndLoadStateWaitForTheirResult) {
    start_with(test::read_file(test::test_program("ipl_busy")));
    ASSERT_TRUE(pump_until([&] { return thread->frames_run() >= 10; }));
    const std::filesystem::path file = dir / "state.mvs";
    ASSERT_TRUE(thread->hold());
    const uint32_t saved_at = guest_long(*control, kBusyFrames);
    thread->release();
    // Saved and loaded on the machine's thread between two frames: a call waits for it.
    std::optional<uint32_t> at_save = thread->call([&](MachineControl& m) {
        const uint32_t now = guest_long(m, kBusyFrames);
        return m.save_state(file) ? now : 0;
    });
    ASSERT_TRUE(at_save && *at_save >= saved_at);
    ASSERT_TRUE(pump_until([&] { return read_long(kBusyFrames) > *at_save + 5; }));
    std::optional<uint32_t> after_load =
        thread->call([&](MachineControl& m) { return m.load_state(file) ? guest_long(m, kBusyFrames) : 0; });
    EXPECT_EQ(after_load, at_save);
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(MachineThreadTest, AQuestionFromACommandIsAnsweredOnTheUi) {
    start_with(test::read_file(test::test_program("ipl_busy")));
    host.answer = true;
    // Asked while the UI waits for the command: the wait answers it.
    std::optional<bool> answered = thread->call([](MachineControl& m) { return m.host().dialogs.ask_yes_no("one?"); });
    EXPECT_EQ(answered, std::optional<bool>(true));
    // Asked while the UI goes about its business: the waker brings it.
    bool second = false;
    host.answer = false;
    thread->post([&second](MachineControl& m) { second = !m.host().dialogs.ask_yes_no("two?"); });
    ASSERT_TRUE(pump_until([&] { return host.questions.size() == 2; }));
    thread->settle();
    EXPECT_TRUE(second);
    EXPECT_EQ(host.questions, (std::vector<std::string>{"one?", "two?"}));
}

// A guest that asks to boot from SRAM: the question comes in the middle of a frame,
// from inside the bus write, and the machine waits there for the answer.
std::vector<uint16_t> sram_boot_program() {
    return {0x13FC, 0x0031, 0x00E8, 0xE00D,          // move.b #$31,$E8E00D: SRAM writable
            0x13FC, 0x00B0, 0x00ED, 0x0018,          // move.b #$B0,$ED0018: boot from SRAM
            0x23FC, 0x4D41, 0x524B, 0x0000, 0x1000,  // move.l #"MARK",$1000
            0x60FE};                                 // bra.s *
}

TEST_F(MachineThreadTest, AQuestionFromInsideAFrameIsAnsweredWhileTheUiWaitsForAHold) {
    start_with(test::make_ipl_image(test::kReportProgramSsp, test::kReportProgramPc, sram_boot_program()));
    // While the question is up the UI cannot wait for the machine: it waits for it.
    bool could_wait = true, could_hold = true;
    host.while_asked = [&] {
        could_wait = thread->can_wait();
        could_hold = thread->hold();
        if (could_hold) thread->release();
    };
    host.answer = false;
    // The UI looks away long enough for the guest to ask; the hold is granted once
    // the question is answered and the frame has ended.
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(thread->hold());
    EXPECT_EQ(host.questions, std::vector<std::string>{kMsgSramBoot.english});
    EXPECT_FALSE(could_wait);
    EXPECT_FALSE(could_hold);
    EXPECT_EQ(guest_long(*control, 0x1000), 0x4D41524Bu) << "the guest went on past its question";
    EXPECT_EQ(control->read_memory(0xED0018), 0) << "refused: standard boot";
    thread->release();
}

TEST_F(MachineThreadTest, AReportFromAFrameComesToTheUiOnce) {
    start_with(test::make_ipl_image(test::kReportProgramSsp, test::kReportProgramPc, test::report_program()));
    ASSERT_TRUE(pump_until([&] { return !reports.empty() && thread->frames_run() >= 5; }));
    pump_for(50ms);
    EXPECT_EQ(reports, std::vector<std::string>{test::kReportedText});
    EXPECT_TRUE(host.messages.empty()) << "a report is the UI's to show, not a box from the machine";
}

TEST_F(MachineThreadTest, StopCarriesOutWhatWasSentAndHandsTheMachineBack) {
    start_with(test::read_file(test::test_program("ipl_busy")));
    int carried_out = 0;
    for (int i = 0; i < 20; ++i) thread->post([&carried_out](MachineControl&) { ++carried_out; });
    ASSERT_TRUE(thread->stop());
    EXPECT_EQ(carried_out, 20);
    EXPECT_FALSE(thread->running());
    EXPECT_TRUE(thread->owned_here());
    // With the thread gone a command runs at once, where it is sent.
    thread->post([&carried_out](MachineControl&) { ++carried_out; });
    EXPECT_EQ(carried_out, 21);
}

// ---- The picture exchange alone ----

TEST(PictureExchange, TakesTheNewestPictureCutToItsRectangle) {
    PictureExchange x;
    EXPECT_EQ(x.take(), nullptr);
    std::vector<uint16_t> back(800 * 600);
    for (size_t i = 0; i < back.size(); ++i) back[i] = uint16_t(i * 7);
    x.publish(back.data(), 800, Rect{16, 16, 512, 256});
    x.publish(back.data(), 800, Rect{20, 30, 100, 50});
    const PictureExchange::Picture* p = x.take();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->number, 2u);
    EXPECT_EQ(p->width, 100);
    EXPECT_EQ(p->height, 50);
    for (int y : {0, 49})
        for (int x0 : {0, 99}) EXPECT_EQ(p->pixels[size_t(y * 100 + x0)], back[size_t((30 + y) * 800 + 20 + x0)]);
    EXPECT_EQ(x.take(), nullptr) << "taken once";

    struct Case {
        const char* what;
        Rect r;
        int stride;
        bool published;
    } cases[] = {
        {"empty", {0, 0, 0, 10}, 800, false},
        {"left of the buffer", {-1, 0, 10, 10}, 800, false},
        {"wider than a row", {700, 0, 200, 10}, 800, false},
        {"larger than the back buffer", {0, 0, 900, 700}, 900, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint16_t> src(size_t(c.stride) * 700, 1);
        x.publish(src.data(), c.stride, c.r);
        const PictureExchange::Picture* q = x.take();
        EXPECT_EQ(q != nullptr, c.published);
        if (q) {
            EXPECT_EQ(std::make_pair(q->width, q->height), std::make_pair(800, 600));
        }
    }
}

TEST(PictureExchange, TheShowingSideNeverSeesAPictureBeingWritten) {
    PictureExchange x;
    constexpr int kPictures = 3000;
    std::thread presenter([&x] {
        std::vector<uint16_t> back(800 * 48);
        for (int n = 1; n <= kPictures; ++n) {
            std::fill(back.begin(), back.end(), uint16_t(n));
            const int w = 64 + n % 200;
            x.publish(back.data(), 800, Rect{0, 0, w, 48});
        }
    });
    uint64_t last = 0;
    int taken = 0;
    while (last < kPictures) {
        const PictureExchange::Picture* p = x.take();
        if (!p) {
            std::this_thread::yield();
            continue;
        }
        ++taken;
        ASSERT_GT(p->number, last);
        last = p->number;
        ASSERT_EQ(p->width, 64 + int(p->number % 200));
        const uint16_t want = uint16_t(p->number);
        for (int i = 0; i < p->width * p->height; ++i) ASSERT_EQ(p->pixels[size_t(i)], want) << "pixel " << i;
    }
    presenter.join();
    EXPECT_GT(taken, 0);
}

}  // namespace
}  // namespace mivoda
