// The host file system bridge port (E9E000-E9FFFF). The guest's remote-drive driver
// finds it by reading 'W' from E9F000, then hands over each request of Human68k by
// loading the request header's address into A5 and the command code into D0 and
// writing one byte to E9F000-E9FFFF; the request runs against the host inside that
// write and its result is in the header when the write returns.
//
// The units are host directories, configured in order (WinDrvDir1...). A directory
// that cannot be opened when the table is built is reported and not served, but
// keeps its place, so the directories after it keep their drive letters. Every host
// path stays inside its unit's directory; every guest record and buffer is checked
// to lie in guest memory before it is used.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/language.h"
#include "core/serializer.h"
#include "windrv/guest_memory.h"
#include "windrv/host_fs.h"
#include "windrv/names.h"
#include "windrv/shift_jis.h"

namespace mivoda {

class Bus;
class HostDialogs;
class HostDrives;
struct CpuContext;
struct Settings;

// Shown when host directories cannot be served; each directory follows on a line of
// its own, then the reason on the next.
inline constexpr Text kMsgWinDrvFolderUnusable{
    "These folders cannot be opened and are not served as host drives (the drives after them keep their letters).",
    "次のフォルダを開けないため、ホストドライブとしては使いません（後のドライブの名前は変わりません）。"};

class WinDrv {
public:
    static constexpr uint32_t kCommandHalf = 0x1000;  // E9F000-E9FFFF; below it is not decoded
    static constexpr uint8_t kSignature = 'W';
    static constexpr int kMaxUnits = 26;
    static constexpr int kMaxHiddenRemovable = 2;

    // Request header (offsets from A5).
    static constexpr uint32_t kReqUnit = 1;
    static constexpr uint32_t kReqByte = 13;      // attribute, mode, whence; units for initialise
    static constexpr uint32_t kReqOperand1 = 14;  // name record, buffer, free-space record
    static constexpr uint32_t kReqOperand2 = 18;  // second operand and the long result
    static constexpr uint32_t kReqOperand3 = 22;  // file control block; first drive for initialise
    static constexpr uint32_t kRequestSize = 26;

    // Command codes (bit 7 is ignored).
    enum Command : uint8_t {
        kInitialise = 0x40,
        kCheckDirectory = 0x41,
        kMakeDirectory = 0x42,
        kRemoveDirectory = 0x43,
        kRename = 0x44,
        kDelete = 0x45,
        kAttribute = 0x46,
        kFindFirst = 0x47,
        kFindNext = 0x48,
        kCreate = 0x49,
        kOpen = 0x4A,
        kClose = 0x4B,
        kRead = 0x4C,
        kWrite = 0x4D,
        kSeek = 0x4E,
        kFileDate = 0x4F,
        kFreeSpace = 0x50,
        kDriveControl = 0x51,
        kDriveParameters = 0x52,
        kDiskRead = 0x53,
        kDiskWrite = 0x54,
        kIoControl = 0x55,
        kFlush = 0x56,
        kMediaCheck = 0x57,
        kLock = 0x58,
    };
    static constexpr uint8_t kCommandMask = 0x7F;

    // Results as the guest sees them.
    static constexpr int32_t kOk = 0;
    static constexpr int32_t kErrFailed = -1;
    static constexpr int32_t kErrNotFound = -2;
    static constexpr int32_t kErrAccessMode = -12;  // a write through a file opened for reading
    static constexpr int32_t kErrSeek = -25;
    static constexpr int32_t kErrAlreadyOpen = -33;

    // Drive control: the answer to a status query (0 in the request byte).
    static constexpr uint8_t kDriveStatusQuery = 0;
    static constexpr uint8_t kDriveStatusReady = 0x42;

    // Search buffer fields.
    static constexpr uint32_t kFindMore = 1;
    static constexpr uint32_t kFindFixed1 = 2;
    static constexpr uint32_t kFindFixed2 = 6;
    static constexpr uint32_t kFindIndex = 8;
    static constexpr uint32_t kFindAttribute = 21;
    static constexpr uint32_t kFindTime = 22;
    static constexpr uint32_t kFindDate = 24;
    static constexpr uint32_t kFindSize = 26;
    static constexpr uint32_t kFindName = 30;
    static constexpr uint32_t kFindNameSize = 23;
    static constexpr uint32_t kFindShortNameSize = 12;
    static constexpr uint32_t kFindBufferSize = kFindName + kFindNameSize;
    static constexpr uint32_t kFindFixed1Value = 0xA1;
    static constexpr uint16_t kFindFixed2Value = 15;
    static constexpr uint32_t kFindEntryBytes = 32;
    static constexpr size_t kSearchRingSize = 128;
    // A search reads its directory once, when it starts, keeping at most this many
    // names; the listing ends after them.
    static constexpr size_t kSearchEntriesMax = 65536;
    // The names all searches keep together: past this, the oldest searches let
    // theirs go (one that is continued reads its directory again).
    static constexpr size_t kSearchNamesBudget = 16u << 20;
    static constexpr size_t kVolumeNameMax = 11;

