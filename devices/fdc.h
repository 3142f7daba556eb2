// uPD72065 floppy disk controller and the drive ports (E94000), with the four drive
// slots behind it. There is no rotation or head movement: every command completes
// inside the bus write that finishes it, results and interrupt included, working on
// the image files through devices/floppy_image.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "devices/floppy_image.h"

namespace mivoda {

class Diagnostics;
class Ioc;

struct FloppyDrive {
    std::array<char, kImagePathMax> image_path{};    // empty: no disk
    std::array<char, kImagePathMax> pending_path{};  // drives 0-1: being inserted
    ImageType image_type = ImageType::None;
    bool write_protect = false;
    bool eject_inhibit = false;   // drives 0-1, latched from the option port
    bool led_blink = false;       // drives 0-1, latched from the option port
    // Status display outputs.
    uint8_t access_lamp = 0;      // 0 off, 1 disk present, 2 being accessed
    bool eject_lamp = false;
    bool menu_enabled = true;     // the drive's "FDD" menu command
    FloppyImage image;

    bool has_disk() const { return image_path[0] != '\0'; }

    // Save state: the drive record without its paths (the state file names them
    // apart, and Fdc::restore_image puts them back) and without the image tables,
    // which are read from the image again.
    template <class S> void serialize(S& s) {
        s.io(image_type, ImageType::Dim);
        s.io(write_protect);
        s.io(eject_inhibit);
        s.io(led_blink);
        s.io(access_lamp, uint8_t(2));
        s.io(eject_lamp);
        s.io(menu_enabled);
    }
};

class Fdc {
public:
    static constexpr int kDrives = 4;
    static constexpr int kInsertionFrames = 3;
    static constexpr uint8_t kNoDrive = 0xFF;

    enum class Mode : uint8_t { Idle = 0, Read = 1, Write = 2, Format = 3, Scan = 4 };

    // Interrupts and drive events go to the I/O controller.
    Fdc(Ioc& ioc, Diagnostics& diagnostics) : ioc_(ioc), diagnostics_(diagnostics) {}

    // The machine reset: controller reset, then drive reset. Disks in drives 0 and
    // 1 stay in.
    void reset();
    // Page handlers for E94000-E95FFF.
    uint8_t read(uint32_t address);
    void write(uint32_t address, uint8_t value);

    // The insertion countdown, once at the end of every frame: a pending disk
    // becomes visible to the guest when it runs out.
    void disk_change_countdown();

    // DMAC channel 0: a unit moves only while this is true (the mode is not idle).
    bool dma_request() const { return mode_ != Mode::Idle; }
    // DMAC channel 0's count ran out: write mode flushes the sector buffer, then the
    // command ends normally. Ignored while no command is in its data phase.
    void terminal_count();

    // The OPM's CT2 output.
    void set_force_ready(bool on) { force_ready_ = on; }

    // Puts an image into drive 0 or 1: type and write protect at once (a D88 header
    // may add write protect), the path after the insertion delay. False, with the
    // drive untouched, for another drive or a path that is empty or too long.
    bool insert(int drive, std::string_view path, bool write_protect, ImageType type);
    // Empties a drive at once.
    void eject(int drive);

    // The status display's 500 ms timer: an empty drive asked to blink flashes.
    void blink_tick();

    // What the status display and the menu show for a drive.
    struct DriveStatus {
        uint8_t access_lamp = 0;
        bool eject_lamp = false;
        std::string_view name;    // the image's file name, empty without a disk; valid
                                  // until the drive's next insertion or ejection
        bool menu_enabled = true;
    };
    DriveStatus drive_status(int drive) const;
    // Advances whenever the status display or the menu bar needs redrawing.
    uint32_t status_generation() const { return status_generation_; }

    const FloppyDrive& drive(int d) const { return drives_[size_t(d & 3)]; }
    uint8_t access_drive() const { return access_drive_; }
    uint8_t insertion_countdown() const { return countdown_; }

    // Controller registers, for the debugger and the tests.
    Mode mode() const { return mode_; }
    SectorAddress sector_address() const { return SectorAddress{c_, h_, r_, n_, hd_, pcn_}; }
    uint8_t pcn() const { return pcn_; }
    uint16_t sector_length() const { return sector_length_; }
    const SectorBuffer& sector_buffer() const { return buffer_; }

