#include "devices/sasi.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "core/bus.h"
#include "core/settings.h"
#include "core/diagnostics.h"
#include "core/host.h"
#include "devices/ioc.h"

namespace mivoda {

namespace {

// Plain descriptors rather than stdio: nothing is allocated per sector, and
// O_NONBLOCK keeps a FIFO named as an image from hanging the open.
constexpr int kOpenFlags = O_CLOEXEC | O_NONBLOCK;

// Reads or writes all of `length` bytes at `offset`; false on a short transfer.
bool pread_all(int fd, uint8_t* data, size_t length, off_t offset, size_t& done) {
    done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, data + done, length - done, offset + off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

bool pwrite_all(int fd, const uint8_t* data, size_t length, off_t offset) {
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pwrite(fd, data + done, length - done, offset + off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

bool write_all(int fd, const uint8_t* data, size_t length) {
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::write(fd, data + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

off_t sector_offset(uint32_t sector) { return off_t(uint64_t(sector) * Sasi::kSectorSize); }

// Moves the finished image into place without ever replacing a file that appeared
// under the name meanwhile.
bool rename_into_place(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // File systems without the no-replace rename: check, then rename.
    struct stat st;
    if (::lstat(to.c_str(), &st) == 0 || errno != ENOENT) return false;
    return ::rename(from.c_str(), to.c_str()) == 0;
}

// Whether `st` is still the file an identity was taken of.
template <class Known>
bool same_file_as(const Known& k, const struct stat& st) {
    return k.known && k.device == uint64_t(st.st_dev) && k.inode == uint64_t(st.st_ino) &&
           k.size == uint64_t(st.st_size) && k.mtime_sec == int64_t(st.st_mtim.tv_sec) &&
           k.mtime_nsec == int64_t(st.st_mtim.tv_nsec);
}

template <class Known>
void remember_file(Known& k, const struct stat& st) {
    k.device = uint64_t(st.st_dev);
    k.inode = uint64_t(st.st_ino);
    k.size = uint64_t(st.st_size);
    k.mtime_sec = int64_t(st.st_mtim.tv_sec);
    k.mtime_nsec = int64_t(st.st_mtim.tv_nsec);
}

// The CRC32 of a file whose `length` bytes at `offset` changed from `before` to
// `after`, from the CRC it had: a CRC is linear, so the change is the CRC of the
// difference at that place, which crc32_combine moves past the `tail` bytes behind
// it in O(log n) steps, without reading the rest of the file.
uint32_t crc_after_change(uint32_t crc, const uint8_t* before, const uint8_t* after, uint64_t tail) {
    uint8_t difference[Sasi::kSectorSize];
    static constexpr uint8_t kZeros[Sasi::kSectorSize] = {};
    for (size_t i = 0; i < sizeof difference; ++i) difference[i] = before[i] ^ after[i];
    // The CRC of zeros takes the initial and final inversions out again.
    const uLong change = crc32(0L, difference, sizeof difference) ^ crc32(0L, kZeros, sizeof kZeros);
    return uint32_t(crc ^ crc32_combine(change, 0L, z_off_t(tail)));
}

void show_progress(HostProgress& progress, int written, int total, Language language) {
    char text[96];
    std::snprintf(text, sizeof text, Sasi::kMakingProgress.in(language), written, total);
    progress.progress_update(written, text);
}

// "40 MB (44,875,776 bytes)".
std::string size_label(const Sasi::DriveType& type, Language language) {
    std::string bytes = std::to_string(type.bytes());
    for (size_t at = bytes.size(); at > 3; at -= 3) bytes.insert(at - 3, ",");
    char text[64];
    std::snprintf(text, sizeof text, Sasi::kSizeLabelFormat.in(language), type.name, bytes.c_str());
    return text;
}

}  // namespace

ImageProblem check_hard_disk_file(const char* path) {
    if (!path || !*path) return ImageProblem::Missing;
    int fd;
    do {
        fd = ::open(path, O_RDONLY | O_NOCTTY | kOpenFlags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP || errno == ENAMETOOLONG)
            return ImageProblem::Missing;
        struct stat st;
        return ::stat(path, &st) == 0 && !S_ISREG(st.st_mode) ? ImageProblem::NotRegular : ImageProblem::Unreadable;
    }
    struct stat st;
    ImageProblem problem = ImageProblem::None;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        problem = ImageProblem::NotRegular;
    } else if (st.st_size <= 0 || uint64_t(st.st_size) % Sasi::kSectorSize != 0) {
        problem = ImageProblem::WrongSize;
    } else {
        uint8_t first[Sasi::kSectorSize];
        size_t got = 0;
        if (!pread_all(fd, first, sizeof first, 0, got)) problem = ImageProblem::Unreadable;
    }
    ::close(fd);
    return problem;
}

void Sasi::reset() {
    for (int i = 0; i < kImages; ++i) images[size_t(i)] = settings_.HDD[i];
    bus_reset();
}

void Sasi::bus_reset() {
    phase = kBusFree;
    device_id = 0;
    unit = 0;
    command.fill(0);
    command_count = 0;
    sector = 0;
    blocks_left = 0;
    direction_read = false;
    byte_index = 0;
    buffer.fill(0);
    status_byte = kStatusGood;
    sense_code = kSenseNone;
    sense_data.fill(0);
    sense_count = 0;
    parameter_count = 0;
}

uint8_t Sasi::read(uint32_t address) {
    switch (address & Bus::kPageMask) {
    case kDataReg: return read_data();
    case kStatusReg: return bus_status();
    default: return 0;
    }
}

void Sasi::write(uint32_t address, uint8_t value) {
    switch (address & Bus::kPageMask) {
    case kDataReg: write_data(value); break;
    case kStatusReg:
        if (phase == kSelection) phase = kCommand;
        break;
    case kResetReg: bus_reset(); break;
    case kSelectReg:
        if (phase != kBusFree) break;
        device_id = kNoDevice;
        for (uint16_t bit = 0; bit < 8; ++bit) {
            if (value & (1u << bit)) {
                device_id = bit;
                break;
            }
        }
        if (image_present(0) || image_present(1)) {
            phase = kSelection;
            command_count = 0;
        }
        break;
    default: break;
    }
}

uint8_t Sasi::bus_status() const {
    uint8_t s = 0;
    if (phase != kBusFree) s |= kBsy;
    if (phase > kSelection) s |= kReq;
    switch (phase) {
    case kCommand: s |= kCd; break;
    case kData:
        if (direction_read) s |= kIo;
        break;
    case kSenseData: s |= kIo; break;
    case kStatus: s |= kCd | kIo; break;
    case kMessage: s |= kMsg | kCd | kIo; break;
    default: break;
    }
    return s;
}

uint8_t Sasi::read_data() {
    const uint8_t before = phase;
    uint8_t value = 0;
    switch (phase) {
    case kData:
        if (!direction_read) break;
        value = buffer[byte_index++];
        if (byte_index == kSectorSize) next_sector();
        break;
    case kStatus:
        // A pending sense code overrides whatever status the command left.
        value = drive_status(sense_code != kSenseNone ? kStatusCheck : status_byte);
        phase = kMessage;
        break;
    case kMessage: phase = kBusFree; break;
    case kSenseData:
        value = sense_data[sense_count++];
        if (sense_count == sense_data.size()) {
            sense_code = kSenseNone;
            phase = kStatus;
        }
        break;
    default: break;
    }
    if (phase == kStatus && before != kStatus) ioc_.hdd_interrupt();
    return value;
}

void Sasi::write_data(uint8_t value) {
    const uint8_t before = phase;
    switch (phase) {
    case kCommand:
        if (command_count >= command.size()) break;
        command[command_count++] = value;
        if (command_count == command.size()) execute_command();
        break;
    case kData:
        if (direction_read) break;
        buffer[byte_index++] = value;
        if (byte_index == kSectorSize) {
            // A write that did not reach the image ends the transfer with its sense.
            if (const uint8_t fault = write_sector(); fault != kSenseNone) {
                sense_code = fault;
                phase = kStatus;
                break;
            }
            next_sector();
        }
        break;
    case kParameterData:
        if (++parameter_count == kParameterBytes) phase = kStatus;
        break;
    default: break;
    }
    if (phase == kStatus && before != kStatus) ioc_.hdd_interrupt();
}

void Sasi::execute_command() {
    unit = (command[1] >> 5) & 1;
    const bool present = image_present(unit);
    auto check_unit = [&] {
        if (present) {
            status_byte = kStatusGood;
        } else {
            status_byte = kStatusCheck;
            sense_code = kSenseNoUnit;
        }
    };
    switch (command[0]) {
    case kTestUnitReady:
        check_unit();
        phase = kStatus;
        break;
    case kRezeroUnit:
        if (present) sector = 0;
        check_unit();
        phase = kStatus;
        break;
    case kRequestSense:
        sense_data = {sense_code, uint8_t(((sector >> 16) & 0x1F) | unsigned(unit) << 5), uint8_t(sector >> 8),
                      uint8_t(sector)};
        sense_count = 0;
        sense_code = kSenseNone;
        status_byte = kStatusGood;
        phase = kSenseData;
        break;
    case kFormatUnit:
        // The image is left as it is: a new image is already all zeros.
        status_byte = kStatusGood;
        phase = kStatus;
        break;
    case kRead6:
    case kWrite6:
        sector = uint32_t(command[1] & 0x1F) << 16 | uint32_t(command[2]) << 8 | command[3];
        blocks_left = command[4];
        direction_read = command[0] == kRead6;
        byte_index = 0;
        status_byte = kStatusGood;
        phase = kData;
        if (!direction_read) buffer.fill(0);
        // The data phase is entered even when the first sector is missing; the
        // guest learns of it from the status at the end.
        if (read_sector() != SectorResult::kOk) sense_code = kSenseUnreadable;
        break;
    case kDriveParameters:
        phase = kParameterData;
        parameter_count = 0;
        check_unit();
        break;
    default:
        // Unknown commands (SEEK among them) complete with the previous status.
        phase = kStatus;
        break;
    }
}

// The end of a 256-byte sector in either direction.
void Sasi::next_sector() {
    if (--blocks_left == 0) {
        phase = kStatus;
        return;
    }
    byte_index = 0;
    ++sector;
    // An image that does not open gives zeros and the transfer goes on; only a
    // sector that is not there ends it.
    if (read_sector() == SectorResult::kFailed) {
        sense_code = kSenseUnreadable;
        phase = kStatus;
    }
}

// Every drive's image is whole blocks.
static_assert(std::all_of(Sasi::kDriveTypes.begin(), Sasi::kDriveTypes.end(),
                          [](const Sasi::DriveType& t) { return t.bytes() % Sasi::kNewImageBlockSize == 0; }));

uint8_t Sasi::status_bits_of(uint64_t sectors) {
    for (size_t i = kDriveTypes.size(); i-- > 0;) {
        const DriveType& t = kDriveTypes[i];
        if (sectors >= t.data_sectors()) return sectors >= t.sectors() ? t.status_bits : 0;
    }
    return 0;
}

uint8_t Sasi::drive_status(uint8_t status) const {
    const std::string* path = image_path();
    struct stat st;
    if (!path || ::stat(path->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return status;
    return status | status_bits_of(uint64_t(st.st_size) / kSectorSize);
}

bool Sasi::image_present(uint8_t u) const {
    const int n = image_number(u);
    return n < kImages && !images[size_t(n)].empty();
}

const std::string* Sasi::image_path() const {
    return image_present(unit) ? &images[size_t(image_number(unit))] : nullptr;
}

Sasi::SectorResult Sasi::read_sector() {
    buffer.fill(0);
    const std::string* path = image_path();
    if (!path) return SectorResult::kNotOpened;
    const int fd = ::open(path->c_str(), O_RDONLY | kOpenFlags);
    if (fd < 0) return SectorResult::kNotOpened;
    size_t got = 0;
    const bool ok = pread_all(fd, buffer.data(), buffer.size(), sector_offset(sector), got);
    ::close(fd);
    return ok ? SectorResult::kOk : SectorResult::kFailed;
}

uint8_t Sasi::write_sector() {
    const std::string* path = image_path();
    if (!path) return kSenseWriteFault;
    // No O_CREAT: a missing image stays missing.
    const int fd = ::open(path->c_str(), O_RDWR | kOpenFlags);
    if (fd < 0) return kSenseWriteFault;
    KnownIdentity& known = identities_[size_t(image_number(unit))];
    const uint64_t offset = uint64_t(sector) * kSectorSize;
    struct stat st;
    uint8_t sense = kSenseNone;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        // Root may open a file nobody may write; its permission bits still protect it.
        sense = kSenseWriteFault;
    } else if (offset + kSectorSize > uint64_t(st.st_size)) {
        // Never grow the image: a sector beyond its end is not part of the disk.
        sense = kSenseUnreadable;
    } else {
        // The bytes about to be replaced, for the CRC of what the file will hold.
        uint8_t before[kSectorSize];
        size_t got = 0;
        const bool track = same_file_as(known, st) && pread_all(fd, before, sizeof before, off_t(offset), got);
        if (!pwrite_all(fd, buffer.data(), buffer.size(), off_t(offset))) {
            sense = kSenseWriteFault;
            known.known = false;
        } else if (track && ::fstat(fd, &st) == 0) {
            known.identity.crc = crc_after_change(known.identity.crc, before, buffer.data(),
                                                  uint64_t(st.st_size) - offset - kSectorSize);
            remember_file(known, st);
        } else {
            known.known = false;
        }
    }
    ::close(fd);
    return sense;
}

bool Sasi::image_identity(int image, const std::string& path, ImageIdentity& identity) {
    if (image < 0 || image >= kImages || path.empty()) return false;
    KnownIdentity& known = identities_[size_t(image)];
    struct stat before;
    if (::stat(path.c_str(), &before) != 0) return false;
    if (same_file_as(known, before)) {
        identity = known.identity;
        return true;
    }
    known.known = false;
    if (!image_file_identity(path.c_str(), identity)) return false;
    // Kept only when the file did not change while it was read.
    struct stat after;
    if (::stat(path.c_str(), &after) == 0) {
        remember_file(known, after);
        known.identity = identity;
        known.known = true;
        if (!same_file_as(known, before)) known.known = false;
    }
    return true;
}

bool Sasi::make_image(const std::filesystem::path& path, const DriveType& type, HostProgress& progress,
                      Language language) {
    const std::string target = path.string();
    struct stat st;
    if (::lstat(target.c_str(), &st) == 0) return false;  // never over a file of the user's
    std::string temp;
    int fd = -1;
    // A fresh name beside the target (same file system, so the rename is atomic);
    // O_EXCL so that no file of the user's is ever reused.
    // A name too long for the suffix falls back to a short one in the same folder.
    std::string base = target + ".part";
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = attempt ? base + std::to_string(attempt) : base;
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) break;
        if (errno == ENAMETOOLONG && base == target + ".part") {
            base = (path.parent_path() / ".mivoda-hdd.part").string();
            attempt = -1;
            continue;
        }
        if (errno != EEXIST) break;
    }
    if (fd < 0) return false;

    static constexpr std::array<uint8_t, kNewImageBlockSize> kZeros{};
    const int blocks = new_image_blocks(type);
    progress.progress_begin(blocks, kMakingTitle.in(language));
    show_progress(progress, 0, blocks, language);
    bool ok = true;
    int written = 0;
    while (ok && written < blocks) {
        for (int k = 0; k < kNewImageBlocksPerTick && written < blocks; ++k) {
            ok = write_all(fd, kZeros.data(), kZeros.size());
            if (!ok) break;
            ++written;
        }
        show_progress(progress, written, blocks, language);
    }
    // Durable before it takes the user's name.
    if (ok) ok = ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (ok) ok = rename_into_place(temp, target);
    if (!ok) ::unlink(temp.c_str());
    progress.progress_end();
    return ok;
}

bool Sasi::choose_image(int image) {
    if (image < 0 || image >= kImages) return false;
    const Language language = diagnostics_.language();
    const std::vector<FileFilter> filters{{std::string(kImagesFilter.in(language)) + " (*.hdf)", {"*.hdf"}},
                                          {std::string(kAllFilesFilter.in(language)) + " (*.*)", {"*.*"}}};
    // The save form of the dialog is the one that lets the user name a new file.
    const std::optional<std::string> chosen =
        files_.choose_file(kChooserTitle.in(language), program_dir_.string(), filters, true);
    if (!chosen || chosen->empty()) return false;

    const int fd = ::open(chosen->c_str(), O_RDONLY | kOpenFlags);
    if (fd >= 0) {
        struct stat st;
        const bool usable = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
        ::close(fd);
        if (!usable) return false;
    } else if (errno != ENOENT) {
        return false;  // exists but cannot be opened: the setting stays
    } else {
        std::vector<std::string> sizes;
        for (const DriveType& t : kDriveTypes) sizes.push_back(size_label(t, language));
        const std::optional<int> size =
            files_.choose_item(kSizeTitle.in(language), kSizeQuestion.in(language), sizes, int(kLargestDriveType));
        if (!size || *size < 0 || size_t(*size) >= kDriveTypes.size()) return false;
        if (!make_image(*chosen, kDriveTypes[size_t(*size)], progress_, language)) {
            diagnostics_.report(kMsgCreateFailed);
            return false;
        }
    }
    settings_.HDD[image] = *chosen;
    return true;
}

}  // namespace mivoda
