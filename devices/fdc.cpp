#include "devices/fdc.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/diagnostics.h"
#include "devices/ioc.h"

namespace mivoda {

namespace {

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

// ST0, ST1, ST2, ST3 bits used here.
constexpr uint8_t kSt0AbnormalEnd = 0x40;
constexpr uint8_t kSt0NotReady = 0x08;
constexpr uint8_t kSt0SeekEnd = 0x20;
constexpr uint8_t kSt0EquipmentCheck = 0x10;
constexpr uint8_t kSt1EndOfCylinder = 0x80;
constexpr uint8_t kSt1NoData = 0x04;
constexpr uint8_t kSt1NotWritable = 0x02;
constexpr uint8_t kSt2ScanHit = 0x08;
constexpr uint8_t kSt2ScanNotSatisfied = 0x04;

void copy_path(std::array<char, kImagePathMax>& to, const char* from) {
    std::strncpy(to.data(), from, to.size() - 1);
    to.back() = '\0';
}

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

    for (int d = 0; d < 2; ++d) {
        FloppyDrive& drive = drives_[size_t(d)];
        drive.pending_path[0] = '\0';
        drive.eject_inhibit = false;
        drive.led_blink = false;
        drive.menu_enabled = true;
    }
    drives_[2].image_path[0] = '\0';
    drives_[3].image_path[0] = '\0';
    option_ = 0;
    access_drive_ = 2;
    status_changed();
}

// ---- bus ----

uint8_t Fdc::read(uint32_t address) {
    switch (address & 0x1FFF) {
    case 0x0001: return main_status();
    case 0x0003: return data_read();
    case 0x0005: {
        const bool present = (drives_[0].has_disk() && (option_ & 0x01)) || (drives_[1].has_disk() && (option_ & 0x02));
        return present ? 0x80 : 0x00;
    }
    default: return 0;
    }
}

void Fdc::write(uint32_t address, uint8_t value) {
    switch (address & 0x1FFF) {
    case 0x0003: data_write(value); break;
    case 0x0005: {
        // The options of the previous value act when a drive's select bit falls.
        const uint8_t previous = option_;
        for (int d = 0; d < 2; ++d) {
            const uint8_t bit = uint8_t(1 << d);
            if (!(previous & bit) || (value & bit)) continue;
            FloppyDrive& drive = drives_[size_t(d)];
            if (previous & 0x20) eject(d);
            const bool inhibit = (previous & 0x40) != 0;
            if (inhibit != drive.eject_inhibit) {
                drive.eject_inhibit = inhibit;
                drive.eject_lamp = drive.has_disk() && !inhibit;
                drive.menu_enabled = !(drive.has_disk() && inhibit);
                status_changed();
            }
            drive.led_blink = (previous & 0x80) != 0;
        }
        option_ = value;
        break;
    }
    case 0x0007: {
        access_drive_ = (value & 0x80) ? uint8_t(value & 3) : kNoDrive;
        uint8_t lamp[2] = {drives_[0].access_lamp, drives_[1].access_lamp};
        if (access_drive_ > 1) {
            for (int d = 0; d < 2; ++d)
                if (drives_[size_t(d)].has_disk()) lamp[d] = 1;
        } else {
            const int other = access_drive_ ^ 1;
            if (drives_[access_drive_].has_disk()) lamp[access_drive_] = 2;
            if (drives_[size_t(other)].has_disk()) lamp[other] = 1;
        }
        for (int d = 0; d < 2; ++d) {
            if (drives_[size_t(d)].access_lamp == lamp[d]) continue;
            drives_[size_t(d)].access_lamp = lamp[d];
            status_changed();
        }
        break;
    }
    default: break;
    }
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
        id_buffer_[byte_index_ & 0xFF] = value;
        ++byte_index_;
        if ((byte_index_ & 3) == 0) {
            // C, H, R of the ID just received; its N is the command's.
            c_ = id_buffer_[size_t(byte_index_ - 4)];
            h_ = id_buffer_[size_t(byte_index_ - 3)];
            r_ = id_buffer_[size_t(byte_index_ - 2)];
            if (!write_sector()) break;
        }
        if (byte_index_ >= 32) normal_termination();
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
            if (b != 0xFF && b != value) st2_ = kSt2ScanNotSatisfied;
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
    params_awaited_ = kParameterCount[value & 0x1F];
    if (!params_awaited_) execute();
}

void Fdc::execute() {
    const uint8_t index = command_ & 0x1F;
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
        uint8_t st3 = uint8_t((params_[0] & 7) | 0x10);
        if (d && d->has_disk()) st3 |= 0x20;
        if (d && d->write_protect) st3 |= 0x40;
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
        st0_ = 0x80;  // a second SENSE INTERRUPT STATUS finds nothing pending
        break;
    case kReadId: cmd_read_id(); break;
    case kWriteId: cmd_write_id(); break;
    case kSeek: cmd_seek(); break;
    case kScanEqual: cmd_read(Mode::Scan); break;
    default: {
        char text[64];
        std::snprintf(text, sizeof text, "FDC - Un-implemented Command : %02Xh", index);
        diagnostics_.report(text);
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
    st1_ = (c_ != params_[1] || h_ != params_[2] || r_ != params_[3]) ? 0x24 : 0;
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
    std::memset(buffer_.data(), 0, 1024);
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
    results_[0] = params_[0] & 7;
    results_[1] = 0;
    results_[2] = 0;
    const FloppyDrive* d = access();
    const ImageType type = d ? d->image_type : ImageType::None;
    const bool multi_track = (command_ & kMultiTrack) != 0;
    if (type == ImageType::Raw || type == ImageType::Dim) {
        results_[3] = pcn_;
        results_[4] = hd_;
        results_[5] = r_;
        results_[6] = 3;
        if (++r_ > 8) {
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
    st0_ = params_[0] & 7;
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
    } else if (us_ <= 1 && c_ <= 76) {
        st0_ = st0 | kSt0SeekEnd;
    } else {
        st0_ = st0 | kSt0AbnormalEnd | 0x10;
    }
    raise_interrupt();
}

void Fdc::cmd_recalibrate() {
    us_ = params_[0] & 3;
    pcn_ = 0;
    uint8_t st0 = uint8_t(hd_ << 2 | us_);
    if (!access_has_disk() && !force_ready_) {
        st0 |= kSt0AbnormalEnd | kSt0NotReady;
    } else if (access_drive_ <= 1) {
        st0 |= kSt0SeekEnd;
    } else {
        st0 |= kSt0AbnormalEnd | 0x10;
    }
    st0_ = st0;
    raise_interrupt();
}

// ---- execution helpers ----

FloppyDrive* Fdc::access() { return access_drive_ < kDrives ? &drives_[access_drive_] : nullptr; }
const FloppyDrive* Fdc::access() const { return access_drive_ < kDrives ? &drives_[access_drive_] : nullptr; }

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

void Fdc::not_ready_end() { end_command(uint8_t(access_drive_ | h_ << 2 | kSt0AbnormalEnd | kSt0NotReady)); }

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
        end_command(uint8_t(access_drive_ | h_ << 2 | kSt0AbnormalEnd));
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

// ---- drives ----

bool Fdc::insert(int drive, std::string_view path, bool write_protect, ImageType type) {
    if (drive < 0 || drive > 1) return false;
    if (path.empty() || path.size() >= kImagePathMax || path.find('\0') != std::string_view::npos) return false;
    FloppyDrive& d = drives_[size_t(drive)];
    d.image_type = type;
    d.write_protect = write_protect;
    std::memcpy(d.pending_path.data(), path.data(), path.size());
    d.pending_path[path.size()] = '\0';
    countdown_ = kInsertionFrames;
    if (d.eject_inhibit) {
        d.menu_enabled = false;
        status_changed();
    }
    if (d.image.load(d.pending_path.data(), type)) d.write_protect = true;
    return true;
}

bool Fdc::restore_image(int drive, std::string_view image_path, std::string_view pending_path) {
    if (drive < 0 || drive > 1) return false;
    auto fits = [](std::string_view p) {
        return p.size() < kImagePathMax && p.find('\0') == std::string_view::npos;
    };
    if (!fits(image_path) || !fits(pending_path)) return false;
    FloppyDrive& d = drives_[size_t(drive)];
    d.image_path.fill('\0');
    d.pending_path.fill('\0');
    std::memcpy(d.image_path.data(), image_path.data(), image_path.size());
    std::memcpy(d.pending_path.data(), pending_path.data(), pending_path.size());
    d.image.clear();
    // The tables belong to the image being inserted when there is one.
    const char* source = d.pending_path[0] ? d.pending_path.data() : d.image_path.data();
    // Write protection is the stored flag or what the file says now, whichever is
    // stricter: a file made read-only since the save stays unwritten.
    if (source[0] && (d.image.load(source, d.image_type) || image_file_read_only(source))) d.write_protect = true;
    status_changed();
    return true;
}

void Fdc::after_load() {
    // A format transfer takes the four bytes of at most eight IDs.
    if (mode_ == Mode::Format && byte_index_ >= 32) byte_index_ = 0;
    // Drives 2 and 3 never hold a disk.
    for (int d = 2; d < kDrives; ++d) {
        drives_[size_t(d)].image_path[0] = '\0';
        drives_[size_t(d)].pending_path[0] = '\0';
        drives_[size_t(d)].image.clear();
    }
    status_changed();
}

void Fdc::eject(int drive) {
    if (drive < 0 || drive >= kDrives) return;
    FloppyDrive& d = drives_[size_t(drive)];
    const bool had_disk = d.has_disk();
    d.write_protect = false;
    d.image_type = ImageType::None;
    d.image_path[0] = '\0';
    if (had_disk) ioc_.drive_event();
    d.access_lamp = 0;
    d.eject_lamp = false;
    d.menu_enabled = true;
    status_changed();
}

void Fdc::disk_change_countdown() {
    if (countdown_ == 0 || --countdown_ != 0) return;
    for (int i = 0; i < 2; ++i) {
        FloppyDrive& d = drives_[size_t(i)];
        if (d.pending_path[0] == '\0') continue;
        copy_path(d.image_path, d.pending_path.data());
        d.pending_path[0] = '\0';
        d.access_lamp = 1;
        d.eject_lamp = !d.eject_inhibit;
        status_changed();
    }
    ioc_.drive_event();
}

void Fdc::blink_tick() {
    blink_phase_ = !blink_phase_;
    for (int i = 0; i < 2; ++i) {
        FloppyDrive& d = drives_[size_t(i)];
        if (d.has_disk() || !d.led_blink) continue;
        d.access_lamp = blink_phase_ ? 1 : 0;
        status_changed();
    }
}

Fdc::DriveStatus Fdc::drive_status(int drive) const {
    const FloppyDrive& d = drives_[size_t(drive & 3)];
    DriveStatus s;
    s.access_lamp = d.access_lamp;
    s.eject_lamp = d.eject_lamp;
    s.name = d.has_disk() ? shown_file_name(std::string_view(d.image_path.data())) : std::string_view();
    s.menu_enabled = d.menu_enabled;
    return s;
}

}  // namespace mivoda
