// The bridge's commands on open files. The guest keeps its file control block; the
// bridge keeps a table of 64 open files and opens, uses and closes the host file
// within each command, so no host descriptor outlives a command.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "windrv/dos_time.h"
#include "windrv/port.h"

namespace mivoda {

namespace {

constexpr int kFileFlags = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
constexpr size_t kName1 = NameRecord::kName1Size;
constexpr size_t kName2 = NameRecord::kName2Size;
constexpr size_t kExt = NameRecord::kExtSize;

// Only a plain file is ever read or written: a pipe or device swapped in for it
// between the lookup and the open is refused.
UniqueFd open_plain_file(int dir, const std::string& name, int flags, mode_t mode = 0) {
    UniqueFd fd(::openat(dir, name.c_str(), flags | kFileFlags, mode));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return UniqueFd();
    return fd;
}

uint32_t path_hash(const std::array<uint8_t, NameRecord::kPathSize>& path) {
    uint32_t hash = 0;
    for (uint8_t b : path) {
        if (b == 0) break;
        // The hash is taken over the path as the host spells it, '\' between directories.
        const uint8_t c = b == NameRecord::kSeparator ? uint8_t('\\') : b;
        hash = hash * 7 + uint32_t(int32_t(int8_t(c)));
    }
    return hash;
}

}  // namespace

bool WinDrv::already_open(const std::string& pattern) const {
    return std::any_of(open_files_.begin(), open_files_.end(),
                       [&](const OpenFileEntry& e) { return e.in_use != 0 && e.pattern == pattern; });
}

void WinDrv::fill_fcb(uint32_t fcb, const HostEntry& entry) {
    const bool lfn = long_names();
    memory_.write32(fcb + kFcbPosition, 0);
    memory_.write32(fcb + kFcbCleared, 0);
    const SplitName split = split_name(entry.guest_name, lfn);
    auto byte_at = [](const std::string& s, size_t i) { return i < s.size() ? uint8_t(s[i]) : uint8_t(' '); };
    for (uint32_t i = 0; i < kName1; ++i) memory_.write8(fcb + kFcbName1 + i, byte_at(split.base, i));
    for (uint32_t i = 0; i < kName2; ++i)
        memory_.write8(fcb + kFcbName2 + i, lfn ? byte_at(split.base, kName1 + i) : 0);
    for (uint32_t i = 0; i < kExt; ++i) {
        uint8_t c = byte_at(split.ext, i);
        if (lfn && i == split.ext.size()) c = 0;  // a short extension keeps its terminator
        memory_.write8(fcb + kFcbExt + i, c);
    }
    memory_.write32(fcb + kFcbSize, uint32_t(std::min<uint64_t>(entry.size, UINT32_MAX)));
    uint16_t date = 0, time = 0;
    if (dos_from_host(entry.mtime, date, time) == DosTimeStatus::Ok) {
        memory_.write16(fcb + kFcbTime, time);
        memory_.write16(fcb + kFcbDate, date);
    }
}

bool WinDrv::writable(const OpenFileEntry& entry) { return entry.mode == kModeWrite || entry.mode == kModeReadWrite; }

void WinDrv::allocate_entry(const NameRecord& record, const std::string& pattern, uint8_t mode, uint32_t fcb) {
    auto free_entry =
        std::find_if(open_files_.begin(), open_files_.end(), [](const OpenFileEntry& e) { return e.in_use == 0; });
    if (free_entry == open_files_.end())  // all in use: the oldest opened gives way
        free_entry =
            std::min_element(open_files_.begin(), open_files_.end(),
                             [](const OpenFileEntry& a, const OpenFileEntry& b) { return a.sequence < b.sequence; });
    OpenFileEntry& e = *free_entry;
    e.in_use = uint16_t(std::max<size_t>(1, record.path_text().size() + name_pattern(record).size()));
    e.drive = int16_t(int8_t(record.drive));
    e.path = record.path;
    e.name1 = record.name1;
    e.ext = record.ext;
    e.name2 = record.name2;
    e.pattern = pattern;
    e.mode = mode;
    e.sequence = open_sequence_++;
    e.path_hash = path_hash(e.path);
    memory_.write32(fcb + kFcbHash, e.path_hash);
    memory_.write8(fcb + kFcbDrive, uint8_t(record.drive));
}

WinDrv::OpenFileEntry* WinDrv::entry_for(uint32_t fcb) {
    if (!GuestMemory::valid(fcb, kFcbBytes)) return nullptr;
    std::array<uint8_t, kFcbBytes> bytes;
    memory_.read(fcb, bytes.data(), kFcbBytes);
    const std::string name1 = field_text(bytes.data() + kFcbName1, kName1);
    const std::string ext = field_text(bytes.data() + kFcbExt, kExt);
    const std::string name2 = long_names() ? field_text(bytes.data() + kFcbName2, kName2) : std::string();
    const int16_t drive = int16_t(int8_t(bytes[kFcbDrive]));
    const uint32_t hash = memory_.read32(fcb + kFcbHash);
    for (OpenFileEntry& e : open_files_) {
        if (e.drive != drive || e.path_hash != hash) continue;
        // The names must agree in full: a longer name of the table with the FCB's as
        // its beginning belongs to another file.
        if (!equal_ignoring_case(field_text(e.name1.data(), kName1), name1) ||
            !equal_ignoring_case(field_text(e.ext.data(), kExt), ext))
            continue;
        if (long_names() && !equal_ignoring_case(field_text(e.name2.data(), kName2), name2)) continue;
        return &e;
    }
    return nullptr;
}

bool WinDrv::locate_entry_file(const OpenFileEntry& entry, uint32_t fcb, Target& target, HostEntry& file) {
    // The host file is found again at every access, from the entry's directory and
    // the name the FCB holds.
    std::array<uint8_t, kFcbBytes> bytes;
    memory_.read(fcb, bytes.data(), kFcbBytes);
    std::string name = field_text(bytes.data() + kFcbName1, kName1);
    if (long_names()) name += field_text(bytes.data() + kFcbName2, kName2);
    const std::string ext = field_text(bytes.data() + kFcbExt, kExt);
    if (!ext.empty()) name += "." + ext;
    NameRecord where;
    where.path = entry.path;
    if (has_wildcard(name) || !open_target(where, target)) return false;
    return tree_.find(target.dir.get(), name, file) && !file.directory;
}

int32_t WinDrv::create(uint32_t address, uint32_t fcb, uint8_t attribute) {
    NameRecord record;
    Target target;
    HostEntry entry;
    std::string host;
    if (!read_name_record(address, record) || !GuestMemory::valid(fcb, kFcbBytes)) return kErrFailed;
    const std::string pattern = host_pattern(drive_letter(), record);
    if (already_open(pattern)) return kErrAlreadyOpen;
    const std::string name = name_pattern(record);
    if (!valid_18_3(name) || !open_target(record, target)) return kErrFailed;
    // An existing file of that name (as the guest compares names) is truncated.
    if (tree_.find(target.dir.get(), name, entry)) {
        if (entry.directory) return kErrFailed;
        host = entry.host_name;
    } else if (!tree_.new_name_for(name, host)) {
        return kErrFailed;
    }
    const int access = (attribute & kAttrReadOnly) ? O_RDONLY : O_RDWR;
    if (!open_plain_file(target.dir.get(), host, access | O_CREAT | O_TRUNC, 0666)) return kErrFailed;
    if (!tree_.describe(target.dir.get(), host, false, entry)) return kErrFailed;
    fill_fcb(fcb, entry);
    memory_.write8(fcb + kFcbAttribute, attribute);
    allocate_entry(record, pattern, kModeReadWrite, fcb);
    return kOk;
}

int32_t WinDrv::open(uint32_t address, uint32_t fcb) {
    NameRecord record;
    Target target;
    HostEntry entry;
    if (!read_name_record(address, record) || !GuestMemory::valid(fcb, kFcbBytes)) return kErrNotFound;
    const std::string pattern = host_pattern(drive_letter(), record);
    if (already_open(pattern)) return kErrAlreadyOpen;
    if (!open_target(record, target) || !tree_.find(target.dir.get(), name_pattern(record), entry) || entry.directory)
        return kErrNotFound;
    const uint8_t mode = memory_.read8(fcb + kFcbMode) & kModeMask;
    if ((mode == kModeWrite || mode == kModeReadWrite) && entry.read_only) return kErrNotFound;
    if (mode == kModeWrite) {
        // Opened for writing only: the file starts empty, and the FCB says so.
        if (!open_plain_file(target.dir.get(), entry.host_name, O_WRONLY | O_TRUNC) ||
            !tree_.describe(target.dir.get(), entry.host_name, false, entry))
            return kErrNotFound;
    }
    fill_fcb(fcb, entry);
    memory_.write8(fcb + kFcbAttribute, guest_attributes(entry));
    allocate_entry(record, pattern, mode, fcb);
    return kOk;
}

int32_t WinDrv::close(uint32_t fcb) {
    OpenFileEntry* entry = entry_for(fcb);
    if (!entry) return kErrFailed;
    entry->in_use = 0;
    return kOk;
}

int32_t WinDrv::read_file(uint32_t buffer, uint32_t size, uint32_t fcb) {
    OpenFileEntry* entry = entry_for(fcb);
    if (!entry) return kErrFailed;
    if (int32_t(size) < 0 || size >= kReadWholeFile) size = memory_.read32(fcb + kFcbSize);
    Target target;
    HostEntry file;
    if (!locate_entry_file(*entry, fcb, target, file)) return kErrFailed;
    const UniqueFd fd = open_plain_file(target.dir.get(), file.host_name, O_RDONLY);
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0) return kErrFailed;
    const uint64_t position = memory_.read32(fcb + kFcbPosition);
    const uint64_t left = uint64_t(st.st_size) > position ? uint64_t(st.st_size) - position : 0;
    const uint32_t wanted = uint32_t(std::min<uint64_t>(size, left));
    // Nothing moves unless every byte the read can deliver has a place in memory.
    if (!GuestMemory::valid(buffer, wanted)) return kErrFailed;
    uint32_t done = 0;
    while (done < wanted) {
        const size_t chunk = std::min<size_t>(kTransferChunk, wanted - done);
        const ssize_t n = ::pread(fd.get(), transfer_.get(), chunk, off_t(position + done));
        if (n <= 0) break;  // end of file (it may have shrunk) or a host error
        memory_.write(buffer + done, transfer_.get(), uint32_t(n));
        done += uint32_t(n);
    }
    memory_.write32(fcb + kFcbPosition, uint32_t(position + done));
    return int32_t(done);
}

