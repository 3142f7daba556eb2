#include "devices/fdc.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/bus.h"
#include "core/diagnostics.h"
#include "devices/floppy_drives.h"
#include "devices/ioc.h"

namespace mivoda {

namespace {

// A command the controller does not carry out; %02X is its code (the low five bits).
constexpr Text kMsgUnimplementedCommand{"Floppy disk controller: command %02Xh is not implemented.",
                                        "FDC - 未実装のコマンド : %02Xh"};

// Parameter and result bytes by the command's low five bits.
constexpr uint8_t kParameterCount[32] = {0, 0, 8, 2, 1, 8, 8, 1, 0, 8, 1, 0, 8, 5, 0, 2,
                                         0, 8, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 8, 0, 0};
constexpr uint8_t kResultCount[32] = {0, 0, 7, 0, 1, 7, 7, 0, 2, 7, 7, 0, 7, 7, 0, 0,
                                      0, 7, 0, 0, 1, 0, 0, 0, 0, 7, 0, 0, 0, 7, 0, 0};

enum Command : uint8_t {
    kReadDiagnostic = 2,
    kSpecify = 3,
    kSenseDriveStatus = 4,
    kWriteData = 5,
    kReadData = 6,
    kRecalibrate = 7,
    kSenseInterruptStatus = 8,
    kReadId = 10,
    kWriteId = 13,
    kSeek = 15,
    kScanEqual = 17,
};

constexpr uint8_t kMultiTrack = 0x80;
constexpr uint8_t kCommandIndex = 0x1F;  // the command byte's low five bits
constexpr uint8_t kUnitHeadBits = 0x07;  // HD and US as P0 gives them, and as ST0 and ST3 report them

// The last cylinder a seek reaches on a drive of this machine.
constexpr uint8_t kLastCylinder = 76;
// A raw or DIM image's track: eight sectors of size code 3 (1024 bytes).
constexpr uint8_t kRawSectorsPerTrack = 8;
constexpr uint8_t kRawSizeCode = 3;
// WRITE DATA clears this much of the buffer before the first byte.
constexpr size_t kWriteClearBytes = 1024;
// WRITE ID takes eight IDs of four bytes each (C, H, R, N).
constexpr uint16_t kFormatIdBytes = 32;
constexpr uint8_t kIdBufferMask = 0xFF;
// A scan byte that matches whatever the guest compares it with.
constexpr uint8_t kScanAnyByte = 0xFF;

// ST0, ST1, ST2, ST3 bits used here.
constexpr uint8_t kSt0AbnormalEnd = 0x40;
constexpr uint8_t kSt0NotReady = 0x08;
constexpr uint8_t kSt0SeekEnd = 0x20;
constexpr uint8_t kSt0EquipmentCheck = 0x10;
constexpr uint8_t kSt0InvalidCommand = 0x80;  // also what SENSE INTERRUPT STATUS finds with nothing pending
constexpr uint8_t kSt1EndOfCylinder = 0x80;
constexpr uint8_t kSt1DataError = 0x20;
constexpr uint8_t kSt1NoData = 0x04;
constexpr uint8_t kSt1NotWritable = 0x02;
constexpr uint8_t kSt2ScanHit = 0x08;
constexpr uint8_t kSt2ScanNotSatisfied = 0x04;
constexpr uint8_t kSt3Track0 = 0x10;
constexpr uint8_t kSt3Ready = 0x20;
constexpr uint8_t kSt3WriteProtected = 0x40;

}  // namespace

// ---- reset ----

void Fdc::reset() {
    command_ = 0;
    params_.fill(0);
    param_index_ = params_awaited_ = 0;
    results_.fill(0);
    result_index_ = results_remaining_ = 0;
    us_ = hd_ = 0;
    c_ = h_ = n_ = 0;
    r_ = 1;
    eot_ = gpl_ = dtl_ = 0;
    specify_.fill(0);
    st0_ = st1_ = st2_ = 0;
    pcn_ = 0;
    mode_ = Mode::Idle;
    buffer_.fill(0);
    byte_index_ = 0;
    sector_length_ = 0;
    id_buffer_.fill(0);
    force_ready_ = false;
}

// ---- bus ----

uint8_t Fdc::read(uint32_t address) {
    switch (address & Bus::kPageMask) {
    case kStatusRegister: return main_status();
    case kDataRegister: return data_read();
    default: return 0;
    }
}

void Fdc::write(uint32_t address, uint8_t value) {
    if ((address & Bus::kPageMask) == kDataRegister) data_write(value);
}

uint8_t Fdc::main_status() const {
    if (results_remaining_ == 1 && command_ == kSenseInterruptStatus) return kRqm;
    uint8_t v = kRqm;
    if (results_remaining_) v |= kDio;
    if (params_awaited_ || results_remaining_) v |= kBusy;
    return v;
}

uint8_t Fdc::data_read() {
    if (mode_ == Mode::Read) return read_data_byte();
    if (!results_remaining_) return 0;
    const uint8_t v = results_[result_index_ & 7];
    ++result_index_;
    --results_remaining_;
    return v;
}

uint8_t Fdc::read_data_byte() {
    // The byte just past a full 2048-byte sector lies outside the buffer; it only
    // ever reaches the guest when the transfer ends there, and reads as 0.
    const uint8_t v = byte_index_ < kSectorBufferSize ? buffer_[byte_index_] : 0;
    ++byte_index_;
    if (byte_index_ <= sector_length_ || !advance_sector()) return v;
    read_sector();
    byte_index_ = 1;
    return buffer_[0];
}

void Fdc::data_write(uint8_t value) {
    switch (mode_) {
    case Mode::Idle:
    case Mode::Read: command_phase(value); break;
    case Mode::Write:
        if (byte_index_ < kSectorBufferSize) buffer_[byte_index_] = value;
        ++byte_index_;
        if (byte_index_ > sector_length_) {
            if (!write_sector()) break;
            if (advance_sector()) {
                std::memset(buffer_.data(), 0, std::min<size_t>(sector_length_, kSectorBufferSize));
                byte_index_ = 1;
                buffer_[0] = value;
            }
        }
        break;
    case Mode::Format:
        id_buffer_[byte_index_ & kIdBufferMask] = value;
        ++byte_index_;
        if ((byte_index_ & 3) == 0) {
            // C, H, R of the ID just received; its N is the command's.
            c_ = id_buffer_[size_t(byte_index_ - 4)];
            h_ = id_buffer_[size_t(byte_index_ - 3)];
            r_ = id_buffer_[size_t(byte_index_ - 2)];
            if (!write_sector()) break;
        }
        if (byte_index_ >= kFormatIdBytes) normal_termination();
        break;
    case Mode::Scan:
        // At or past the sector's end (a zero-length sector is always there) the
        // next sector begins.
        if (byte_index_ >= sector_length_) {
            if (!advance_sector()) return;
            read_sector();
            byte_index_ = 0;
        }
        if (byte_index_ < kSectorBufferSize) {
            const uint8_t b = buffer_[byte_index_];
            if (b != kScanAnyByte && b != value) st2_ = kSt2ScanNotSatisfied;
        }
        ++byte_index_;
        break;
    }
}

// ---- command phase ----

void Fdc::command_phase(uint8_t value) {
    if (params_awaited_) {
        params_[param_index_ & 7] = value;
        ++param_index_;
        if (--params_awaited_ == 0) execute();
        return;
    }
    command_ = value;
    param_index_ = 0;
    results_remaining_ = 0;
    params_awaited_ = kParameterCount[value & kCommandIndex];
    if (!params_awaited_) execute();
}

void Fdc::execute() {
    const uint8_t index = command_ & kCommandIndex;
    result_index_ = 0;
    results_remaining_ = kResultCount[index];
    switch (index) {
    case kReadDiagnostic: cmd_read_diagnostic(); break;
    case kSpecify:
        specify_ = {params_[0], params_[1]};
        st0_ = uint8_t(hd_ << 2 | us_);
        break;
    case kSenseDriveStatus: {
        take_hd_us();
        FloppyDrive* d = access();
        if (d) follow_file_protection(*d);
        uint8_t st3 = uint8_t((params_[0] & kUnitHeadBits) | kSt3Track0);
        if (d && d->has_disk()) st3 |= kSt3Ready;
        if (d && d->write_protect) st3 |= kSt3WriteProtected;
        results_[0] = st3;
        st0_ = uint8_t(hd_ << 2 | us_);
        break;
    }
    case kWriteData: cmd_write_data(); break;
    case kReadData: cmd_read(Mode::Read); break;
    case kRecalibrate: cmd_recalibrate(); break;
    case kSenseInterruptStatus:
        results_[0] = st0_;
        results_[1] = pcn_;
        ioc_.fdc_clear_request();
        st0_ = kSt0InvalidCommand;  // a second SENSE INTERRUPT STATUS finds nothing pending
        break;
    case kReadId: cmd_read_id(); break;
    case kWriteId: cmd_write_id(); break;
    case kSeek: cmd_seek(); break;
    case kScanEqual: cmd_read(Mode::Scan); break;
    default: {
        char text[128];
        std::snprintf(text, sizeof text, kMsgUnimplementedCommand.in(diagnostics_.language()), index);
        diagnostics_.report(std::string_view(text));
        break;
    }
    }
}

// ---- commands ----

void Fdc::cmd_read(Mode mode) {
    take_hd_us();
    c_ = params_[1];
    h_ = head_from(params_[2]);
    r_ = params_[3];
    st1_ = 0;
    start_read(mode);
}

void Fdc::cmd_read_diagnostic() {
    st1_ =
        (c_ != params_[1] || h_ != params_[2] || r_ != params_[3]) ? uint8_t(kSt1DataError | kSt1NoData) : uint8_t(0);
    take_hd_us();
    start_read(Mode::Read);
}

// The rest of a read-type command: N, EOT, GPL and DTL, the first sector, and the
// early ends (no disk, or a sector longer than the buffer).
void Fdc::start_read(Mode mode) {
    n_ = params_[4];
    eot_ = params_[5];
    gpl_ = params_[6];
    dtl_ = params_[7];
    mode_ = mode;
    byte_index_ = 0;
    const bool fits = compute_sector_length();
    if (fits) read_sector();
    if (mode == Mode::Scan) st2_ = kSt2ScanHit;
    st0_ = uint8_t(hd_ << 2 | us_);
    if (!access_has_disk()) {
        not_ready_end();
    } else if (!fits) {
        no_data_end();
    }
}

void Fdc::cmd_write_data() {
    take_hd_us();
    c_ = params_[1];
    h_ = head_from(params_[2]);
    r_ = params_[3];
    n_ = params_[4];
    eot_ = params_[5];
    gpl_ = params_[6];
    dtl_ = params_[7];
    std::memset(buffer_.data(), 0, kWriteClearBytes);
    mode_ = Mode::Write;
    byte_index_ = 0;
    st1_ = 0;
    st0_ = uint8_t(hd_ << 2 | us_);
    write_prologue();
}

void Fdc::cmd_write_id() {
    take_hd_us();
    n_ = params_[1];
    buffer_.fill(params_[4]);
    mode_ = Mode::Format;
    byte_index_ = 0;
    st1_ = 0;
    st0_ = uint8_t(hd_ << 2 | us_);
    write_prologue();
}

void Fdc::cmd_read_id() {
    take_hd_us();
    results_[0] = params_[0] & kUnitHeadBits;
    results_[1] = 0;
    results_[2] = 0;
    const FloppyDrive* d = access();
    const ImageType type = d ? d->image_type : ImageType::None;
    const bool multi_track = (command_ & kMultiTrack) != 0;
    if (type == ImageType::Raw || type == ImageType::Dim) {
        results_[3] = pcn_;
        results_[4] = hd_;
        results_[5] = r_;
        results_[6] = kRawSizeCode;
        if (++r_ > kRawSectorsPerTrack) {
            r_ = 1;
            if (multi_track && h_ == 0) h_ = 1;
        }
    } else if (type == ImageType::D88) {
        const int row = pcn_ * 2 + hd_;
        const SlotId id = d->image.d88_slot_id(row, r_);
        results_[3] = id.c;
        results_[4] = id.h;
        results_[5] = id.r;
        results_[6] = id.n;
        ++r_;
        if (d->image.d88_slot_id(row, r_).r == 0) {
            r_ = 1;
            if (multi_track && h_ == 0) h_ = 1;
        }
    }
    st0_ = params_[0] & kUnitHeadBits;
    st1_ = 0;
    raise_interrupt();
    if (!access_has_disk()) not_ready_end();
}

void Fdc::cmd_seek() {
    pcn_ = params_[1];
    us_ = params_[0] & 3;
    r_ = 1;
    st1_ = 0;
    const uint8_t st0 = uint8_t(hd_ << 2 | us_);
    if (!access_has_disk()) {
        st0_ = st0 | kSt0AbnormalEnd | kSt0NotReady;
        mode_ = Mode::Idle;
    } else if (us_ < FloppyDrives::kBuiltInDrives && c_ <= kLastCylinder) {
        st0_ = st0 | kSt0SeekEnd;
    } else {
        st0_ = st0 | kSt0AbnormalEnd | kSt0EquipmentCheck;
    }
    raise_interrupt();
}

void Fdc::cmd_recalibrate() {
    us_ = params_[0] & 3;
    pcn_ = 0;
    uint8_t st0 = uint8_t(hd_ << 2 | us_);
    if (!access_has_disk() && !force_ready_) {
        st0 |= kSt0AbnormalEnd | kSt0NotReady;
    } else if (drives_.access_drive() < FloppyDrives::kBuiltInDrives) {
        st0 |= kSt0SeekEnd;
    } else {
        st0 |= kSt0AbnormalEnd | kSt0EquipmentCheck;
    }
    st0_ = st0;
    raise_interrupt();
}

// ---- execution helpers ----

FloppyDrive* Fdc::access() { return drives_.access(); }
const FloppyDrive* Fdc::access() const { return drives_.access(); }

bool Fdc::access_has_disk() const {
    const FloppyDrive* d = access();
    return d && d->has_disk();
}

uint8_t Fdc::head_from(uint8_t p2) const {
    // Raw and DIM images have two sides only; a D88 sector may carry any head byte.
    const FloppyDrive* d = access();
    if (d && (d->image_type == ImageType::Raw || d->image_type == ImageType::Dim)) return p2 & 1;
    return p2;
}

bool Fdc::compute_sector_length() {
    const uint64_t full = n_ ? uint64_t(128) << (n_ & 31) : dtl_;
    sector_length_ = uint16_t(full);
    return full <= kSectorBufferSize;
}

bool Fdc::read_sector() {
    FloppyDrive* d = access();
    if (!d) return false;
    return d->image.read_sector(d->image_path.data(), d->image_type, sector_address(), buffer_);
}

bool Fdc::write_sector() {
    FloppyDrive* d = access();
    if (!d || !d->has_disk()) {
        not_ready_end();
        return false;
    }
    WriteFault fault = WriteFault::None;
    if (d->image.write_sector(d->image_path.data(), d->image_type, sector_address(), buffer_, &fault)) return true;
    // The guest must learn that its data did not reach the disk, in the terms the
    // controller has: a protected medium is NW, a sector the image does not hold
    // is one the controller could not find (ND), and a write the host refused is
    // the drive's fault signal (equipment check).
    uint8_t st0 = uint8_t(us_ | h_ << 2 | kSt0AbnormalEnd);
    switch (fault) {
    case WriteFault::Protected:
        d->write_protect = true;
        st1_ |= kSt1NotWritable;
        break;
    case WriteFault::NoSector: st1_ |= kSt1NoData; break;
    case WriteFault::HostFailure:
    case WriteFault::None: st0 |= kSt0EquipmentCheck; break;
    }
    end_command(st0);
    return false;
}

void Fdc::follow_file_protection(FloppyDrive& d) {
    if (d.has_disk() && !d.write_protect && image_file_read_only(d.image_path.data())) d.write_protect = true;
}

void Fdc::raise_interrupt() { ioc_.fdc_interrupt(); }

void Fdc::end_command(uint8_t st0) {
    results_ = {st0, st1_, 0, c_, h_, r_, n_, 0};
    mode_ = Mode::Idle;
    st0_ = st0;
    raise_interrupt();
}

void Fdc::not_ready_end() { end_command(uint8_t(drives_.access_drive() | h_ << 2 | kSt0AbnormalEnd | kSt0NotReady)); }

void Fdc::no_data_end() {
    // A sector longer than the buffer is one this controller cannot find.
    st1_ |= kSt1NoData;
    end_command(uint8_t(us_ | h_ << 2 | kSt0AbnormalEnd));
}

bool Fdc::write_prologue() {
    const bool fits = compute_sector_length();
    FloppyDrive* d = access();
    if (d) follow_file_protection(*d);
    if (d && d->write_protect) {
        st1_ |= kSt1NotWritable;
        end_command(uint8_t(drives_.access_drive() | h_ << 2 | kSt0AbnormalEnd));
        return false;
    }
    if (!access_has_disk()) {
        not_ready_end();
        return false;
    }
    // Formatting writes whole image sectors from the filled buffer and never
    // indexes it by the length; only a data transfer needs the sector to fit.
    if (!fits && mode_ == Mode::Write) {
        no_data_end();
        return false;
    }
    return true;
}

bool Fdc::advance_sector() {
    ++r_;
    if (r_ <= eot_) return true;
    if ((command_ & kMultiTrack) && h_ == 0) {
        r_ = 1;
        h_ = 1;
        return true;
    }
    st1_ |= kSt1EndOfCylinder;
    end_command(uint8_t(us_ | h_ << 2 | kSt0AbnormalEnd));
    return false;
}

void Fdc::normal_termination() {
    if (mode_ == Mode::Read || mode_ == Mode::Write || mode_ == Mode::Format) {
        ++r_;
        if (r_ > eot_ && (command_ & kMultiTrack) && h_ == 0) {
            r_ = 1;
            h_ = 1;
        }
    }
    const uint8_t st0 = uint8_t(h_ << 2 | us_);
    results_ = {st0, st1_, mode_ == Mode::Scan ? st2_ : uint8_t(0), c_, h_, r_, n_, 0};
    mode_ = Mode::Idle;
    st0_ = st0;
    raise_interrupt();
}

void Fdc::terminal_count() {
    if (mode_ == Mode::Idle) return;
    if (mode_ == Mode::Write && !write_sector()) return;
    normal_termination();
}

void Fdc::after_load() {
    // A format transfer takes the four bytes of at most eight IDs.
    if (mode_ == Mode::Format && byte_index_ >= kFormatIdBytes) byte_index_ = 0;
}

}  // namespace mivoda
