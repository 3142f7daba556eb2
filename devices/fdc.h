// uPD72065 floppy disk controller (E94001, E94003), working on the access drive of
// devices/floppy_drives. There is no rotation or head movement: every command
// completes inside the bus write that finishes it, results and interrupt included,
// working on the image files through devices/floppy_image.
#pragma once

#include <array>
#include <cstdint>

#include "devices/floppy_image.h"

namespace mivoda {

class Diagnostics;
class FloppyDrives;
class Ioc;
struct FloppyDrive;

class Fdc {
public:
    // Register addresses in the page (the address's low 13 bits).
    static constexpr uint32_t kStatusRegister = 0x0001;  // main status, read only
    static constexpr uint32_t kDataRegister = 0x0003;

    enum class Mode : uint8_t { Idle = 0, Read = 1, Write = 2, Format = 3, Scan = 4 };

    // Interrupts go to the I/O controller; sectors are read from and written to
    // the access drive of `drives`.
    Fdc(Ioc& ioc, FloppyDrives& drives, Diagnostics& diagnostics)
        : ioc_(ioc), drives_(drives), diagnostics_(diagnostics) {}

    // The controller's reset (the drives have their own).
    void reset();
    // The two registers (other addresses read 0 and ignore writes).
    uint8_t read(uint32_t address);
    void write(uint32_t address, uint8_t value);

    // DMAC channel 0: a unit moves only while this is true (the mode is not idle).
    bool dma_request() const { return mode_ != Mode::Idle; }
    // DMAC channel 0's count ran out: write mode flushes the sector buffer, then the
    // command ends normally. Ignored while no command is in its data phase.
    void terminal_count();

    // The OPM's CT2 output.
    void set_force_ready(bool on) { force_ready_ = on; }

    // Controller registers, for the debugger and the tests.
    Mode mode() const { return mode_; }
    SectorAddress sector_address() const { return SectorAddress{c_, h_, r_, n_, hd_, pcn_}; }
    uint8_t pcn() const { return pcn_; }
    uint16_t sector_length() const { return sector_length_; }
    const SectorBuffer& sector_buffer() const { return buffer_; }

    // Main status register bits.
    static constexpr uint8_t kRqm = 0x80, kDio = 0x40, kBusy = 0x10;

    // Save state: the controller. The drive records follow in their own part, the
    // floppy drives', where older states held them too.
    template <class S>
    void serialize(S& s) {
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
    }
    void after_load();

private:
    uint8_t main_status() const;
    uint8_t data_read();
    void data_write(uint8_t value);
    void command_phase(uint8_t value);
    void execute();

    void cmd_read(Mode mode);  // READ DATA, SCAN EQUAL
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
    void take_hd_us() {
        hd_ = (params_[0] >> 2) & 1;
        us_ = params_[0] & 3;
    }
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

    Ioc& ioc_;
    FloppyDrives& drives_;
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
};

}  // namespace mivoda