int32_t WinDrv::write_file(uint32_t buffer, uint32_t size, uint32_t fcb) {
    OpenFileEntry* entry = entry_for(fcb);
    if (!entry) return kErrFailed;
    // Opened for reading: nothing is written, whatever the host would allow (root
    // may write any file) and whatever the guest's FCB says now.
    if (!writable(*entry)) return kErrAccessMode;
    Target target;
    HostEntry file;
    if (!locate_entry_file(*entry, fcb, target, file)) return kErrFailed;
    const uint32_t position = memory_.read32(fcb + kFcbPosition);
    if (size == 0) return 0;  // changes nothing, truncates nothing
    if (!GuestMemory::valid(buffer, size) || size > UINT32_MAX - position) return kErrFailed;
    const UniqueFd fd = open_plain_file(target.dir.get(), file.host_name, O_WRONLY);
    if (!fd) return kErrFailed;
    uint32_t done = 0;
    while (done < size) {
        const uint32_t chunk = uint32_t(std::min<size_t>(kTransferChunk, size - done));
        memory_.read(buffer + done, transfer_.get(), chunk);
        const ssize_t n = ::pwrite(fd.get(), transfer_.get(), chunk, off_t(position) + off_t(done));
        if (n <= 0) break;  // the disk is full or the host refused
        done += uint32_t(n);
        if (uint32_t(n) < chunk) break;
    }
    const uint32_t end = position + done;
    memory_.write32(fcb + kFcbPosition, end);
    if (memory_.read32(fcb + kFcbSize) < end) memory_.write32(fcb + kFcbSize, end);
    return int32_t(done);
}

