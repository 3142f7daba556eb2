// SASI hard-disk interface (E96000): the bus phases, a small command set and the
// image files behind it, one per device ID and unit (image number = ID x 2 + unit).
// Images are raw 256-byte sectors with no header. Every sector access opens the
// file by name, transfers one sector and closes it again.
//
// Data moves through E96001, by the CPU or by DMAC channel 1, which reads or writes
// that register while the interface requests data (REQ in a data phase).
// Completion is signalled through the IOC's hard-disk interrupt.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/language.h"
#include "devices/floppy_image.h"

namespace mivoda {

class Diagnostics;
class HostFileChooser;
class HostProgress;
class Ioc;
struct Settings;

// Whether the file at `path` can serve as a hard-disk image: a regular file this
// process can read, of a non-zero size that is a whole number of 256-byte sectors.
// Never blocks on a FIFO.
ImageProblem check_hard_disk_file(const char* path);

class Sasi {
public:
    // Bus phases, by the numbers the guest never sees but the bus status derives from.
    enum Phase : uint8_t {
        kBusFree = 0,
        kSelection = 1,
        kCommand = 2,
        kData = 3,
        kStatus = 4,
        kMessage = 5,
        kSenseData = 9,
        kParameterData = 10,
    };

    // Register addresses within the page.
    static constexpr uint32_t kDataReg = 0x0001;    // E96001
    static constexpr uint32_t kStatusReg = 0x0003;  // E96003: bus status; write: command phase
    static constexpr uint32_t kResetReg = 0x0005;   // E96005: write: bus reset
    static constexpr uint32_t kSelectReg = 0x0007;  // E96007: write: select

    // Bus status bits.
    static constexpr uint8_t kReq = 0x01;
    static constexpr uint8_t kBsy = 0x02;
    static constexpr uint8_t kIo = 0x04;
    static constexpr uint8_t kCd = 0x08;
    static constexpr uint8_t kMsg = 0x10;

    // Status byte and sense codes.
    static constexpr uint8_t kStatusGood = 0x00;
    static constexpr uint8_t kStatusCheck = 0x02;
    static constexpr uint8_t kSenseNone = 0x00;
    static constexpr uint8_t kSenseUnreadable = 0x0F;  // also a write beyond the image
    static constexpr uint8_t kSenseWriteFault = 0x03;  // the host did not take a write
    static constexpr uint8_t kSenseNoUnit = 0x7F;

    // Opcodes.
    static constexpr uint8_t kTestUnitReady = 0x00;
    static constexpr uint8_t kRezeroUnit = 0x01;
    static constexpr uint8_t kRequestSense = 0x03;
    static constexpr uint8_t kFormatUnit = 0x04;
    static constexpr uint8_t kRead6 = 0x08;
    static constexpr uint8_t kWrite6 = 0x0A;
    static constexpr uint8_t kDriveParameters = 0xC2;

    static constexpr int kImages = 16;
    static constexpr uint32_t kSectorSize = 256;
    static constexpr int kParameterBytes = 10;
    static constexpr uint8_t kNoDevice = 127;  // select byte without any bit set

