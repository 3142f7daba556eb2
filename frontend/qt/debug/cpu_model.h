// What the CPU window shows: the registers and flags, and a listing of the
// instructions around the PC (or from an address the user went to), each with its
// execution breakpoint if it has one; and the edits the window makes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "frontend/qt/debug/debug_session.h"
#include "machine/debugger.h"

namespace mivoda {

class CpuModel final : public DebugModel {
public:
    // The listing: this many instructions before the PC and in all.
    static constexpr int kLinesBefore = 6;
    static constexpr int kLines = 24;
    // The register rows, in GDB's order then the two stack pointers.
    static constexpr int kRegisterRows = debug::kRegisterCount;
    // How far back a listing may start to reach the PC by whole instructions.
    static constexpr uint32_t kSyncBytes = 40;

    // SR's bits as the flags show them.
    static constexpr uint16_t kSrT = 0x8000, kSrS = 0x2000, kSrX = 0x10, kSrN = 0x08, kSrZ = 0x04, kSrV = 0x02,
                              kSrC = 0x01;
    static constexpr uint16_t kSrMask = 0x0700;
    static constexpr int kSrMaskShift = 8;

    void capture(Machine& machine) override;

    const debug::Registers& registers() const { return registers_; }
    bool stopped() const { return stopped_; }
    const debug::Stop& stop() const { return stop_; }

    struct Row {
        debug::Line line;
        bool pc = false;       // the PC is here
        int breakpoint = -1;   // an execution breakpoint's id
        bool enabled = false;  // that breakpoint is on
    };
    int rows() const { return rows_; }
    const Row& row(int n) const { return listing_[size_t(n)]; }
    // The row the PC is on; -1 when the listing does not show it.
    int pc_row() const;

    // The listing follows the PC (nothing), or starts at `address`.
    void show_from(std::optional<uint32_t> address) { from_ = address; }
    std::optional<uint32_t> shown_from() const { return from_; }

    // A register's name as the window shows it ("D0" ... "A7", "SR", "PC", "USP", "SSP").
    static const char* register_name(debug::Register r);
    // The register shown on row `n` (0 .. kRegisterRows - 1).
    static debug::Register register_at(int n);
    static int register_digits(debug::Register r) { return r == debug::Register::kSr ? 4 : 8; }

    // ---- Edits, on the machine's thread ----
    // PC and the address registers keep 24 bits on the bus but 32 in the CPU; SR
    // takes its defined bits only (as the CPU does).
    static void set_register(Machine& machine, debug::Register r, uint32_t value);
    // An execution breakpoint at `address` if there is none, else it goes. Its id,
    // or -1 when it was removed or none could be added.
    static int toggle_breakpoint(Machine& machine, uint32_t address);

private:
    // Where a listing that shows kLinesBefore instructions before `pc` starts.
    uint32_t listing_start(Debugger& debugger, uint32_t pc);

    debug::Registers registers_;
    bool stopped_ = false;
    debug::Stop stop_;
    std::optional<uint32_t> from_;
    std::array<Row, kLines> listing_{};
    int rows_ = 0;
};

}  // namespace mivoda