    // Main status register bits.
    static constexpr uint8_t kRqm = 0x80, kDio = 0x40, kBusy = 0x10;

    // Save state: the controller and the drive records; the image paths travel on
    // their own (restore_image).
    template <class S> void serialize(S& s) {
        s.io(command_);
        s.io(params_);
        s.io(param_index_);
        s.io(params_awaited_, uint8_t(8));
        s.io(results_);
        s.io(result_index_);
        s.io(results_remaining_, uint8_t(8));
        s.io(us_, uint8_t(3));
        s.io(hd_, uint8_t(1));
        s.io(c_);
        s.io(h_);
        s.io(r_);
        s.io(n_);
        s.io(eot_);
        s.io(gpl_);
        s.io(dtl_);
        s.io(specify_);
        s.io(st0_);
        s.io(st1_);
        s.io(st2_);
        s.io(pcn_);
        s.io(mode_, Mode::Scan);
        s.io(buffer_);
        s.io(byte_index_);
        s.io(sector_length_);
        s.io(id_buffer_);
        s.io(force_ready_);
        s.io(drives_);
        s.io(access_drive_);
        s.io(option_);
        s.io(countdown_, uint8_t(kInsertionFrames));
        s.io(blink_phase_);
    }
    // Puts an image path and a pending path back into drive 0 or 1 and reads the
    // image's tables again; the rest of the record comes from the state, except
    // that a read-only file or a D88 header marked protected makes the drive write
    // protected whatever the state says. Paths that do not fit a drive are refused
    // with the drive left as it was. The caller has checked the files.
    bool restore_image(int drive, std::string_view image_path, std::string_view pending_path);
    void after_load();

private:
    uint8_t main_status() const;
    uint8_t data_read();
    void data_write(uint8_t value);
    void command_phase(uint8_t value);
    void execute();

    void cmd_read(Mode mode);          // READ DATA, SCAN EQUAL
    void cmd_read_diagnostic();
    void start_read(Mode mode);
    void cmd_write_data();
    void cmd_write_id();
    void cmd_read_id();
    void cmd_seek();
    void cmd_recalibrate();

    FloppyDrive* access();
    const FloppyDrive* access() const;
    bool access_has_disk() const;
    void take_hd_us() { hd_ = (params_[0] >> 2) & 1; us_ = params_[0] & 3; }
    uint8_t head_from(uint8_t p2) const;
    // 128 << N (N's low five bits, cut to 16 bits) or DTL when N is 0; false when the
    // sector is longer than the buffer.
    bool compute_sector_length();
    bool read_sector();
    // Writes the buffer to the access drive's sector; a write that does not reach
    // the file ends the command with the fault (false).
    bool write_sector();
    // A drive whose image file has become read-only is write protected from then on.
    void follow_file_protection(FloppyDrive& d);
    bool advance_sector();
    void end_command(uint8_t st0);
    void raise_interrupt();
    void not_ready_end();
    void no_data_end();
    bool write_prologue();
    void normal_termination();
    uint8_t read_data_byte();
    void status_changed() { ++status_generation_; }

    Ioc& ioc_;
    Diagnostics& diagnostics_;

    uint8_t command_ = 0;
    std::array<uint8_t, 8> params_{};
    uint8_t param_index_ = 0, params_awaited_ = 0;
    std::array<uint8_t, 8> results_{};
    uint8_t result_index_ = 0, results_remaining_ = 0;
    uint8_t us_ = 0, hd_ = 0;
    uint8_t c_ = 0, h_ = 0, r_ = 1, n_ = 0;
    uint8_t eot_ = 0, gpl_ = 0, dtl_ = 0;
    std::array<uint8_t, 2> specify_{};
    uint8_t st0_ = 0, st1_ = 0, st2_ = 0;
    uint8_t pcn_ = 0;
    Mode mode_ = Mode::Idle;
    SectorBuffer buffer_{};
    uint16_t byte_index_ = 0;
    uint16_t sector_length_ = 0;
    std::array<uint8_t, 256> id_buffer_{};
    bool force_ready_ = false;

    std::array<FloppyDrive, kDrives> drives_{};
    uint8_t access_drive_ = 2;
    uint8_t option_ = 0;
    uint8_t countdown_ = 0;
    bool blink_phase_ = false;
    uint32_t status_generation_ = 0;
};

}  // namespace mivoda
