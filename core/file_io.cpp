#include "core/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <new>
#include <string_view>

namespace mivoda {

namespace {

namespace fs = std::filesystem;

constexpr int kOpenReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
// Links followed at most on the way to a write target, as the kernel's own limit.
constexpr int kMaxLinks = 40;
// Names tried for a temporary file before giving up (each taken one means another
// writer got there first).
constexpr unsigned kTempAttempts = 100;
// Growth step while a file is read whose size the system did not tell in advance.
constexpr size_t kReadStep = 64 * 1024;
// The block a file on disk is compared with the bytes to be written in.
constexpr size_t kCompareBlock = 4096;

FileStatus from_errno() { return FileStatus{errno ? errno : EIO}; }

// Closes a descriptor on every way out of a function.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    // Closes now, so that the error of the close itself can be told.
    int close() { return fd_ >= 0 ? ::close(release()) : 0; }

private:
    int fd_;
};

// The directory a file lies in, as a path the system calls take.
fs::path directory_of(const fs::path& file) {
    fs::path dir = file.parent_path();
    return dir.empty() ? fs::path(".") : dir;
}

// A name for a temporary file in `dir`, unique enough with the attempt number:
// the process id and the time keep two writers apart.
fs::path temp_name(const fs::path& dir, const std::string& base, unsigned attempt) {
    const auto stamp = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    return dir / ("." + base + "." + std::to_string(::getpid()) + "." + std::to_string(stamp + attempt) + ".tmp");
}

// Creates a fresh temporary file in `dir`, write-only, with the mode the umask
// gives new files; `*name` is its path.
FileStatus create_temp(const fs::path& dir, const std::string& base, Fd& fd, fs::path* name) {
    for (unsigned attempt = 0; attempt < kTempAttempts; ++attempt) {
        *name = temp_name(dir, base, attempt);
        const int f = ::open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (f >= 0) {
            fd.reset(f);
            return {};
        }
        if (errno != EEXIST) return from_errno();
    }
    return FileStatus{EEXIST};
}

FileStatus write_all(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return from_errno();
        if (n == 0) return FileStatus{EIO};
        data += n;
        size -= size_t(n);
    }
    return {};
}

// Reads into store[0, size) until the file ends; `*got` the count.
FileStatus read_all(int fd, uint8_t* store, size_t size, size_t* got) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, store + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *got = done;
            return from_errno();
        }
        if (n == 0) break;
        done += size_t(n);
    }
    *got = done;
    return {};
}

}  // namespace

std::string FileStatus::reason() const {
    if (ok()) return {};
    if (error == kNotRegularFile) return "Not a regular file";
    return std::strerror(error);
}

FileStatus open_regular_file(const fs::path& path, int* fd) {
    *fd = -1;
    // A device is not even opened when the name already shows one: opening some
    // (a tape, a modem line) does something by itself.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return from_errno();
    if (!S_ISREG(st.st_mode)) return FileStatus{kNotRegularFile};
    // Non-blocking, and checked again on what was opened: the name may have been
    // swapped for a FIFO in between.
    Fd f(::open(path.c_str(), kOpenReadFlags));
    if (f.get() < 0) return from_errno();
    if (::fstat(f.get(), &st) != 0) return from_errno();
    if (!S_ISREG(st.st_mode)) return FileStatus{kNotRegularFile};
    *fd = f.release();
    return {};
}

FileStatus read_file_prefix(const fs::path& path, uint8_t* store, size_t size, size_t* got) {
    size_t count = 0;
    if (got) *got = 0;
    int raw = -1;
    FileStatus status = open_regular_file(path, &raw);
    if (!status.ok()) return status;
    Fd fd(raw);
    status = read_all(fd.get(), store, size, &count);
    if (got) *got = count;
    return status;
}

FileStatus read_whole_file(const fs::path& path, size_t max_size, std::vector<uint8_t>& out) {
    out.clear();
    int raw = -1;
    FileStatus status = open_regular_file(path, &raw);
    if (!status.ok()) return status;
    Fd fd(raw);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return from_errno();
    if (uintmax_t(st.st_size) > max_size) return FileStatus{EFBIG};
    try {
        // One byte beyond the size the file has now tells a file that grew
        // meanwhile; files the system gives no size for grow the store in steps.
        out.resize(size_t(st.st_size) + 1);
        size_t got = 0;
        for (;;) {
            size_t n = 0;
            status = read_all(fd.get(), out.data() + got, out.size() - got, &n);
            got += n;
            if (!status.ok()) break;
            if (got > max_size) {
                status = FileStatus{EFBIG};
                break;
            }
            if (got < out.size()) break;  // the end of the file
            out.resize(std::min(max_size + 1, out.size() + kReadStep));
        }
        out.resize(status.ok() ? got : 0);
    } catch (const std::bad_alloc&) {
        out.clear();
        out.shrink_to_fit();
        status = FileStatus{ENOMEM};
    }
    return status;
}