int32_t WinDrv::seek(uint8_t whence, int32_t offset, uint32_t fcb) {
    enum : uint8_t { kFromStart = 0, kFromCurrent = 1, kFromEnd = 2 };
    if (!entry_for(fcb)) return kErrFailed;
    const int64_t position = memory_.read32(fcb + kFcbPosition);
    const int64_t size = memory_.read32(fcb + kFcbSize);
    int64_t target = position;
    switch (whence) {
    case kFromStart: target = offset; break;
    case kFromCurrent: target = position + offset; break;
    case kFromEnd: target = size - std::abs(int64_t(offset)); break;  // the offset's sign does not matter
    default: break;
    }
    if (target < 0 || target > size) return kErrSeek;
    memory_.write32(fcb + kFcbPosition, uint32_t(target));
    return int32_t(target);
}

int32_t WinDrv::file_date(uint32_t value_address, uint32_t fcb) {
    const uint32_t value = memory_.read32(value_address);
    OpenFileEntry* entry = entry_for(fcb);
    if (!entry) return kErrFailed;
    // A file opened for reading keeps its dates too, as Human68k's own files do.
    if (value != 0 && !writable(*entry)) return kErrAccessMode;
    Target target;
    HostEntry file;
    if (!locate_entry_file(*entry, fcb, target, file)) return kErrNotFound;
    if (value == 0) {
        uint16_t date = 0, time = 0;
        switch (dos_from_host(file.mtime, date, time)) {
        case DosTimeStatus::NoLocalTime: return kErrFailed;
        case DosTimeStatus::OutOfRange: return 0;
        case DosTimeStatus::Ok: break;
        }
        memory_.write16(fcb + kFcbTime, time);
        memory_.write16(fcb + kFcbDate, date);
        return int32_t((uint32_t(date) << 16) | time);
    }
    struct timespec when {};
    if (!host_from_dos(uint16_t(value >> 16), uint16_t(value), when)) return kErrFailed;
    const UniqueFd fd = open_plain_file(target.dir.get(), file.host_name, O_WRONLY);
    if (!fd) return kErrNotFound;
    // Linux keeps no settable creation time: access and modification times are set.
    const struct timespec times[2] = {when, when};
    return ::futimens(fd.get(), times) == 0 ? kOk : kErrFailed;
}

}  // namespace mivoda
