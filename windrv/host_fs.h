// The host side of the bridge: a unit's root directory and everything under it,
// reached only by descriptors. A path is walked one directory at a time with
// O_NOFOLLOW from the root's descriptor, so no symbolic link is ever followed and no
// name can climb out of the root, even when the host changes the tree between the
// check and the use. Only plain files and directories whose names the guest can be
// shown are visible; every operation works on visible entries only.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace mivoda {

class ShiftJis;

// A file descriptor closed when it goes out of scope.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = other.release();
        }
        return *this;
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset();

private:
    int fd_ = -1;
};

// A visible entry of a host directory.
struct HostEntry {
    std::string host_name;   // UTF-8, as the host stores it
    std::string guest_name;  // the same name in Shift-JIS
    bool directory = false;
    bool read_only = false;  // no write permission for the owner
    uint64_t size = 0;
    struct timespec mtime {};
};

// How names are shown to the guest: with long names an 18.3 name, otherwise 8.3.
struct NameRules {
    bool long_names = true;
};

class HostTree {
public:
    HostTree(ShiftJis& sjis, NameRules rules) : sjis_(sjis), rules_(rules) {}

    // The unit's root directory (a configured path, which the user chose: followed
    // even when it is a link).
    static UniqueFd open_root(const std::string& root);
    // Why a configured path cannot serve as a unit's root (an errno value: missing,
    // not a directory, not readable or not searchable, too long), 0 when it can.
    static int root_error(const std::string& root);

    // Walks guest directories (Shift-JIS) from `root`; an invalid descriptor when a
    // directory is missing, not visible, or the name is refused ("." and "..",
    // wildcards, names that do not convert).
    UniqueFd open_directories(int root, const std::vector<std::string>& guest_dirs);

    // The entry `host_name` of a directory, when the guest may see it. `dot_entries`
    // admits "." and ".." (listings of a directory other than the root show them).
    bool describe(int dir, const std::string& host_name, bool dot_entries, HostEntry& out);

    // The host names of a directory, in the host's order, whose names the guest may
    // be shown and which match a guest name pattern, each followed by a NUL, after
    // what `names` held; at most `max_entries` of them. Only names are looked at: an
    // entry's kind is checked (`describe`) when it is used. False when the directory
    // cannot be read.
    bool list(int dir, bool dot_entries, std::string_view guest_pattern, size_t max_entries, std::string& names);

    // The first visible entry matching a guest name pattern (a plain name matches
    // itself without regard to case; the exact spelling is preferred).
    bool find(int dir, std::string_view guest_pattern, HostEntry& out);

    // A guest name (Shift-JIS) as a host name, refused when it does not convert or
    // could not be a plain name on the host.
    bool host_name_for(std::string_view guest_name, std::string& out);

    // A guest name (Shift-JIS) a new file or directory may be given: one that
    // converts, has no wildcard, and would be visible once made.
    bool new_name_for(std::string_view guest_name, std::string& out);

    const NameRules& rules() const { return rules_; }
    void set_rules(NameRules rules) { rules_ = rules; }

private:
    // The name rules alone: whether the guest may see a host name, and as what.
    bool visible_name(const std::string& host_name, bool dot_entries, std::string& guest_name);
    bool read_names(int dir, std::vector<std::string>& names);

    ShiftJis& sjis_;
    NameRules rules_;
    std::vector<std::string> names_;  // the directory being looked through, reused
    std::string guest_name_;          // scratch for one name, reused
};

// Free space of the file system holding `dir`, in clusters of at most 32 KB.
struct FreeSpace {
    uint32_t free_clusters = 0;
    uint32_t total_clusters = 0;
    uint32_t sectors_per_cluster = 0;
    uint32_t bytes_per_sector = 0;
};
bool host_free_space(int dir, FreeSpace& out);

}  // namespace mivoda
