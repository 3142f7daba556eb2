/*
 * Copies the debugger's breakpoints into a gapless list for display and forwards edits straight to
 * the debugger, so an edit shows in the list only after the next capture.
 */
#include "frontend/qt/debug/breakpoints_model.h"

#include "machine/machine.h"

namespace mivoda {

void BreakpointsModel::capture(Machine& machine) {
    const Debugger& d = machine.debugger;
    count_ = 0;
    // Free ids are skipped: with ids 0 and 3 in use, entries 0 and 1 are filled and count_ is 2.
    // Entries from count_ on may hold old data.
    for (int id = 0; id < Debugger::kMaxBreakpoints; ++id)
        if (const debug::Breakpoint* b = d.breakpoint(id)) entries_[size_t(count_++)] = Entry{id, *b, d.hits(id)};
    const debug::Stop& s = d.stop();
    // A running machine, or one paused for another reason, gives -1.
    stopped_by_ = d.paused() && s.reason == debug::StopReason::kBreakpoint ? s.breakpoint : -1;
}

int BreakpointsModel::add(Machine& machine, const debug::Breakpoint& breakpoint) {
    return machine.debugger.add_breakpoint(breakpoint);
}

bool BreakpointsModel::remove(Machine& machine, int id) { return machine.debugger.remove_breakpoint(id); }

bool BreakpointsModel::enable(Machine& machine, int id, bool on) { return machine.debugger.enable_breakpoint(id, on); }

void BreakpointsModel::clear(Machine& machine) { machine.debugger.clear_breakpoints(); }

}  // namespace mivoda
