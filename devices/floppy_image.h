// Floppy disk image files: raw sector images (XDF, HDM, DUP, 2HD), DIM and D88.
// Recognising a file's type by its name, reading what each type needs when the disk
// is inserted, the sector reads and writes the floppy controller asks for, creating
// a blank image.
//
// Image files come from anywhere, so every access is checked against the file as it
// is now: a sector that does not lie wholly inside the file, or that would not fit
// the controller's 2048-byte buffer, is refused exactly like a sector the image does
// not have. A write only ever touches the addressed sector's bytes and never grows
// the file. Each access opens the file, transfers and closes it again.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/language.h"

namespace mivoda {

inline constexpr size_t kSectorBufferSize = 2048;
using SectorBuffer = std::array<uint8_t, kSectorBufferSize>;

// Longest image path a drive holds, terminating NUL included. Longer paths are
// refused at insertion rather than cut, since a cut path names another file.
inline constexpr size_t kImagePathMax = 4096;

// 77 cylinders x 2 heads x 8 sectors x 1024 bytes.
inline constexpr uint32_t kRawImageSize = 77 * 2 * 8 * 1024;

enum class ImageType : uint8_t { None = 0, Raw = 1, D88 = 2, Dim = 3 };

// ".D88", ".d88", ".88D", ".88d" give D88; ".DIM", ".dim" give DIM; anything else
// is raw, except a name of four characters or fewer, which gives None.
ImageType image_type_for_name(std::string_view name);

// The part of a path the status display shows: the text after the last '\\', '/'
// or ':'. UTF-8 continuation bytes never equal those, so a byte scan is safe.
std::string_view shown_file_name(std::string_view path);

// What a sector access is addressed by: the controller's ID registers, head select
// and present cylinder.
struct SectorAddress {
    uint8_t c = 0, h = 0, r = 0, n = 0;
    uint8_t hd = 0;
    uint8_t pcn = 0;
};

struct D88Slot {
    uint8_t c = 0, h = 0, r = 0, n = 0;  // the sector ID; r == 0: no sector
    uint16_t size = 0;                   // bytes of sector data in the file
    uint32_t offset = 0;                 // file position of the sector data
};

struct SlotId {
    uint8_t c = 0, h = 0, r = 0, n = 0;
    bool operator==(const SlotId&) const = default;
};

// Why a sector write did not reach the image file: the image has no such sector
// (or the file does not hold it), the file is write protected now, or the host
// refused the write.
enum class WriteFault : uint8_t { None, NoSector, Protected, HostFailure };

// The per-drive tables of one inserted image.
class FloppyImage {
public:
    static constexpr int kD88Tracks = 164;
    static constexpr int kD88Slots = 32;  // slots 1-29 hold sectors
    static constexpr int kD88LastSlot = 29;
    static constexpr size_t kD88HeaderSize = 688;  // 0x20 + 164 track offsets
    // The shortest D88 header in use (160 track offsets). A track offset below it
    // points into the header itself; such a track is taken as absent, so that no
    // write can land in the header.
    static constexpr uint32_t kD88MinTrackOffset = 0x2A0;
    static constexpr size_t kDimHeaderSize = 256;
    static constexpr size_t kDimHeaderArea = 260;
    static constexpr size_t kDimDataOffset = 256;

    using D88SectorTable = std::array<std::array<D88Slot, kD88Slots>, kD88Tracks>;

    // Forgets every table.
    void clear();

    // Reads what `type` needs at insertion: the D88 header and sector table, or the
    // DIM header. Returns true when a D88 header marks the disk write protected.
    // A file that cannot be opened leaves the tables empty.
    bool load(const char* path, ImageType type);

    // Sector transfers between the file at `path` and `buffer`. The image decides
    // how many bytes a sector has: 1024 in a raw image whatever N says, the DIM
    // type's size (N must match it), a D88 record's data size. False: the image has
    // no such sector, or the file could not be read or written. A raw or DIM read
    // clears the first 1024 bytes of the buffer before it looks; a failed D88 read
    // leaves the buffer as it was.
    // A write also fails when the file has become read-only since it was inserted
    // (no write permission bit, as root too, or a read-only file system); `fault`,
    // when given, says why a write did not reach the file.
    bool read_sector(const char* path, ImageType type, const SectorAddress& a, SectorBuffer& buffer) const;
    bool write_sector(const char* path, ImageType type, const SectorAddress& a, const SectorBuffer& buffer,
                      WriteFault* fault = nullptr) const;

    // C, H, R, N of slot `slot` of track row `row` (PCN * 2 + HD); all zero for a row
    // outside the table or a slot outside 1-29.
    SlotId d88_slot_id(int row, int slot) const;

    const D88SectorTable& d88_table() const { return d88_table_; }
    const std::array<uint8_t, kDimHeaderArea>& dim_header() const { return dim_header_; }

private:
    // Where a sector lies in the file and how many bytes it has; false when the
    // image has no such sector.
    bool locate(ImageType type, const SectorAddress& a, bool for_write, uint64_t& offset, uint32_t& size) const;
    const D88Slot* find_d88_slot(const SectorAddress& a) const;
    void build_d88_table(int fd, uint64_t file_size);

    std::array<uint8_t, kDimHeaderArea> dim_header_{};
    std::array<uint8_t, kD88HeaderSize> d88_header_{};
    D88SectorTable d88_table_{};
};

// Why a file cannot serve as a disk image. Save states name images by path and
// come from anywhere, so a file is checked before it goes into a drive.
enum class ImageProblem : uint8_t { None, Missing, NotRegular, Unreadable, WrongSize, BadHeader };

// Whether the file at `path` can serve as an image of `type`: a regular file this
// process can read, whose size and header the type allows. A raw image has no
// header, so only its size tells: exactly kRawImageSize, the one size the raw
// layout has (a shorter file would be a disk with missing tracks, a longer one
// another kind of disk). A DIM needs a known disk type, track flags of 0 or 1 and
// a size that holds every present track and no more than the largest disk of its
// type. A D88 needs a disk size that the file holds and track offsets that lie
// past the header and inside that size. ImageType::None is no image at all. Never
// blocks on a FIFO.
ImageProblem check_image_file(const char* path, ImageType type);
// A short text for messages, in `language`.
const char* image_problem_text(ImageProblem problem, Language language);

// What a save state remembers of an image file: its size and the CRC32 of all its
// bytes, enough to tell whether the file still holds the disk that was saved.
struct ImageIdentity {
    uint64_t size = 0;
    uint32_t crc = 0;
    bool operator==(const ImageIdentity&) const = default;
};
// The identity of the regular file at `path`, read whole; false when it cannot be
// read. Never blocks on a FIFO.
bool image_file_identity(const char* path, ImageIdentity& identity);

// The host's read-only attribute: no write permission bit set, or no write access
// for this process. Such a file goes into a drive write protected.
bool image_file_read_only(const char* path);

// Creates `path` as a blank raw image: kRawImageSize bytes of 0xE5. Fails when the
// file exists already or cannot be written; a partly written file is removed.
bool create_blank_image(const char* path);

}  // namespace mivoda