    // File attributes.
    static constexpr uint8_t kAttrReadOnly = 0x01;
    static constexpr uint8_t kAttrHidden = 0x02;
    static constexpr uint8_t kAttrSystem = 0x04;
    static constexpr uint8_t kAttrVolume = 0x08;
    static constexpr uint8_t kAttrDirectory = 0x10;
    static constexpr uint8_t kAttrArchive = 0x20;
    static constexpr uint8_t kAttrHostMask = kAttrReadOnly | kAttrHidden | kAttrSystem;
    static constexpr uint8_t kAttrKindMask = 0x38;
    static constexpr uint8_t kAttrQuery = 0xFF;

    // File control block fields.
    static constexpr uint32_t kFcbPosition = 6;
    static constexpr uint32_t kFcbMode = 14;
    static constexpr uint32_t kFcbCleared = 32;
    static constexpr uint32_t kFcbName1 = 36;
    static constexpr uint32_t kFcbExt = 44;
    static constexpr uint32_t kFcbAttribute = 47;
    static constexpr uint32_t kFcbName2 = 48;
    static constexpr uint32_t kFcbTime = 58;
    static constexpr uint32_t kFcbDate = 60;
    static constexpr uint32_t kFcbSize = 64;
    static constexpr uint32_t kFcbHash = 68;
    static constexpr uint32_t kFcbDrive = 72;
    static constexpr uint32_t kFcbBytes = kFcbDrive + 1;
    static constexpr uint8_t kModeRead = 0;
    static constexpr uint8_t kModeWrite = 1;
    static constexpr uint8_t kModeReadWrite = 2;
    static constexpr uint8_t kModeMask = 0x03;  // the access bits of the open mode
    static constexpr size_t kOpenFiles = 64;

    // A read of this size or more (or a negative one) reads the whole file.
    static constexpr uint32_t kReadWholeFile = 0x0FFFFFFF;
    static constexpr uint32_t kFreeSpaceRecordSize = 8;
    static constexpr uint16_t kClusterClamp = 0xFFFF;
    // Host bytes move through this buffer, allocated once.
    static constexpr size_t kTransferChunk = 64 * 1024;

    WinDrv(Bus& bus, CpuContext& cpu, const Settings& settings, HostDrives& drives, HostDialogs& dialogs);
    ~WinDrv();
    WinDrv(const WinDrv&) = delete;
    WinDrv& operator=(const WinDrv&) = delete;

    // Rebuilds the unit table from the settings (the machine reset calls this); one
    // message box names the directories that cannot be served and why.
    void reset();
    uint8_t read(uint32_t address);
    void write(uint32_t address, uint8_t value);

    int unit_count() const { return int(units_.size()); }
    const std::string& unit_root(int unit) const { return units_[size_t(unit)].root; }
    bool unit_served(int unit) const { return units_[size_t(unit)].served; }

    // Save state: the current unit, the searches and the open files, which name
    // their host files (no host file stays open between requests). The units are
    // the host directories this run was given.
    template <class S>
    void serialize(S& s) {
        s.io(current_unit_, kMaxUnits - 1);
        s.io(search_ring_);
        s.io(search_next_);
        s.io(open_files_);
        s.io(open_sequence_);
    }

private:
    template <class S>
    static void serialize_name(S& s, NameRecord& name) {
        s.io(name.drive);
        s.io(name.path);
        s.io(name.name1);
        s.io(name.ext);
        s.io(name.name2);
    }

    struct SearchRecord {
        bool used = false;
        uint32_t buffer = 0;  // the guest's search buffer: the record's key
        uint32_t index = 0;   // the entry last returned
        uint8_t attribute = 0;
        NameRecord name;

        // The same search, wherever it has got to.
        bool same_search(const SearchRecord& o) const {
            return used == o.used && buffer == o.buffer && attribute == o.attribute && name == o.name;
        }

        template <class S>
        void serialize(S& s) {
            s.io(used);
            s.io(buffer);
            s.io(index);
            s.io(attribute);
            serialize_name(s, name);
        }
    };

    struct OpenFileEntry {
        uint16_t in_use = 0;  // 0: free
        int16_t drive = 0;
        uint32_t path_hash = 0;
        uint32_t sequence = 0;
        uint8_t mode = kModeRead;                           // as opened: the FCB's copy is the guest's to change
        std::array<uint8_t, NameRecord::kPathSize> path{};  // as in the name record
        std::array<uint8_t, NameRecord::kName1Size> name1{};
        std::array<uint8_t, NameRecord::kExtSize> ext{};
        std::array<uint8_t, NameRecord::kName2Size> name2{};
        std::string pattern;  // host pattern, the key of the already-open test

