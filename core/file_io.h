// Reading and writing the program's own files (ROM images, "sram.dat",
// "tobrane.ini", "keyconf.dat", "cgrom.tmp", save states, tone maps) safely.
//
// Reading: only a regular file is read. Every file is opened non-blocking and
// checked with fstat before a byte is read, so a FIFO or a device under one of
// the names never holds the program up; it is reported as kNotRegularFile.
//
// Writing: a file is always replaced whole. The bytes go to a fresh temporary file
// in the target's own directory, which is flushed to the disk and renamed over the
// target, and the directory is flushed too: a crash or a full disk leaves either
// the old file or the new one, never a part. A symbolic link is followed to the
// file it names, so the link stays a link and its target gets the bytes; the
// target keeps its permissions. A target that exists but is not a regular file (a
// directory, a FIFO, a link to /dev/null) is refused and left as it is.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace mivoda {

// The error of a file that exists but is not a regular file (a directory, a FIFO,
// a device): neither read nor replaced. Its reason() says so in words, since the
// system's own text for the code ("No such device") would mislead.
inline constexpr int kNotRegularFile = ENODEV;

// 0 on success, else the errno of the step that failed.
struct FileStatus {
    int error = 0;
    bool ok() const { return error == 0; }
    // The system's text for the error (strerror), "" when ok.
    std::string reason() const;
};

// Reads up to `size` bytes of a regular file into `store`; `*got` is the count
// read (the rest of `store` is left as it was). Missing: ENOENT; not a regular
// file: kNotRegularFile. Never blocks on a FIFO or device.
FileStatus read_file_prefix(const std::filesystem::path& path, uint8_t* store, size_t size, size_t* got = nullptr);

// The whole regular file, at most `max_size` bytes (larger: EFBIG). On failure
// `out` is empty.
FileStatus read_whole_file(const std::filesystem::path& path, size_t max_size, std::vector<uint8_t>& out);

// Opens a regular file for reading, for a reader that streams it; the caller owns
// `*fd` (set to -1 on failure). Same checks and errors as read_file_prefix.
FileStatus open_regular_file(const std::filesystem::path& path, int* fd);

// Replaces the file at `path` (or, when `path` is a symbolic link, the file the
// link names) with `size` bytes of `data`, atomically, as described above.
// On failure the old file is untouched and no temporary file is left.
FileStatus write_file_atomic(const std::filesystem::path& path, const void* data, size_t size);

// As write_file_atomic, with the same checks and errors, except that a file that
// already holds exactly these bytes is left as it is: not written, not flushed
// again (a shutdown that changed nothing costs no waits for the disk).
FileStatus write_file_unless_same(const std::filesystem::path& path, const void* data, size_t size);

// The file a write to `path` replaces: `path` itself, or, following symbolic links
// (relative ones from the link's own directory), the file they end at, which need
// not exist yet. ELOOP in `*status` for a loop of links.
std::filesystem::path write_target(const std::filesystem::path& path, FileStatus* status = nullptr);

// Whether the program may create and replace files in `dir`: access(W_OK|X_OK),
// and a real probe (a temporary file created and removed), since root ignores the
// mode bits but not a read-only mount.
FileStatus directory_writable(const std::filesystem::path& dir);

}  // namespace mivoda
