// The bridge's commands on names: directories, rename, delete, attributes and the
// file search with its ring of 128 searches.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "windrv/dos_time.h"
#include "windrv/port.h"

namespace mivoda {

namespace {

// Where a descriptor leads, to tell whether two descriptors name one directory.
bool same_directory(int a, int b) {
    struct stat sa {
    }, sb{};
    return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

bool WinDrv::read_name_record(uint32_t address, NameRecord& out) {
    if (!GuestMemory::valid(address, NameRecord::kSize)) return false;
    std::array<uint8_t, NameRecord::kSize> bytes;
    memory_.read(address, bytes.data(), NameRecord::kSize);
    out = NameRecord::from_bytes(bytes.data());
    return true;
}

bool WinDrv::open_target(const NameRecord& record, Target& out) {
    out.root = HostTree::open_root(current_root());
    if (!out.root) return false;
    const std::vector<std::string> dirs = path_components(record.path_text());
    out.at_root = dirs.empty();
    out.dir = tree_.open_directories(out.root.get(), dirs);
    return bool(out.dir);
}

uint8_t WinDrv::guest_attributes(const HostEntry& entry) const {
    return uint8_t((entry.read_only ? kAttrReadOnly : 0) | (entry.directory ? kAttrDirectory : kAttrArchive));
}

int32_t WinDrv::check_directory(uint32_t address) {
    NameRecord record;
    if (!read_name_record(address, record)) return kErrNotFound;
    if (record.root()) return kOk;
    Target target;
    return open_target(record, target) ? kOk : kErrNotFound;
}

int32_t WinDrv::make_directory(uint32_t address) {
    NameRecord record;
    Target target;
    std::string host;
    HostEntry existing;
    if (!read_name_record(address, record) || !open_target(record, target)) return kErrFailed;
    const std::string name = directory_name(record, long_names());
    if (!tree_.new_name_for(name, host) || tree_.find(target.dir.get(), name, existing)) return kErrFailed;
    return ::mkdirat(target.dir.get(), host.c_str(), 0777) == 0 ? kOk : kErrFailed;
}

int32_t WinDrv::remove_directory(uint32_t address) {
    NameRecord record;
    Target target;
    HostEntry entry;
    if (!read_name_record(address, record) || !open_target(record, target)) return kErrFailed;
    const std::string name = directory_name(record, long_names());
    if (has_wildcard(name) || !tree_.find(target.dir.get(), name, entry) || !entry.directory) return kErrFailed;
    return ::unlinkat(target.dir.get(), entry.host_name.c_str(), AT_REMOVEDIR) == 0 ? kOk : kErrFailed;
}

int32_t WinDrv::rename(uint32_t old_address, uint32_t new_address) {
    NameRecord from_record, to_record;
    Target from, to;
    HostEntry entry, clash;
    std::string host;
    if (!read_name_record(old_address, from_record) || !read_name_record(new_address, to_record)) return kErrFailed;
    if (!open_target(from_record, from) || !open_target(to_record, to)) return kErrFailed;
    const std::string old_name = name_pattern(from_record), new_name = name_pattern(to_record);
    if (has_wildcard(old_name) || !tree_.find(from.dir.get(), old_name, entry)) return kErrFailed;
    if (!tree_.new_name_for(new_name, host)) return kErrFailed;
    // The new name may differ from the old one only in case; any other file of that
    // name (as the guest compares names) stays untouched.
    const bool same_entry = tree_.find(to.dir.get(), new_name, clash) && clash.host_name == entry.host_name &&
                            same_directory(from.dir.get(), to.dir.get());
    if (tree_.find(to.dir.get(), new_name, clash) && !same_entry) return kErrFailed;
    if (same_entry && host == entry.host_name) return kOk;
    // Never replaces whatever the host keeps under that name, shown to the guest or not.
    return ::renameat2(from.dir.get(), entry.host_name.c_str(), to.dir.get(), host.c_str(), RENAME_NOREPLACE) == 0
               ? kOk
               : kErrFailed;
}

int32_t WinDrv::remove_file(uint32_t address) {
    NameRecord record;
    Target target;
    HostEntry entry;
    if (!read_name_record(address, record) || !open_target(record, target)) return kErrFailed;
    const std::string name = name_pattern(record);
    if (has_wildcard(name) || !tree_.find(target.dir.get(), name, entry) || entry.directory) return kErrFailed;
    return ::unlinkat(target.dir.get(), entry.host_name.c_str(), 0) == 0 ? kOk : kErrFailed;
}

int32_t WinDrv::attribute(uint32_t attribute_byte, uint32_t address) {
    NameRecord record;
    Target target;
    HostEntry entry;
    if (!read_name_record(address, record) || !open_target(record, target)) return kErrNotFound;
    if (!tree_.find(target.dir.get(), name_pattern(record), entry) || entry.directory) return kErrNotFound;
    const uint8_t wanted = memory_.read8(attribute_byte);
    if (wanted == kAttrQuery) {
        memory_.write8(attribute_byte, guest_attributes(entry) & kAttrHostMask);
        return kOk;
    }
    // Only read-only has a host counterpart: the write permissions. The file is
    // reached through a descriptor that follows no link; the host's answer is not
    // the guest's concern.
    const UniqueFd file(::openat(target.dir.get(), entry.host_name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!file || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return kOk;
    const mode_t mode =
        (wanted & kAttrReadOnly) ? (st.st_mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : (st.st_mode | S_IWUSR);
    const std::string proc = "/proc/self/fd/" + std::to_string(file.get());
    ::chmod(proc.c_str(), mode & 07777);
    return kOk;
}

int32_t WinDrv::find_first(uint8_t attribute, uint32_t address, uint32_t buffer) {
    NameRecord record;
    if (!read_name_record(address, record) || !GuestMemory::valid(buffer, kFindBufferSize)) return kErrFailed;
    const size_t slot = search_next_ % kSearchRingSize;
    ++search_next_;
    search_ring_[slot] = SearchRecord{true, buffer, 0, attribute, record};
    listings_[slot].release();
    if ((attribute & kAttrKindMask) == kAttrVolume) return volume_label(buffer);
    return search_walk(slot, buffer);
}

int32_t WinDrv::find_next(uint32_t buffer) {
    for (size_t back = 1; back <= kSearchRingSize; ++back) {
        const size_t slot = (search_next_ - back) % kSearchRingSize;
        SearchRecord& search = search_ring_[slot];
        if (!search.used || search.buffer != buffer) continue;
        ++search.index;
        return search_walk(slot, buffer);
    }
    return kErrNotFound;
}

int32_t WinDrv::volume_label(uint32_t buffer) {
    // A directory has no volume name: the unit's own directory name stands for one.
    namespace fs = std::filesystem;
    fs::path root = fs::path(current_root()).lexically_normal();
    if (!root.has_filename()) root = root.parent_path();
    std::string label;
    const std::string name = root.filename().string();
    if (!safe_host_name(name) || !sjis_.from_utf8(name, label) || has_forbidden_char(label)) return kErrFailed;
    size_t cut = 0;
    while (cut < label.size()) {
        const size_t len = ShiftJis::lead_byte(uint8_t(label[cut])) ? 2 : 1;
        if (cut + len > kVolumeNameMax) break;
        cut += len;
    }
    label.resize(cut);
    if (label.empty()) return kErrFailed;
    memory_.write(buffer + kFindName, reinterpret_cast<const uint8_t*>(label.data()), uint32_t(label.size()));
    memory_.write8(buffer + kFindName + uint32_t(label.size()), 0);
    return kOk;
}

int32_t WinDrv::search_walk(size_t slot, uint32_t buffer) {
    if (!GuestMemory::valid(buffer, kFindBufferSize)) return kErrFailed;
    const SearchRecord& search = search_ring_[slot];
    Listing& listing = listings_[slot];
    const std::string pattern = name_pattern(search.name);
    Target target;
    struct stat dir {};
    bool found = false;
    if (open_target(search.name, target) && ::fstat(target.dir.get(), &dir) == 0) {
        // Entries the listing returned before, counted again in a fresh listing.
        uint32_t skip = 0;
        if (!listing.taken || !listing.search.same_search(search) || listing.next != search.index) {
            listing.release();
            listing.search = search;
            listing.taken = true;
            listing.device = uint64_t(dir.st_dev);
            listing.inode = uint64_t(dir.st_ino);
            listing.ended = !tree_.list(target.dir.get(), !target.at_root, pattern, kSearchEntriesMax, listing.names);
            skip = search.index;
            trim_listings(slot);
        } else if (listing.device != uint64_t(dir.st_dev) || listing.inode != uint64_t(dir.st_ino)) {
            listing.ended = true;  // another directory there now: its names are not this listing's
        }
        HostEntry e;
        while (!listing.ended && listing.cursor < listing.names.size()) {
            const size_t end = listing.names.find('\0', listing.cursor);
            std::string& name = listed_name_;
            name.assign(listing.names, listing.cursor, end - listing.cursor);
            listing.cursor = end + 1;
            // Looked at again as it is now: an entry gone, turned into a link or
            // renamed since the listing was taken is left out.
            if (!tree_.describe(target.dir.get(), name, !target.at_root, e)) continue;
            const bool wanted = e.directory ? (search.attribute & kAttrDirectory) : (search.attribute & kAttrArchive);
            if (!wanted || !name_matches(pattern, e.guest_name)) continue;
            if (skip > 0) {
                --skip;
                continue;
            }
            memory_.write8(buffer + kFindAttribute, guest_attributes(e));
            // A time the guest's format cannot hold shows as zero rather than as the
            // previous entry's.
            uint16_t date = 0, time = 0;
            if (dos_from_host(e.mtime, date, time) != DosTimeStatus::Ok) date = time = 0;
            memory_.write16(buffer + kFindTime, time);
            memory_.write16(buffer + kFindDate, date);
            memory_.write32(buffer + kFindSize, uint32_t(std::min<uint64_t>(e.size, UINT32_MAX)));
            // The name field holds an 18.3 name and its NUL; the rest is cleared.
            for (uint32_t i = 0; i < kFindNameSize; ++i)
                memory_.write8(buffer + kFindName + i, i < e.guest_name.size() ? uint8_t(e.guest_name[i]) : 0);
            memory_.write32(buffer + kFindFixed1, kFindFixed1Value);
            memory_.write16(buffer + kFindFixed2, kFindFixed2Value);
            memory_.write16(buffer + kFindIndex, uint16_t(search.index * kFindEntryBytes));
            listing.next = search.index + 1;
            found = true;
            break;
        }
    }
    if (found) return kOk;
    // Ended: its names go, and the next find next of this search ends at once.
    listing.ended = true;
    listing.names = std::string();
    listing.cursor = 0;
    listing.next = search.index + 1;
    memory_.write8(buffer + kFindMore, 0);
    return kErrNotFound;
}

void WinDrv::trim_listings(size_t keep) {
    size_t total = 0;
    for (const Listing& l : listings_) total += l.names.capacity();
    // The oldest searches first: the slot after the newest one is the oldest.
    for (size_t back = kSearchRingSize; back > 0 && total > kSearchNamesBudget; --back) {
        const size_t slot = (search_next_ - back) % kSearchRingSize;
        if (slot == keep || !listings_[slot].taken) continue;
        total -= listings_[slot].names.capacity();
        listings_[slot].release();
    }
}

}  // namespace mivoda
