// The GDB server's target (frontend/common/gdb_server.h) over the machine's
// debugger (machine/debugger.h): GDB's registers, memory, breakpoints and
// watchpoints become the debugger's, its continue and step the debugger's run
// commands, and the debugger's stops GDB's stop replies.
//
// Like the server it is driven from the loop that runs the machine's frames,
// between two frames; that loop runs frames only while the debugger lets them run
// (`Debugger::paused` false) and ends the run when `kill_requested` says so.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "frontend/common/gdb_server.h"

namespace mivoda {

class Debugger;

class GdbMachineTarget final : public gdb::Target {
public:
    explicit GdbMachineTarget(Debugger& debugger) : debugger_(debugger) {}
    ~GdbMachineTarget();
    GdbMachineTarget(const GdbMachineTarget&) = delete;
    GdbMachineTarget& operator=(const GdbMachineTarget&) = delete;

    uint32_t read_register(int number) override;
    void write_register(int number, uint32_t value) override;
    bool read_memory(uint32_t address, uint8_t& value) override;
    bool write_memory(uint32_t address, uint8_t value) override;
    // A software or hardware breakpoint is an execution breakpoint at `address`; a
    // watchpoint watches `length` bytes from `address` (1 for a length of 0).
    bool insert_point(gdb::PointType type, uint32_t address, uint32_t length) override;
    bool remove_point(gdb::PointType type, uint32_t address, uint32_t length) override;
    void resume(bool step) override;
    void interrupt() override;
    std::optional<gdb::Stop> stopped() override;
    void detach() override;
    void kill() override;

    // GDB asked to end the program: the front end ends the run.
    bool kill_requested() const { return kill_requested_; }

private:
    struct Point {
        gdb::PointType type = gdb::PointType::kSoftware;
        uint32_t address = 0;
        uint32_t length = 0;
        int id = -1;  // the debugger's breakpoint; -1: the slot is free
    };
    static constexpr int kMaxPoints = 64;
    const Point* point_of(int breakpoint) const;

    Debugger& debugger_;
    std::array<Point, kMaxPoints> points_{};
    // The debugger's stop count when GDB last let the machine go: a stop after it is
    // the one GDB waits for.
    uint64_t stops_at_resume_ = 0;
    bool waiting_ = false;
    bool kill_requested_ = false;
};

}  // namespace mivoda
