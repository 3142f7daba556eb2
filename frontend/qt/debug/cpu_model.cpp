#include "frontend/qt/debug/cpu_model.h"

#include "machine/machine.h"

namespace mivoda {

using debug::Register;

namespace {

// The bits of SR the 68000 has: T, S, the interrupt mask and XNZVC.
constexpr uint16_t kSrDefined = 0xA71F;

}  // namespace

const char* CpuModel::register_name(Register r) {
    static constexpr const char* kNames[debug::kRegisterCount] = {"D0", "D1", "D2", "D3", "D4",  "D5", "D6",
                                                                  "D7", "A0", "A1", "A2", "A3",  "A4", "A5",
                                                                  "A6", "A7", "SR", "PC", "USP", "SSP"};
    const int n = int(r);
    return n >= 0 && n < debug::kRegisterCount ? kNames[n] : "";
}

Register CpuModel::register_at(int n) { return Register(n < 0 || n >= kRegisterRows ? 0 : n); }

int CpuModel::pc_row() const {
    for (int i = 0; i < rows_; ++i)
        if (listing_[size_t(i)].pc) return i;
    return -1;
}

uint32_t CpuModel::listing_start(Debugger& debugger, uint32_t pc) {
    // The 68000's instructions carry no marks of their own: a listing that starts a
    // little before the PC is a possible one when its instructions, one after
    // another, land on the PC, and several usually do. Of those, the one whose
    // last kLinesBefore instructions look least like data is taken (words of 0,
    // the fill between routines, and words that are no instruction; a line short
    // of kLinesBefore counts as one), the one that starts furthest back if several
    // look alike.
    if (pc < 2) return pc;
    const uint32_t reach = pc < kSyncBytes ? pc & ~1u : kSyncBytes;
    uint32_t best = pc;
    int best_score = 2 * kLinesBefore + 1;
    for (uint32_t back = reach; back >= 2; back -= 2) {
        std::array<uint32_t, kSyncBytes / 2> chain{};
        std::array<bool, kSyncBytes / 2> data{};
        size_t n = 0;
        uint32_t a = pc - back;
        while (a < pc && n < chain.size()) {
            const debug::Line line = debugger.line_at(a);
            const uint16_t op = line.word[0];
            data[n] = op == 0 || (line.text().starts_with(".short") && (op & 0xF000) != 0xF000);
            chain[n++] = a;
            a += 2 * uint32_t(line.words);
        }
        if (a != pc || n == 0) continue;
        const size_t first = n > size_t(kLinesBefore) ? n - size_t(kLinesBefore) : 0;
        int score = kLinesBefore - int(n - first);
        for (size_t i = first; i < n; ++i) score += data[i] ? 1 : 0;
        if (score < best_score) {
            best_score = score;
            best = chain[first];
        }
    }
    return best;
}

void CpuModel::capture(Machine& machine) {
    Debugger& d = machine.debugger;
    registers_ = d.registers();
    stopped_ = d.paused();
    stop_ = d.stop();
    const uint32_t pc = registers_.pc;
    uint32_t a = from_ ? *from_ & debug::kAddressMask & ~1u : listing_start(d, pc);
    rows_ = 0;
    for (int i = 0; i < kLines; ++i) {
        Row& row = listing_[size_t(i)];
        row.line = d.line_at(a);
        row.pc = a == pc;
        row.breakpoint = -1;
        row.enabled = false;
        for (int id = 0; id < Debugger::kMaxBreakpoints; ++id) {
            const debug::Breakpoint* b = d.breakpoint(id);
            if (b && b->kind == debug::BreakKind::kExecution && a >= b->first && a <= b->last) {
                row.breakpoint = id;
                row.enabled = b->enabled;
                break;
            }
        }
        ++rows_;
        a = (a + 2 * uint32_t(row.line.words)) & debug::kAddressMask;
    }
}

void CpuModel::set_register(Machine& machine, Register r, uint32_t value) {
    if (r == Register::kSr) value &= kSrDefined;
    machine.debugger.set_register(r, value);
}

int CpuModel::toggle_breakpoint(Machine& machine, uint32_t address) {
    Debugger& d = machine.debugger;
    address &= debug::kAddressMask;
    for (int id = 0; id < Debugger::kMaxBreakpoints; ++id) {
        const debug::Breakpoint* b = d.breakpoint(id);
        if (b && b->kind == debug::BreakKind::kExecution && b->first == address && b->last == address) {
            d.remove_breakpoint(id);
            return -1;
        }
    }
    return d.add_breakpoint(debug::Breakpoint::execution(address));
}

}  // namespace mivoda
