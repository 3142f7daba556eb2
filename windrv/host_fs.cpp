/*
 * Finds, lists and describes host directory entries by their guest names, working from open
 * directory descriptors. open_directories walks a guest path by asking find for each step; find
 * tries the exact spelling, then scans the directory. visible_name decides whether a name may be
 * shown, and describe adds the check of what the entry is. list and find share the scratch string
 * guest_name_, so its content lasts until the next name is looked at and one HostTree cannot serve
 * two threads at once.
 */
#include "windrv/host_fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "core/host.h"
#include "windrv/names.h"
#include "windrv/shift_jis.h"

namespace mivoda {

namespace {

constexpr unsigned kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr uint64_t kSectorBytes = 512;
constexpr uint64_t kMaxClusterBytes = 32768;

bool dot_entry(const std::string& name) { return name == "." || name == ".."; }

}  // namespace

void UniqueFd::reset() {
    // Setting -1 afterwards keeps a second reset, or the destructor, from closing a number the
    // system has since handed out again.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

UniqueFd HostTree::open_root(const std::string& root) {
    if (root.empty()) return UniqueFd();
    return UniqueFd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

int HostTree::root_error(const std::string& root) {
    if (root.empty()) return ENOENT;
    const UniqueFd fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return errno;
    // Every use reaches into it: it must be searchable as well as readable.
    const UniqueFd inside(::openat(fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return inside ? 0 : errno;
}

namespace {

// A directory stream of its own over `dir`, so that a listing has its own position.
DIR* open_listing(int dir) {
    const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    DIR* d = ::fdopendir(fd);
    // fdopendir takes over the descriptor only when it succeeds; from then on closedir closes it.
    if (!d) ::close(fd);
    return d;
}

}  // namespace

bool HostTree::read_names(int dir, std::vector<std::string>& names) {
    names.clear();
    DIR* d = open_listing(dir);
    if (!d) return false;
    while (const dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
    ::closedir(d);
    return true;
}

bool HostTree::list(int dir, bool dot_entries, std::string_view guest_pattern, size_t max_entries, std::string& names) {
    DIR* d = open_listing(dir);
    if (!d) return false;
    size_t count = 0;
    while (count < max_entries) {
        const dirent* e = ::readdir(d);
        if (!e) break;
        const std::string host_name = e->d_name;
        // visible_name fills guest_name_ and name_matches reads it, so the two tests must stay in
        // this order. Entries refused here do not count towards max_entries.
        if (!visible_name(host_name, dot_entries, guest_name_) || !name_matches(guest_pattern, guest_name_)) continue;
        names.append(host_name).push_back('\0');
        ++count;
    }
    ::closedir(d);
    return true;
}

bool HostTree::visible_name(const std::string& host_name, bool dot_entries, std::string& guest_name) {
    // Tested first because safe_host_name refuses names made of dots. guest_name is written even
    // when the answer is false, so it means something only after true.
    if (dot_entry(host_name)) {
        guest_name = host_name;
        return dot_entries;
    }
    if (!safe_host_name(host_name) || host_name.front() == '.') return false;
    if (!sjis_.from_utf8(host_name, guest_name)) return false;
    if (has_forbidden_char(guest_name)) return false;
    // No host here keeps a second, short name: a name the guest cannot hold is not
    // shown rather than cut into what could be another file's name.
    return rules_.long_names ? valid_18_3(guest_name) : valid_8_3(guest_name);
}

bool HostTree::describe(int dir, const std::string& host_name, bool dot_entries, HostEntry& out) {
    if (!visible_name(host_name, dot_entries, out.guest_name)) return false;
    struct stat st {};
    // Looks at a link itself rather than its target, so that the type test below can drop it.
    if (::fstatat(dir, host_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return false;  // links, devices, pipes
    out.host_name = host_name;
    out.directory = S_ISDIR(st.st_mode);
    out.read_only = (st.st_mode & S_IWUSR) == 0;
    out.size = out.directory ? 0 : uint64_t(st.st_size);
    out.mtime = st.st_mtim;
    return true;
}

bool HostTree::host_name_for(std::string_view guest_name, std::string& out) {
    return sjis_.to_utf8(guest_name, out) && safe_host_name(out);
}

bool HostTree::new_name_for(std::string_view guest_name, std::string& out) {
    if (guest_name.empty() || has_wildcard(guest_name) || has_forbidden_char(guest_name)) return false;
    if (rules_.long_names ? !valid_18_3(guest_name) : !valid_8_3(guest_name)) return false;
    // visible_name hides host names that begin with a dot, so the guest could not see such an
    // entry once made.
    return host_name_for(guest_name, out) && out.front() != '.';
}

bool HostTree::find(int dir, std::string_view guest_pattern, HostEntry& out) {
    if (guest_pattern.empty() || dots_only(guest_pattern)) return false;
    if (!has_wildcard(guest_pattern)) {
        std::string host;
        if (!host_name_for(guest_pattern, host)) return false;
        // On a case-sensitive host "readme.txt" is first tried as spelled; when that fails, the
        // scan below can still match "README.TXT".
        if (describe(dir, host, false, out)) return true;
    }
    std::vector<std::string> names;
    // Borrows the member's buffer for its capacity and hands it back at the end, which is why the
    // loop leaves by break and not by return.
    names.swap(names_);
    bool found = false;
    if (read_names(dir, names)) {
        // The name first: only a name that matches costs a look at the entry.
        for (const std::string& name : names) {
            if (!visible_name(name, false, guest_name_) || !name_matches(guest_pattern, guest_name_)) continue;
            if (describe(dir, name, false, out)) {
                found = true;
                break;
            }
        }
    }
    names.swap(names_);
    return found;
}

UniqueFd HostTree::open_directories(int root, const std::vector<std::string>& guest_dirs) {
    UniqueFd current(::openat(root, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    HostEntry entry;
    for (const std::string& dir : guest_dirs) {
        if (!current) break;
        // find accepts patterns, so without the wildcard test a path step could land in whichever
        // directory matched first.
        if (dots_only(dir) || has_wildcard(dir) || !find(current.get(), dir, entry) || !entry.directory)
            return UniqueFd();
        // The child is opened while the parent is still held, then the assignment closes the
        // parent. A failed open leaves `current` invalid, which ends the walk.
        current = UniqueFd(::openat(current.get(), entry.host_name.c_str(), kDirectoryFlags));
    }
    return current;
}

bool host_free_space(int dir, FreeSpace& out) {
    struct statvfs vfs {};
    if (::fstatvfs(dir, &vfs) != 0) return false;
    uint64_t cluster = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    uint64_t free_clusters = vfs.f_bavail, total_clusters = vfs.f_blocks;
    if (cluster == 0) return false;
    // Larger clusters are reported as several of 32 KB, so that the product the guest
    // is given stays within 32 bits.
    while (cluster > kMaxClusterBytes) {
        // Each halving doubles the counts, so the byte totals stay the same: 10 clusters of 131072
        // become 20 of 65536, then 40 of 32768.
        cluster /= 2;
        free_clusters *= 2;
        total_clusters *= 2;
    }
    // A 4096-byte cluster gives 8 sectors of 512. One below 512 bytes becomes a single sector of
    // its own size, so the division cannot give zero.
    const uint64_t sector = cluster < kSectorBytes ? cluster : kSectorBytes;
    out.bytes_per_sector = uint32_t(sector);
    out.sectors_per_cluster = uint32_t(cluster / sector);
    out.free_clusters = uint32_t(std::min<uint64_t>(free_clusters, UINT32_MAX));
    out.total_clusters = uint32_t(std::min<uint64_t>(total_clusters, UINT32_MAX));
    return true;
}

bool directory_on_removable_media(const std::string& directory) {
    namespace fs = std::filesystem;
    struct stat st {};
    if (directory.empty() || ::stat(directory.c_str(), &st) != 0) return false;
    const fs::path device =
        "/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
    std::error_code ec;
    // Resolves the sysfs link to the device's real directory; the parent of the unresolved path
    // would be /sys/dev/block, not the disk. A file system with no block device there fails here
    // and counts as not removable.
    const fs::path real = fs::canonical(device, ec);
    if (ec) return false;
    // A partition has no flag of its own: its disk, the parent in sysfs, has it.
    for (const fs::path& flag : {real / "removable", real.parent_path() / "removable"}) {
        std::ifstream in(flag);
        char c = 0;
        // The first flag that can be read decides. For a partition the first path does not open,
        // and the loop goes on to the disk's.
        if (in.get(c)) return c == '1';
    }
    return false;
}

}  // namespace mivoda