    // The drives the machine's SASI controller knows, 33 sectors a track, as its IPL
    // and the system's formatter program them into the drive (command 0xC2): the
    // cylinders that hold data, and the cylinders the drive has, which are more:
    // the formatter keeps alternates for bad tracks beyond the data. A drive of 20
    // or 40 MB tells its size in bits 2-3 of its status byte (0x08, 0x0C), which the
    // formatter reads after a READ of the first track; it then takes that size and
    // formats the alternate cylinders too. A 10 MB drive tells nothing (0), and the
    // formatter asks the user for the size and formats the data cylinders only.
    static constexpr uint32_t kSectorsPerTrack = 33;
    struct DriveType {
        const char* name;
        uint16_t data_cylinders;
        uint16_t cylinders;
        uint8_t heads;
        uint8_t status_bits;
        constexpr uint32_t data_sectors() const { return uint32_t(data_cylinders) * heads * kSectorsPerTrack; }
        constexpr uint32_t sectors() const { return uint32_t(cylinders) * heads * kSectorsPerTrack; }
        constexpr uint64_t bytes() const { return uint64_t(sectors()) * kSectorSize; }
    };
    static constexpr std::array<DriveType, 3> kDriveTypes{{
        {"10 MB", 309, 340, 4, 0x00},
        {"20 MB", 614, 664, 4, 0x08},
        {"40 MB", 614, 664, 8, 0x0C},
    }};
    static constexpr size_t kLargestDriveType = kDriveTypes.size() - 1;
    // The status bits of a drive whose image holds `sectors`: those of the largest
    // drive whose data the image holds, when it holds that drive's every cylinder;
    // none otherwise (an image of the data only, such as the 41,496,576 bytes of a
    // 40 MB drive's data: the formatter asks for its size and leaves the alternates
    // alone).
    static uint8_t status_bits_of(uint64_t sectors);

    // A new image holds every cylinder of its drive, written in blocks of 4096 zero
    // bytes, ten per step of its progress box.
    static constexpr uint32_t kNewImageBlockSize = 4096;
    static constexpr int kNewImageBlocksPerTick = 10;
    static constexpr int new_image_blocks(const DriveType& type) { return int(type.bytes() / kNewImageBlockSize); }

    static constexpr Text kMsgCreateFailed{"The hard disk image could not be made.",
                                           "HDDイメージが作成できませんでした。"};
    static constexpr Text kChooserTitle{"Choose an X68000 hard disk image", "X68k HDイメージの選択"};
    static constexpr Text kImagesFilter{"X68000 hard disk images", "X68k HDイメージ"};  // then " (*.hdf)"
    static constexpr Text kAllFilesFilter{"All files", "すべてのファイル"};             // then " (*.*)"
    // The question for a new image's size, and its items: name, size with
    // thousands separators.
    static constexpr Text kSizeTitle{"New hard disk image", "新しいハードディスクイメージ"};
    static constexpr Text kSizeQuestion{"Size of the new SASI hard disk:", "新しいSASIハードディスクの容量:"};
    static constexpr Text kSizeLabelFormat{"%s (%s bytes)", "%s (%sバイト)"};
    // The progress box of a new image: its title, and blocks written of the total.
    static constexpr Text kMakingTitle{"Making a hard disk image", "HDDイメージの作成"};
    static constexpr Text kMakingProgress{"Making HDD Image ...\n(%d/%d)", "HDDイメージを作成中 ...\n(%d/%d)"};

    // Interrupts through the I/O controller; the image paths live in the settings,
    // and choosing one asks the host, starting in the program directory.
    Sasi(Ioc& ioc, Settings& settings, HostFileChooser& files, HostProgress& progress, Diagnostics& diagnostics,
         std::filesystem::path program_dir)
        : ioc_(ioc),
          settings_(settings),
          files_(files),
          progress_(progress),
          diagnostics_(diagnostics),
          program_dir_(std::move(program_dir)) {}

    // Machine reset: takes the image paths from the settings (so a path chosen in
    // the settings applies from the next reset, start-up included) and resets the bus.
    void reset();
    // E96005: every bus field to 0, phase bus free.
    void bus_reset();

    // Page handlers for E96000-E97FFF.
    uint8_t read(uint32_t address);
    void write(uint32_t address, uint8_t value);
    // The request DMAC channel 1 answers: REQ in a data phase (C/D clear), the data,
    // sense or parameter bytes of a command; never in its command, status or message.
    bool data_request() const {
        const uint8_t s = bus_status();
        return (s & kReq) && !(s & kCd);
    }

    // The settings dialog's browse button for image `image` (0-15): asks the host for
    // a file; an existing file is taken as it is, a missing one is created as a new
    // empty image of the drive size the host is asked for next, with a progress box.
    // Stores the path in settings.HDD[image] and returns true when the setting
    // changed; cancel (of either question), a file that exists but cannot be opened,
    // or a failed creation (with its message) leave it alone.
    bool choose_image(int image);

