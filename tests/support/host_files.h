// Host file situations for the tests: a directory made read-only (for root too),
// and a guard for code that must not wait on a FIFO.
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace mivoda::test {

// `dir` made read-only where it is, by a read-only bind mount of it over itself,
// for as long as the object lives: root ignores permission bits but not a
// read-only file system. `mounted()` is false where this process may not mount.
class ReadOnlyMount {
public:
    explicit ReadOnlyMount(const std::filesystem::path& dir) : dir_(dir) {
        if (::mount(dir_.c_str(), dir_.c_str(), nullptr, MS_BIND, nullptr) != 0) return;
        bound_ = true;
        mounted_ = ::mount(nullptr, dir_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    }
    ~ReadOnlyMount() {
        if (bound_) ::umount2(dir_.c_str(), MNT_DETACH);
    }
    ReadOnlyMount(const ReadOnlyMount&) = delete;
    ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;
    bool mounted() const { return mounted_; }

private:
    std::filesystem::path dir_;
    bool bound_ = false;
    bool mounted_ = false;
};

// `dir` read-only for as long as the object lives: an ordinary user loses the
// write permission, root gets a read-only mount. `active()` is false when neither
// could be had (the test then skips).
class ReadOnlyDir {
public:
    explicit ReadOnlyDir(const std::filesystem::path& dir) : dir_(dir) {
        if (::geteuid() == 0) {
            mount_ = std::make_unique<ReadOnlyMount>(dir);
            active_ = mount_->mounted();
            return;
        }
        struct stat st {};
        if (::stat(dir.c_str(), &st) != 0) return;
        mode_ = st.st_mode & 07777;
        active_ = ::chmod(dir.c_str(), mode_ & ~mode_t(0222)) == 0;
    }
    ~ReadOnlyDir() {
        if (active_ && !mount_) ::chmod(dir_.c_str(), mode_);
    }
    ReadOnlyDir(const ReadOnlyDir&) = delete;
    ReadOnlyDir& operator=(const ReadOnlyDir&) = delete;
    bool active() const { return active_; }

private:
    std::filesystem::path dir_;
    std::unique_ptr<ReadOnlyMount> mount_;
    mode_t mode_ = 0;
    bool active_ = false;
};

// Runs `work` on a thread of its own. Should it not end within `patience`, every
// reader still waiting on one of `fifos` is let go (a writer opens the FIFO and
// closes it again, which ends the reader's wait with an empty file), as often as
// it takes. True when no reader had to be let go: the work never waited on a FIFO.
// So a test of code that blocks fails instead of hanging.
inline bool runs_without_waiting_on(const std::vector<std::filesystem::path>& fifos, const std::function<void()>& work,
                                    std::chrono::milliseconds patience = std::chrono::seconds(5)) {
    std::atomic<bool> done{false};
    std::thread runner([&] {
        work();
        done = true;
    });
    const auto start = std::chrono::steady_clock::now();
    bool waited = false;
    while (!done) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (std::chrono::steady_clock::now() - start < patience) continue;
        for (const std::filesystem::path& fifo : fifos) {
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) continue;  // no reader there
            waited = true;
            ::close(fd);
        }
    }
    runner.join();
    return !waited;
}

}  // namespace mivoda::test
