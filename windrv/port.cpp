/*
 * Runs the guest's drive requests. A write to the decoded half of the port page goes to execute(),
 * which picks the unit, decodes the operands from the request header and passes them to a handler
 * that returns within that same write. The unit table built by reset() is shared by the handlers
 * through current_unit_ and current_root(), so reset() has to come before the first request.
 * Initialise clears the open-file table but leaves the unit table and the searches as they are.
 */
#include "windrv/port.h"

#include <algorithm>
#include <cstring>

#include "core/bus.h"
#include "core/settings.h"
#include "core/host.h"
#include "core/cpu_context.h"

namespace mivoda {

namespace {

constexpr int kRegRequest = 5;  // A5: the request header
constexpr int kRegCommand = 0;  // D0: the command code in its low byte

// The free-space record: four words.
constexpr uint32_t kFreeClusters = 0;
constexpr uint32_t kTotalClusters = 2;
constexpr uint32_t kSectorsPerCluster = 4;
constexpr uint32_t kBytesPerSector = 6;

}  // namespace

WinDrv::WinDrv(Bus& bus, CpuContext& cpu, const Settings& settings, HostDrives& drives, HostDialogs& dialogs)
    : memory_(bus),
      cpu_(cpu),
      settings_(settings),
      drives_(drives),
      dialogs_(dialogs),
      transfer_(new uint8_t[kTransferChunk]),
      bus_(bus) {
    // Reserved up front so that patterns of up to 260 bytes can be stored without allocating;
    // clear() in initialise() keeps the space.
    for (OpenFileEntry& e : open_files_) e.pattern.reserve(260);
}

WinDrv::~WinDrv() = default;

// current_unit_ is not touched here, so it may lie past the end of a shorter new table;
// current_root() covers that case.
void WinDrv::reset() {
    units_.clear();
    int skipped = 0;
    std::string unusable;
    for (const std::string& dir : settings_.WinDrvDir) {
        // The first empty setting ends the list: directories configured after a gap get no unit.
        if (dir.empty()) break;
        // Only removable media in front of every other drive are hidden, at most two.
        if (settings_.WinDrvFDD && units_.empty() && skipped < kMaxHiddenRemovable && drives_.on_removable_media(dir)) {
            // With three removable directories in front, the first two are skipped and the third
            // becomes unit 0.
            ++skipped;
            continue;
        }
        // A directory that cannot be opened now is not served until the next reset,
        // even if it turns up meanwhile; its unit stays, and every request on it
        // fails as on a directory that has gone.
        const int error = HostTree::root_error(dir);
        units_.push_back(HostUnit{dir, error == 0});
        if (error != 0) unusable += "\n" + dir + "\n" + std::strerror(error);
    }
    if (!unusable.empty()) dialogs_.message_box(kMsgWinDrvFolderUnusable.in(dialogs_.language()) + unusable);
}

uint8_t WinDrv::read(uint32_t address) {
    if ((address & Bus::kPageMask) >= kCommandHalf) return kSignature;
    bus_.status = kBusReadFault;  // the lower half of the page is not decoded
    return 0;
}

// The value written is ignored, as the command comes from D0.
void WinDrv::write(uint32_t address, uint8_t) {
    if ((address & Bus::kPageMask) >= kCommandHalf) {
        execute();
        return;
    }
    bus_.status = kBusWriteFault;
}

// An unserved or out-of-range unit yields an empty root. The reference otherwise points into
// units_ and does not outlive a reset().
const std::string& WinDrv::current_root() const {
    static const std::string kNone;
    if (current_unit_ >= unit_count() || !units_[size_t(current_unit_)].served) return kNone;
    return units_[size_t(current_unit_)].root;
}

bool WinDrv::long_names() const { return settings_.WinDrvLFN; }

void WinDrv::execute() {
    const uint32_t request = cpu_.a[kRegRequest] & GuestMemory::kAddressMask;
    const uint8_t command = uint8_t(cpu_.d[kRegCommand]);
    // Cleared before the header is checked, so the guest finds 0 in D0 even when the request is
    // dropped.
    cpu_.d[kRegCommand] = 0;
    // A header outside memory cannot even be answered.
    if (!GuestMemory::valid(request, kRequestSize)) return;
    const uint8_t unit = memory_.read8(request + kReqUnit);
    // A unit number outside the table leaves the previously selected unit current.
    if (unit < unit_count()) current_unit_ = unit;
    // Set again for each request, so a changed long-name setting reaches the tree before any
    // handler uses it.
    tree_.set_rules(NameRules{long_names()});

    // 0xC7 becomes 0x47, for example, and runs as find first.
    const uint8_t code = command & kCommandMask;
    const uint32_t byte = request + kReqByte;
    // The result shares its place with the second operand. Handlers take their operands before
    // answer() overwrites them, so a read's size is gone once its result is written.
    const uint32_t result = request + kReqOperand2;
    auto operand1 = [&] { return pointer(request + kReqOperand1); };
    auto operand2 = [&] { return pointer(request + kReqOperand2); };
    auto operand3 = [&] { return pointer(request + kReqOperand3); };
    auto answer = [&](int32_t value) { memory_.write32(result, uint32_t(value)); };

    switch (code) {
    case kInitialise: initialise(request); break;
    case kCheckDirectory: answer(check_directory(operand1())); break;
    case kMakeDirectory: answer(make_directory(operand1())); break;
    case kRemoveDirectory: answer(remove_directory(operand1())); break;
    case kRename: answer(rename(operand1(), operand2())); break;
    case kDelete: answer(remove_file(operand1())); break;
    // Takes the byte's address, not its value, because an attribute query writes its reply there.
    case kAttribute: answer(attribute(byte, operand1())); break;
    case kFindFirst: answer(find_first(memory_.read8(byte), operand1(), operand2())); break;
    case kFindNext: answer(find_next(operand2())); break;
    case kCreate: answer(create(operand1(), operand3(), memory_.read8(byte))); break;
    case kOpen: answer(open(operand1(), operand3())); break;
    case kClose: answer(close(operand3())); break;
    case kRead: answer(read_file(operand1(), memory_.read32(result), operand3())); break;
    case kWrite: answer(write_file(operand1(), memory_.read32(result), operand3())); break;
    case kSeek: answer(seek(memory_.read8(byte), int32_t(memory_.read32(result)), operand3())); break;
    case kFileDate: answer(file_date(result, operand3())); break;
    case kFreeSpace: answer(free_space(operand1())); break;
    case kDriveControl:
        if (memory_.read8(byte) == kDriveStatusQuery) memory_.write8(byte, kDriveStatusReady);
        break;
    case kDriveParameters: answer(kErrFailed); break;
    case kDiskRead:
    case kDiskWrite:
    case kIoControl: break;  // not for a remote drive; the header is left alone
    case kFlush:
    case kMediaCheck:
    case kLock: answer(kOk); break;
    default: break;  // not a remote-drive command
    }
}

void WinDrv::initialise(uint32_t request) {
    for (OpenFileEntry& e : open_files_) {
        e.in_use = 0;
        e.drive = 0;
        e.path_hash = 0;
        e.sequence = 0;
        e.mode = kModeRead;
        e.path.fill(0);
        e.name1.fill(0);
        e.ext.fill(0);
        e.name2.fill(0);
        e.pattern.clear();
    }
    open_sequence_ = 0;
    const int first_drive = memory_.read8(request + kReqOperand3);
    // A first drive of 2 leaves room for 24 units, so 30 configured ones are reported as 24; a
    // first drive of 40 gives -14, raised to 0.
    const int units = std::clamp(std::min(unit_count(), kMaxUnits - first_drive), 0, kMaxUnits);
    memory_.write8(request + kReqByte, uint8_t(units));
}

// Fails with -1 for a record outside memory, but returns 0 and leaves the record unwritten when
// the host directory cannot be opened or measured.
int32_t WinDrv::free_space(uint32_t record) {
    if (!GuestMemory::valid(record, kFreeSpaceRecordSize)) return kErrFailed;
    const UniqueFd root = HostTree::open_root(current_root());
    FreeSpace space;
    if (!root || !host_free_space(root.get(), space)) return 0;
    // The record's fields are 16 bits wide: 70000 clusters are stored as 65535, where a plain cast
    // would leave 4464.
    const uint16_t free_clusters = uint16_t(std::min<uint32_t>(space.free_clusters, kClusterClamp));
    const uint16_t total_clusters = uint16_t(std::min<uint32_t>(space.total_clusters, kClusterClamp));
    memory_.write16(record + kFreeClusters, free_clusters);
    memory_.write16(record + kTotalClusters, total_clusters);
    memory_.write16(record + kSectorsPerCluster, uint16_t(space.sectors_per_cluster));
    memory_.write16(record + kBytesPerSector, uint16_t(space.bytes_per_sector));
    // Uses the clamped count so that the byte total agrees with the record: 64 sectors of 512
    // bytes and 65535 clusters give 2147450880.
    return int32_t(space.sectors_per_cluster * space.bytes_per_sector * uint32_t(free_clusters));
}

}  // namespace mivoda