    // Writes a new empty image of `type`'s size at `path`. The bytes go to a
    // temporary file beside it that is renamed into place only when complete, so a
    // failure never leaves a partial image under the chosen name; an existing file
    // is never replaced. Progress, in `language`: kMakingProgress over
    // new_image_blocks(type) steps.
    static bool make_image(const std::filesystem::path& path, const DriveType& type, HostProgress& progress,
                           Language language);

    // Bus state (all zero after a bus reset).
    uint8_t phase = kBusFree;
    uint16_t device_id = 0;
    uint8_t unit = 0;
    std::array<uint8_t, 6> command{};
    uint8_t command_count = 0;
    uint32_t sector = 0;  // current sector address
    uint32_t blocks_left = 0;
    bool direction_read = false;  // READ(6); false for WRITE(6)
    uint16_t byte_index = 0;
    std::array<uint8_t, kSectorSize> buffer{};
    uint8_t status_byte = kStatusGood;
    uint8_t sense_code = kSenseNone;
    std::array<uint8_t, 4> sense_data{};
    uint8_t sense_count = 0;
    uint8_t parameter_count = 0;

    // Image paths in use, copied from settings.HDD at the machine reset.
    std::array<std::string, kImages> images;

    // The size and CRC32 of the file at `path` as image `image` (0-15) would use it.
    // A file is read whole only the first time; after that the machine keeps the
    // CRC up to date as it writes sectors, and reads the file again only when it
    // finds it changed by someone else (another file, size or modification time).
    // False when the file cannot be read.
    bool image_identity(int image, const std::string& path, ImageIdentity& identity);

    // Save state: the bus. The image paths travel on their own (the state file
    // names every image a drive uses).
    template <class S>
    void serialize(S& s) {
        s.io(phase, uint8_t(kParameterData));
        s.io(device_id, uint16_t(kNoDevice));
        s.io(unit, uint8_t(1));
        s.io(command);
        s.io(command_count, uint8_t(command.size()));
        s.io(sector);
        s.io(blocks_left);
        s.io(direction_read);
        s.io(byte_index, uint16_t(kSectorSize));
        s.io(buffer);
        s.io(status_byte);
        s.io(sense_code);
        s.io(sense_data);
        s.io(sense_count, uint8_t(sense_data.size()));
        s.io(parameter_count, uint8_t(kParameterBytes));
    }
    // The two counters reach their end only as the phase moves on.
    void after_load() {
        if (phase == kData && byte_index >= kSectorSize) byte_index = 0;
        if (phase == kSenseData && sense_count >= sense_data.size()) sense_count = 0;
    }

private:
    enum class SectorResult { kOk, kFailed, kNotOpened };

    uint8_t bus_status() const;
    uint8_t read_data();
    void write_data(uint8_t value);
    void execute_command();
    void next_sector();

    // The status byte as the addressed drive sends it: its size class added.
    uint8_t drive_status(uint8_t status) const;
    int image_number(uint8_t u) const { return int(device_id) * 2 + u; }
    bool image_present(uint8_t u) const;
    const std::string* image_path() const;
    SectorResult read_sector();
    // Writes the buffer to the current sector; the sense code when it did not reach
    // the file (a sector beyond the image's end, a read-only or failing file).
    uint8_t write_sector();

    // What the machine knows of an image file's contents, and the file it knew
    // them of: device, inode, size and modification time as last seen.
    struct KnownIdentity {
        bool known = false;
        uint64_t device = 0, inode = 0, size = 0;
        int64_t mtime_sec = 0, mtime_nsec = 0;
        ImageIdentity identity;
    };
    std::array<KnownIdentity, kImages> identities_{};

    Ioc& ioc_;
    Settings& settings_;
    HostFileChooser& files_;
    HostProgress& progress_;
    Diagnostics& diagnostics_;
    const std::filesystem::path program_dir_;
};

}  // namespace mivoda