        // Host patterns are built from a name record: a drive, a path and a name.
        static constexpr size_t kStatePatternMax = 4096;
        template <class S>
        void serialize(S& s) {
            s.io(in_use);
            s.io(drive);
            s.io(path_hash);
            s.io(sequence);
            // Version 1 kept no mode: every open file took writes and new dates,
            // as one opened for reading and writing does.
            s.io(mode, kModeMask, Since{2}, kModeReadWrite);
            s.io(path);
            s.io(name1);
            s.io(ext);
            s.io(name2);
            s.io_string(pattern, kStatePatternMax);
        }
    };

    // What a search lists, read from its directory when it starts. Derived, so not
    // saved: it belongs to the search it was taken for and is used only while that
    // search (as the ring holds it) goes on from where the listing left it; anything
    // else (a loaded state, a search started over the slot, names let go) reads the
    // directory again and skips the entries already returned.
    struct Listing {
        SearchRecord search;  // the search it was taken for
        bool taken = false;
        bool ended = false;   // nothing more to return
        uint32_t next = 0;    // the index of the entry it returns next
        std::string names;    // host names, each followed by a NUL
        size_t cursor = 0;    // offset in `names` of the next one to look at
        uint64_t device = 0;  // the directory listed
        uint64_t inode = 0;

        void release() { *this = Listing{}; }
    };

    // A unit: the configured directory and whether it is served.
    struct HostUnit {
        std::string root;
        bool served = false;
    };

    // A name record resolved against the current unit: the directory it names and
    // the pattern of its last part.
    struct Target {
        UniqueFd root;
        UniqueFd dir;
        bool at_root = true;
    };

    void execute();
    // A guest pointer operand of the request: 24 bits, as the 68000 drives them.
    uint32_t pointer(uint32_t address) { return memory_.read32(address) & GuestMemory::kAddressMask; }

    // Drive commands.
    void initialise(uint32_t request);
    int32_t free_space(uint32_t record);

    // Names and search.
    bool read_name_record(uint32_t address, NameRecord& out);
    bool open_target(const NameRecord& record, Target& out);
    int32_t check_directory(uint32_t record);
    int32_t make_directory(uint32_t record);
    int32_t remove_directory(uint32_t record);
    int32_t rename(uint32_t old_record, uint32_t new_record);
    int32_t remove_file(uint32_t record);
    int32_t attribute(uint32_t attribute_byte, uint32_t record);
    int32_t find_first(uint8_t attribute, uint32_t record, uint32_t buffer);
    int32_t find_next(uint32_t buffer);
    int32_t search_walk(size_t slot, uint32_t buffer);
    // Lets the names of other searches go until all of them fit the budget.
    void trim_listings(size_t keep);
    int32_t volume_label(uint32_t buffer);
    uint8_t guest_attributes(const HostEntry& entry) const;

    // Open files.
    int32_t create(uint32_t record, uint32_t fcb, uint8_t attribute);
    int32_t open(uint32_t record, uint32_t fcb);
    int32_t close(uint32_t fcb);
    int32_t read_file(uint32_t buffer, uint32_t size, uint32_t fcb);
    int32_t write_file(uint32_t buffer, uint32_t size, uint32_t fcb);
    int32_t seek(uint8_t whence, int32_t offset, uint32_t fcb);
    int32_t file_date(uint32_t value_address, uint32_t fcb);
    bool already_open(const std::string& pattern) const;
    void fill_fcb(uint32_t fcb, const HostEntry& entry);
    void allocate_entry(const NameRecord& record, const std::string& pattern, uint8_t mode, uint32_t fcb);
    static bool writable(const OpenFileEntry& entry);
    OpenFileEntry* entry_for(uint32_t fcb);
    // Finds the host file of an entry and its FCB's name; false when it is not there.
    bool locate_entry_file(const OpenFileEntry& entry, uint32_t fcb, Target& target, HostEntry& file);

    char drive_letter() const { return char('A' + current_unit_); }
    const std::string& current_root() const;
    bool long_names() const;

    GuestMemory memory_;
    CpuContext& cpu_;
    const Settings& settings_;
    HostDrives& drives_;
    HostDialogs& dialogs_;
    ShiftJis sjis_;
    HostTree tree_{sjis_, NameRules{}};
    std::vector<HostUnit> units_;
    int current_unit_ = 0;
    std::array<SearchRecord, kSearchRingSize> search_ring_{};
    uint32_t search_next_ = 0;
    std::array<Listing, kSearchRingSize> listings_{};  // one per ring record
    std::string listed_name_;                          // scratch for one listed name
    std::array<OpenFileEntry, kOpenFiles> open_files_{};
    uint32_t open_sequence_ = 0;
    std::unique_ptr<uint8_t[]> transfer_;
    Bus& bus_;
};

}  // namespace mivoda
