/*
 * Maps floppy sector addresses to byte ranges in Raw, DIM and D88 image files, reads and writes
 * those sectors, and checks, fingerprints and creates such files. load() must run before sectors
 * of a DIM or D88 image can be found: it fills the header and track tables that locate() consults
 * for both reading and writing, while Raw positions are computed from the address alone. The file
 * is opened and closed again within each call, so no descriptor is kept, but the tables stay as
 * they were at the last load(). The check functions read the headers on their own and leave those
 * tables alone.
 */
#include "devices/floppy_image.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <zlib.h>

namespace mivoda {

namespace {

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
// The top byte is widened before its shift, because shifting a byte of 0x80 or more by 24 as an
// int would reach the sign bit.
uint32_t le32(const uint8_t* p) { return uint32_t(p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24)); }

// Opens `path` if it is a regular file (a FIFO or device picked as a disk must not
// block or feed the emulator) and reports its size. -1 on any failure.
int open_regular(const char* path, int flags, uint64_t& size) {
    if (!path || !*path) return -1;
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct stat st;
    // The test is made on the open descriptor, not on the path, so it holds for the very file that
    // is then read even if the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        ::close(fd);
        return -1;
    }
    size = uint64_t(st.st_size);
    return fd;
}

// Bytes read at `offset`, up to `length`; stops early only at the end of the file
// or on an error.
size_t read_at(int fd, uint64_t offset, uint8_t* dst, size_t length) {
    size_t done = 0;
    while (done < length) {
        ssize_t n = ::pread(fd, dst + done, length - done, off_t(offset + done));
        // An interrupted call has transferred nothing, so the same range is asked for again. A
        // short count only advances `done`; callers compare the total with what they wanted.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    return done;
}

// False can leave part of the range already written. A return of 0 counts as a failure too, so the
// loop cannot spin without progress.
bool write_at(int fd, uint64_t offset, const uint8_t* src, size_t length) {
    size_t done = 0;
    while (done < length) {
        ssize_t n = ::pwrite(fd, src + done, length - done, off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

void close_fd(int fd) {
    // A close interrupted by a signal has still released the descriptor on Linux.
    ::close(fd);
}

struct DimGeometry {
    uint8_t sectors;    // per track
    uint16_t size;      // bytes per sector
    uint8_t n;          // the size code a command must give
    uint8_t read_max;   // highest R a read accepts
    uint8_t write_max;  // highest R a write accepts
};

// By the header's type byte; null for an unknown type, whose sectors are all missing.
const DimGeometry* dim_geometry(uint8_t type) {
    static constexpr DimGeometry k0{8, 1024, 3, 8, 8};
    static constexpr DimGeometry k1{9, 1024, 3, 18, 9};
    static constexpr DimGeometry k2{15, 512, 2, 15, 15};
    static constexpr DimGeometry k9{18, 512, 2, 18, 18};
    switch (type) {
    case 0: return &k0;
    case 1:
    case 3: return &k1;
    case 2: return &k2;
    case 9: return &k9;
    default: return nullptr;
    }
}

}  // namespace

ImageType image_type_for_name(std::string_view name) {
    // A bare extension such as ".d88" has no name before it and gives None. Longer names with
    // another ending, including mixed case such as "a.Dim", fall through to Raw.
    if (name.size() <= 4) return ImageType::None;
    std::string_view tail = name.substr(name.size() - 4);
    if (tail == ".D88" || tail == ".d88" || tail == ".88D" || tail == ".88d") return ImageType::D88;
    if (tail == ".DIM" || tail == ".dim") return ImageType::Dim;
    return ImageType::Raw;
}

// Cuts at backslash and colon as well as slash, so "A:\x\y.dim" shows as "y.dim". The result
// points into `path` and lives only as long as its characters do.
std::string_view shown_file_name(std::string_view path) {
    size_t cut = path.find_last_of("\\/:");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// Zeroed DIM bytes still name a known disk type, 0, but every track flag is then 0 too, so
// locate() finds no DIM sector after this.
void FloppyImage::clear() {
    dim_header_.fill(0);
    d88_header_.fill(0);
    for (auto& row : d88_table_) row.fill(D88Slot{});
}

// The result is the image's write protection, not success: a file that cannot be opened also gives
// false, with the tables left cleared.
bool FloppyImage::load(const char* path, ImageType type) {
    clear();
    if (type != ImageType::D88 && type != ImageType::Dim) return false;
    uint64_t size = 0;
    int fd = open_regular(path, O_RDONLY, size);
    if (fd < 0) return false;
    bool write_protect = false;
    if (type == ImageType::Dim) {
        // The count is not needed here: after a short read the remaining header bytes keep the
        // zeros from clear(), and tracks whose flags were not read count as absent.
        read_at(fd, 0, dim_header_.data(), kDimHeaderSize);
    } else if (read_at(fd, 0, d88_header_.data(), kD88HeaderSize) == kD88HeaderSize) {
        write_protect = d88_header_[0x1A] != 0;
        build_d88_table(fd, size);
    } else {
        // A partly read D88 header is dropped whole, so that no track table is built from it.
        d88_header_.fill(0);
    }
    close_fd(fd);
    return write_protect;
}

void FloppyImage::build_d88_table(int fd, uint64_t file_size) {
    auto track_offset = [&](int t) { return le32(&d88_header_[0x20 + 4 * size_t(t)]); };
    for (int t = 0; t < kD88Tracks; ++t) {
        auto& row = d88_table_[size_t(t)];
        row.fill(D88Slot{});
        const uint32_t next = t < kD88Tracks - 1 ? track_offset(t + 1) : 0;
        // A track ends where the next table entry begins, or at the end of the file when that
        // entry is 0 or this is the last track.
        const uint64_t end = next != 0 ? next : file_size;
        uint64_t p = track_offset(t);
        // This also skips offset 0, an absent track. A track whose successor starts at or before
        // it gets an empty row.
        if (p < kD88MinTrackOffset || p >= end) continue;
        for (int j = 1; j <= kD88LastSlot; ++j) {
            uint8_t h[16];
            // A record whose data position no longer fits the table's 32 bits, or
            // whose header the file cuts short, ends the track.
            if (p + 16 > UINT32_MAX || read_at(fd, p, h, sizeof h) != sizeof h) break;
            // Slots count from 1, so on a track stored in order sector R sits in slot R, which is
            // where find_d88_slot looks first.
            D88Slot& s = row[size_t(j)];
            s.c = h[0];
            s.h = h[1];
            s.r = h[2];
            s.n = h[3];
            s.size = le16(h + 14);
            s.offset = uint32_t(p + 16);
            // Records follow one another, each a 16-byte header and its data: one at 0x2B0 with
            // 1024 bytes has its data at 0x2C0, and the next record starts at 0x6C0.
            p += 16 + uint64_t(s.size);
            if (p >= end) break;
        }
    }
}

SlotId FloppyImage::d88_slot_id(int row, int slot) const {
    if (row < 0 || row >= kD88Tracks || slot < 1 || slot > kD88LastSlot) return {};
    const D88Slot& s = d88_table_[size_t(row)][size_t(slot)];
    return SlotId{s.c, s.h, s.r, s.n};
}

const D88Slot* FloppyImage::find_d88_slot(const SectorAddress& a) const {
    // The row comes from where the head physically is, cylinder 3 with head 1 giving row 7, while
    // C, H and R are compared with the ID recorded there. The two may differ on a disk with
    // unusual IDs.
    const int row = a.pcn * 2 + a.hd;
    if (row >= kD88Tracks || a.r == 0) return nullptr;
    const auto& slots = d88_table_[size_t(row)];
    // Start where a well-ordered track keeps sector R, then look at all 29 once.
    int j = a.r <= kD88LastSlot ? a.r : 1;
    // The search wraps round: R 5 tries slots 5 to 29 and then 1 to 4, and an R above 29 starts at
    // slot 1. If an ID occurs twice, the first one met in that order wins.
    for (int k = 0; k < kD88LastSlot; ++k) {
        const D88Slot& s = slots[size_t(j)];
        if (s.r == a.r && s.c == a.c && s.h == a.h) return &s;
        j = j == kD88LastSlot ? 1 : j + 1;
    }
    return nullptr;
}

// `offset` and `size` are set only when the result is true. Raw and DIM go by the C and H of the
// command, D88 by the head's position as well.
bool FloppyImage::locate(ImageType type, const SectorAddress& a, bool for_write, uint64_t& offset,
                         uint32_t& size) const {
    switch (type) {
    case ImageType::Raw:
        if (a.c > 76 || a.h > 1 || a.r < 1 || a.r > 8) return false;
        // Tracks alternate between the heads, 8 sectors of 1024 bytes each: C 1, H 0, R 3 is
        // sector 2 * 8 + 2 = 18, at byte 18432.
        offset = ((uint64_t(a.c) * 2 + a.h) * 8 + (a.r - 1)) * 1024;
        size = 1024;
        return true;
    case ImageType::Dim: {
        const DimGeometry* g = dim_geometry(dim_header_[0]);
        if (!g || a.n != g->n || a.c > 84 || a.h > 1) return false;
        if (a.r < 1 || a.r > (for_write ? g->write_max : g->read_max)) return false;
        const unsigned track = a.c * 2u + a.h;
        // With C at most 84 and H at most 1 the track is at most 169, so the flag read here is at
        // most header byte 170.
        if (dim_header_[1 + track] == 0) return false;
        // Types 1 and 3 answer R 10-18 with sectors 1-9 of the same track.
        const unsigned r = a.r > g->sectors ? a.r - g->sectors : a.r;
        // The position uses the track number, not a count of present tracks, so absent tracks
        // before this one still take up their space. For type 2, C 0, H 1, R 2 is sector 15 + 1 =
        // 16, 8192 bytes into the data.
        offset = kDimDataOffset + (uint64_t(track) * g->sectors + (r - 1)) * g->size;
        size = g->size;
        return true;
    }
    case ImageType::D88: {
        const D88Slot* s = find_d88_slot(a);
        // The size comes from the image file, so this limit is what keeps read_sector and
        // write_sector inside the buffer.
        if (!s || s->size > kSectorBufferSize) return false;
        offset = s->offset;
        size = s->size;
        return true;
    }
    default: return false;
    }
}

bool FloppyImage::read_sector(const char* path, ImageType type, const SectorAddress& a, SectorBuffer& buffer) const {
    if (!path || !*path) return false;
    // Clearing comes before the lookup, so a missing Raw or DIM sector leaves 1024 zeros, and a
    // 512-byte sector is followed by 512 zeros. For D88 a failed lookup leaves the buffer's old
    // contents.
    if (type == ImageType::Raw || type == ImageType::Dim) std::memset(buffer.data(), 0, 1024);
    uint64_t offset = 0;
    uint32_t size = 0;
    if (!locate(type, a, false, offset, size)) return false;
    uint64_t file_size = 0;
    int fd = open_regular(path, O_RDONLY, file_size);
    if (fd < 0) return false;
    // A sector the file does not hold in full counts as missing.
    bool ok = offset + size <= file_size && read_at(fd, offset, buffer.data(), size) == size;
    close_fd(fd);
    return ok;
}

bool FloppyImage::write_sector(const char* path, ImageType type, const SectorAddress& a, const SectorBuffer& buffer,
                               WriteFault* fault) const {
    WriteFault why = WriteFault::None;
    uint64_t offset = 0;
    uint32_t size = 0;
    int fd = -1;
    if (!path || !*path) {
        why = WriteFault::HostFailure;
    } else if (!locate(type, a, true, offset, size)) {
        why = WriteFault::NoSector;
    } else {
        do {
            // Opened here and not through open_regular, because the errno of a refused open
            // decides between Protected and HostFailure.
            fd = ::open(path, O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0)
            why = errno == EROFS || errno == EACCES || errno == EPERM ? WriteFault::Protected : WriteFault::HostFailure;
    }
    if (fd >= 0) {
        struct stat st;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) why = WriteFault::HostFailure;
        // Root may open a file nobody may write; its permission bits still protect it.
        else if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            why = WriteFault::Protected;
        // Never grow the file: a sector beyond its end is not part of this disk.
        else if (offset + size > uint64_t(st.st_size))
            why = WriteFault::NoSector;
        else if (!write_at(fd, offset, buffer.data(), size))
            why = WriteFault::HostFailure;
        close_fd(fd);
    }
    // The reason is reported on success as well, as None, and callers that do not need it pass
    // null. After HostFailure part of the sector may already be in the file.
    if (fault) *fault = why;
    return why == WriteFault::None;
}

namespace {

// Opens `path` for reading if it is a regular file, saying why not otherwise.
int open_for_check(const char* path, uint64_t& size, ImageProblem& problem) {
    problem = ImageProblem::None;
    if (!path || !*path) {
        problem = ImageProblem::Missing;
        return -1;
    }
    int fd;
    do {
        fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        struct stat st;
        // errno is examined before stat() runs, since that call may overwrite it.
        if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP || errno == ENAMETOOLONG)
            problem = ImageProblem::Missing;
        else if (::stat(path, &st) == 0 && !S_ISREG(st.st_mode))
            problem = ImageProblem::NotRegular;
        else
            problem = ImageProblem::Unreadable;
        return -1;
    }
    struct stat st;
    // A directory can be opened for reading, so it gets past the open and is turned away here.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        problem = ImageProblem::NotRegular;
        ::close(fd);
        return -1;
    }
    size = uint64_t(st.st_size);
    return fd;
}

// The DIM track bytes of a disk type, 0 for an unknown type.
uint64_t dim_track_bytes(uint8_t type) {
    const DimGeometry* g = dim_geometry(type);
    return g ? uint64_t(g->sectors) * g->size : 0;
}

// 85 cylinders of two heads, the same range that locate() accepts for DIM.
constexpr int kDimTracks = 170;

ImageProblem check_dim(const uint8_t* header, uint64_t size) {
    const uint64_t track = dim_track_bytes(header[0]);
    if (track == 0) return ImageProblem::BadHeader;
    // Starting at -1 makes a header without present tracks need only the bytes before the data.
    int last_present = -1;
    for (int t = 0; t < kDimTracks; ++t) {
        const uint8_t flag = header[1 + t];
        if (flag > 1) return ImageProblem::BadHeader;
        if (flag) last_present = t;
    }
    // The file may stop after its last present track, but absent tracks before that one count in
    // full. For type 0 with track 153 as the last, 154 * 8192 = 1261568 bytes must follow the
    // header.
    const uint64_t needed = FloppyImage::kDimDataOffset + uint64_t(last_present + 1) * track;
    const uint64_t largest = FloppyImage::kDimDataOffset + uint64_t(kDimTracks) * track;
    return size < needed || size > largest ? ImageProblem::WrongSize : ImageProblem::None;
}

ImageProblem check_d88(const uint8_t* header, size_t got, uint64_t size) {
    if (got < FloppyImage::kD88MinTrackOffset) return ImageProblem::WrongSize;
    const uint64_t disk_size = le32(header + 0x1C);
    // The size stated in the header may be smaller than the file, so extra bytes after the disk
    // are accepted; track offsets are then held to the stated size.
    if (disk_size < FloppyImage::kD88MinTrackOffset || disk_size > size) return ImageProblem::BadHeader;
    // The header holds 160 track offsets at least and 164 at most; the table ends
    // where the first track begins, so offsets are checked only up to there.
    constexpr int kShortTable = (FloppyImage::kD88MinTrackOffset - 0x20) / 4;
    uint64_t table_end = FloppyImage::kD88HeaderSize;
    for (int t = 0; t < kShortTable; ++t) {
        const uint32_t offset = le32(header + 0x20 + 4 * t);
        // The lowest nonzero offset marks the end of the table. Only the first 160 entries are
        // searched, because anything later could already be track data.
        if (offset != 0 && offset < table_end) table_end = offset;
    }
    // A track starting inside those 160 entries would overlap the table itself.
    if (table_end < FloppyImage::kD88MinTrackOffset) return ImageProblem::BadHeader;
    // An entry must lie wholly before the table's end: with a first track at 0x2A0, entry 159 ends
    // exactly there and entry 160 is not read as an offset.
    for (int t = 0; t < FloppyImage::kD88Tracks && 0x20 + 4 * uint64_t(t) + 4 <= table_end; ++t) {
        const uint32_t offset = le32(header + 0x20 + 4 * t);
        if (offset == 0) continue;
        if (offset < table_end || offset >= disk_size) return ImageProblem::BadHeader;
    }
    return ImageProblem::None;
}

}  // namespace

ImageProblem check_image_file(const char* path, ImageType type) {
    uint64_t size = 0;
    ImageProblem problem = ImageProblem::None;
    const int fd = open_for_check(path, size, problem);
    if (fd < 0) return problem;
    // Every format's header fits in the first kD88HeaderSize bytes.
    uint8_t header[FloppyImage::kD88HeaderSize] = {};
    // A file shorter than the largest header is read whole, so a count below `want` means a failed
    // read, not a small file. Small files are judged by the format checks below.
    const size_t want = size_t(std::min<uint64_t>(size, sizeof header));
    const size_t got = read_at(fd, 0, header, want);
    close_fd(fd);
    if (got != want) return ImageProblem::Unreadable;
    switch (type) {
    case ImageType::Raw: return size == kRawImageSize ? ImageProblem::None : ImageProblem::WrongSize;
    case ImageType::Dim:
        if (got < FloppyImage::kDimHeaderSize) return ImageProblem::WrongSize;
        return check_dim(header, size);
    case ImageType::D88: return check_d88(header, got, size);
    case ImageType::None: break;
    }
    return ImageProblem::BadHeader;
}

namespace {

constexpr Text kProblemMissing{"The file was not found.", "ファイルが見つかりません。"};
constexpr Text kProblemNotRegular{"It is not a regular file.", "通常のファイルではありません。"};
constexpr Text kProblemUnreadable{"The file cannot be read.", "ファイルを読み込めません。"};
constexpr Text kProblemWrongSize{"The disk image is not of a size a disk has.",
                                 "ディスクイメージの大きさが正しくありません。"};
constexpr Text kProblemBadHeader{"The disk image's format is not valid.", "ディスクイメージの形式が正しくありません。"};

}  // namespace

const char* image_problem_text(ImageProblem problem, Language language) {
    switch (problem) {
    case ImageProblem::None: return "";
    case ImageProblem::Missing: return kProblemMissing.in(language);
    case ImageProblem::NotRegular: return kProblemNotRegular.in(language);
    case ImageProblem::Unreadable: return kProblemUnreadable.in(language);
    case ImageProblem::WrongSize: return kProblemWrongSize.in(language);
    case ImageProblem::BadHeader: return kProblemBadHeader.in(language);
    }
    // Reached only by a value outside the enumeration.
    return kProblemBadHeader.in(language);
}

bool image_file_identity(const char* path, ImageIdentity& identity) {
    uint64_t size = 0;
    const int fd = open_regular(path, O_RDONLY, size);
    if (fd < 0) return false;
    std::vector<uint8_t> block(uint64_t(1) << 16);
    // With a null buffer zlib returns the starting value for a CRC, which is also the result for
    // an empty file.
    uLong crc = crc32(0L, Z_NULL, 0);
    uint64_t done = 0;
    while (done < size) {
        const size_t want = size_t(std::min<uint64_t>(block.size(), size - done));
        // A file that shrinks or fails while being read leaves `done` short of `size`; the test
        // after the loop then returns false with `identity` unchanged.
        if (read_at(fd, done, block.data(), want) != want) break;
        crc = crc32(crc, block.data(), uInt(want));
        done += want;
    }
    close_fd(fd);
    if (done != size) return false;
    identity = ImageIdentity{size, uint32_t(crc)};
    return true;
}

bool image_file_read_only(const char* path) {
    struct stat st;
    // A file that cannot be examined is reported as not read-only, so false does not prove that it
    // can be written.
    if (!path || ::stat(path, &st) != 0) return false;
    // Both tests are needed: access() lets root through whatever the permission bits say, while
    // the bits alone miss a read-only file system or a file writable only by another user.
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path, W_OK) != 0;
}

bool create_blank_image(const char* path) {
    if (!path || !*path) return false;
    int fd;
    do {
        // O_EXCL makes the call fail if the path exists, so an existing image is not overwritten,
        // and the unlink below removes only a file created here.
        fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    uint8_t block[4096];
    std::memset(block, 0xE5, sizeof block);
    bool ok = true;
    // Only whole blocks are written, so kRawImageSize has to be a multiple of 4096 for the new
    // file to have the exact size check_image_file requires.
    for (uint32_t i = 0; ok && i < kRawImageSize / sizeof block; ++i)
        ok = write_at(fd, uint64_t(i) * sizeof block, block, sizeof block);
    // The result of close() matters here, because some file systems report a failed write only
    // then; close_fd would drop it.
    if (::close(fd) != 0) ok = false;
    if (!ok) ::unlink(path);
    return ok;
}

}  // namespace mivoda