fs::path write_target(const fs::path& path, FileStatus* status) {
    if (status) *status = {};
    fs::path target = path;
    for (int links = 0; links <= kMaxLinks; ++links) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
        std::string to(size_t(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
        const ssize_t n = ::readlink(target.c_str(), to.data(), to.size());
        if (n < 0 || size_t(n) >= to.size()) return target;  // changed meanwhile: as it stands
        to.resize(size_t(n));
        const fs::path next(to);
        target = next.is_absolute() ? next : directory_of(target) / next;
    }
    if (status) *status = FileStatus{ELOOP};
    return target;
}

namespace {

// Whether the regular file at `target`, of `old_size` bytes, holds exactly `data`:
// compared a block at a time, so that no copy of the file is made.
bool holds_bytes(const fs::path& target, uintmax_t old_size, const void* data, size_t size) {
    if (old_size != size) return false;
    int raw = -1;
    if (!open_regular_file(target, &raw).ok()) return false;
    Fd fd(raw);
    const auto* expected = static_cast<const uint8_t*>(data);
    uint8_t block[kCompareBlock];
    for (size_t done = 0;;) {
        size_t got = 0;
        if (!read_all(fd.get(), block, sizeof block, &got).ok()) return false;
        // More bytes than expected: the file grew since its size was taken.
        if (got > size - done || std::memcmp(block, expected + done, got) != 0) return false;
        done += got;
        if (got < sizeof block) return done == size;
    }
}

FileStatus replace_file(const fs::path& target, const struct stat& old, bool had_old, const void* data, size_t size) {
    const fs::path dir = directory_of(target);
    FileStatus status;
    Fd fd;
    fs::path temp;
    status = create_temp(dir, target.filename().string(), fd, &temp);
    if (!status.ok()) return status;

    status = write_all(fd.get(), static_cast<const uint8_t*>(data), size);
    if (status.ok() && had_old) {
        // The replacement keeps the old file's owner where we may give it, and its
        // permissions (after the owner, which may clear set-id bits).
        struct stat now {};
        if (::fstat(fd.get(), &now) == 0 && (now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
            ::fchown(fd.get(), old.st_uid, old.st_gid) != 0) {
            // Not ours to give: the file stays the writer's, its contents are what count.
        }
        if (::fchmod(fd.get(), old.st_mode & 07777) != 0) status = from_errno();
    }
    if (status.ok() && ::fsync(fd.get()) != 0) status = from_errno();
    if (fd.close() != 0 && status.ok()) status = from_errno();
    if (status.ok() && ::rename(temp.c_str(), target.c_str()) != 0) status = from_errno();
    if (!status.ok()) {
        ::unlink(temp.c_str());
        return status;
    }

    // The rename itself must reach the disk. Some file systems cannot flush a
    // directory (EINVAL); only a failing disk is reported, though the new file is
    // already in place then.
    Fd dfd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dfd.get() >= 0 && ::fsync(dfd.get()) != 0 && errno == EIO) return FileStatus{EIO};
    return {};
}

// Replaces the file at `path` (or its link's target) with the bytes, or, with
// `unless_same`, leaves it alone when it holds them already.
FileStatus write_file(const fs::path& path, const void* data, size_t size, bool unless_same) {
    FileStatus status;
    const fs::path target = write_target(path, &status);
    if (!status.ok()) return status;
    struct stat old {};
    const bool had_old = ::stat(target.c_str(), &old) == 0;
    if (!had_old && errno != ENOENT) return from_errno();
    if (had_old) {
        // Only a regular file is ours to replace: a directory or a FIFO left in the
        // way stays what it is.
        if (!S_ISREG(old.st_mode)) return FileStatus{kNotRegularFile};
        // A file the user made read-only stays as it is, as a write in place would.
        if (::access(target.c_str(), W_OK) != 0) return from_errno();
        if (unless_same && holds_bytes(target, uintmax_t(old.st_size), data, size)) return {};
    }
    return replace_file(target, old, had_old, data, size);
}

}  // namespace

FileStatus write_file_atomic(const fs::path& path, const void* data, size_t size) {
    return write_file(path, data, size, false);
}

FileStatus write_file_unless_same(const fs::path& path, const void* data, size_t size) {
    return write_file(path, data, size, true);
}

FileStatus directory_writable(const fs::path& dir) {
    const fs::path where = dir.empty() ? fs::path(".") : dir;
    struct stat st {};
    if (::stat(where.c_str(), &st) != 0) return from_errno();
    if (!S_ISDIR(st.st_mode)) return FileStatus{ENOTDIR};
    if (::access(where.c_str(), W_OK | X_OK) != 0) return from_errno();
    Fd fd;
    fs::path probe;
    FileStatus status = create_temp(where, "mivoda-probe", fd, &probe);
    if (!status.ok()) return status;
    fd.close();
    if (::unlink(probe.c_str()) != 0) return from_errno();
    return {};
}

}  // namespace mivoda
