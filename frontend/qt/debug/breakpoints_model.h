// What the breakpoints window lists: every breakpoint the debugger holds (the
// window's own, the CPU window's and a GDB session's alike) with how often it
// stopped the machine, and the one that stopped it last; and the edits.
#pragma once

#include <array>
#include <cstdint>

#include "frontend/qt/debug/debug_session.h"
#include "machine/debugger.h"

namespace mivoda {

class BreakpointsModel final : public DebugModel {
public:
    struct Entry {
        int id = -1;
        debug::Breakpoint breakpoint;
        uint32_t hits = 0;
    };

    void capture(Machine& machine) override;

    int count() const { return count_; }
    const Entry& entry(int n) const { return entries_[size_t(n)]; }
    // The breakpoint the machine stands at, or -1.
    int stopped_by() const { return stopped_by_; }

    // ---- Edits, on the machine's thread ----
    // The new breakpoint's id; -1 when it is not valid or all are taken.
    static int add(Machine& machine, const debug::Breakpoint& breakpoint);
    static bool remove(Machine& machine, int id);
    static bool enable(Machine& machine, int id, bool on);
    static void clear(Machine& machine);

private:
    std::array<Entry, Debugger::kMaxBreakpoints> entries_{};
    int count_ = 0;
    int stopped_by_ = -1;
};

}  // namespace mivoda
