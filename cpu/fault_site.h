// Where an instruction stands when one of its accesses takes an address error, as
// the MC68000 has it then. The core runs each instruction as a whole and has no
// prefetch queue, so every word or long access and every change of flow names, at
// compile time, a site: how far the chip's own PC and cycle count have got, which
// of the core's (An)+ and -(An) steps the chip has not made yet (or makes otherwise),
// and what else of the group-0 frame differs from the access as the core makes it.
// The fault entry (Cpu::odd_data_access, Cpu::odd_fetch) reads the site; the normal
// path only tests the address's low bit.
#pragma once

#include <cstdint>

// Included by cpu/cpu.h once the addressing modes are declared.

namespace mivoda::m68k {

// The address register of the opcode a site's correction applies to.
enum class FaultRegister : uint8_t { kNone, kY /* bits 2-0 */, kX /* bits 11-9 */ };

// The condition codes when a MOVE's write faults. The chip tests a long a word at
// a time: a source read from memory has been tested by its low word, the last one
// read; a register's is tested by its upper word while the destination's address
// is formed. Where the write comes before the whole test, the frame shows the step
// the chip has reached.
enum class MoveFlags : uint8_t {
    kNotMove,   // the site is not a MOVE's write
    kUnset,     // not yet tested: the flags from before the instruction
    kHighWord,  // N and Z from the upper word, V and C as they were
    kLowWord,   // N and Z from the lower word, V and C cleared
    kSet,       // N and Z from the value, V and C cleared
};

struct FaultSite {
    // Bytes the core's pc has moved past the opcode word when the access is made:
    // the extension words fetched so far (RTS keeps its own address: -2). The
    // instruction's address is pc - 2 - fetched.
    int8_t fetched = 0;
    // The PC the chip stacks, as an offset from the instruction's address: where its
    // prefetch has got. Unless stacked_pc_is_target: then the faulting address.
    uint8_t stacked_pc = 2;
    bool stacked_pc_is_target = false;
    // The chip's cycles of the instruction before the faulting access.
    uint8_t cycles = 0;
    // Added to the address register in the named field: where the chip has not made
    // the core's (An)+ or -(An) step yet, or made a part of it.
    FaultRegister fix_register = FaultRegister::kNone;
    int8_t fix = 0;
    // Added to the core's access address for the frame: a long the chip moves low
    // word first faults at the low word's address.
    int8_t address_offset = 0;
    bool program = false;            // a program-space access (PC-relative operand, fetch)
    bool reported_as_read = false;   // the chip reads the operand before it writes it
    bool next_opcode_in_ir = false;  // the chip has loaded the next opcode into IR
    // DBcc: the chip writes the decremented counter (Dn in bits 2-0) back only after
    // the prefetch at the target, so the core's decrement is taken back.
    bool counter_not_written = false;
    MoveFlags move_flags = MoveFlags::kNotMove;
    bool named = true;  // false only for kByteAccess
};

// Byte accesses never take an address error: they need no site.
inline constexpr FaultSite kByteAccess = [] {
    FaultSite f;
    f.named = false;
    return f;
}();

// Bytes of extension words an operand of S bytes takes in mode m.
constexpr int extension_bytes(Mode m, int s) {
    switch (m) {
    case kDisp:
    case kIndex:
    case kAbsW:
    case kPcDisp:
    case kPcIndex: return 2;
    case kAbsL: return 4;
    case kImm: return s == 4 ? 4 : 2;
    default: return 0;
    }
}
constexpr bool is_memory(Mode m) { return m != kDn && m != kAn && m != kImm; }
constexpr bool is_program_relative(Mode m) { return m == kPcDisp || m == kPcIndex; }

// The chip's cycles to form the address of mode m before the operand is read: the
// published effective-address times less the operand's own read.
constexpr int address_cycles(Mode m) {
    switch (m) {
    case kPreDec: return 2;
    case kDisp:
    case kAbsW:
    case kPcDisp: return 4;
    case kIndex:
    case kPcIndex: return 6;
    case kAbsL: return 8;
    default: return 0;
    }
}
// Bytes the chip's PC moves past the operand's extension words before the read: the
// absolute modes prefetch their words first, and a word -(An) prefetches while it
// decrements.
constexpr int prefetched_before_read(Mode m, int s) {
    switch (m) {
    case kAbsW: return 2;
    case kAbsL: return 4;
    case kPreDec: return s == 4 ? 0 : 2;
    default: return 0;
    }
}
constexpr int read_cycles(int s) { return s == 4 ? 8 : 4; }

// The first read of a memory operand in mode m, after `pre` bytes of extension
// words (immediate data) the instruction fetched before its effective address. A
// long (An)+ steps An only once the long is read.
constexpr FaultSite operand_site(Mode m, int s, int pre = 0) {
    FaultSite f;
    f.fetched = int8_t(pre + extension_bytes(m, s));
    f.stacked_pc = uint8_t(2 + pre + prefetched_before_read(m, s));
    f.cycles = uint8_t(2 * pre + address_cycles(m));
    if (m == kPostInc && s == 4) {
        f.fix_register = FaultRegister::kY;
        f.fix = -4;
    }
    f.program = is_program_relative(m);
    return f;
}

// The same operand where the core only writes and the chip reads first (CLR, MOVE
// from SR).
constexpr FaultSite read_first_site(Mode m, int s) {
    FaultSite f = operand_site(m, s);
    f.reported_as_read = true;
    return f;
}

// MOVE's write to its destination in mode dm, the source in mode sm read before.
constexpr FaultSite move_destination_site(Mode sm, Mode dm, int s) {
    const bool memory_source = is_memory(sm);
    FaultSite f;
    f.fetched = int8_t(extension_bytes(sm, s) + extension_bytes(dm, s));
    // One prefetch before the write; abs.L from a register or immediate source two.
    f.stacked_pc = uint8_t(2 + extension_bytes(sm, s) + (dm == kAbsL && !memory_source ? 4 : 2));
    const int source = sm == kImm      ? 2 * extension_bytes(sm, s)
                       : memory_source ? address_cycles(sm) + read_cycles(s)
                                       : 0;
    // The destination's address; -(An) prefetches before the write, and abs.L after a
    // memory source writes once its first word is in.
    int destination = 0;
    switch (dm) {
    case kPreDec:
    case kDisp:
    case kAbsW: destination = 4; break;
    case kIndex: destination = 6; break;
    case kAbsL: destination = memory_source ? 4 : 8; break;
    default: break;
    }
    f.cycles = uint8_t(source + destination);
    if (dm == kPostInc) {
        f.fix_register = FaultRegister::kX;
        f.fix = int8_t(-s);
    } else if (dm == kPreDec && s == 4) {
        // A long goes to -(An) low word first, An stepped at the end.
        f.fix_register = FaultRegister::kX;
        f.fix = 4;
        f.address_offset = 2;
    }
    f.next_opcode_in_ir = dm == kPreDec && s == 2;
    if (s == 4 && (dm == kInd || dm == kPostInc))
        f.move_flags = memory_source ? MoveFlags::kLowWord : MoveFlags::kUnset;
    else if (s == 4 && memory_source && dm == kAbsL)
        f.move_flags = MoveFlags::kLowWord;
    else if (s == 4 && !memory_source && (dm == kDisp || dm == kIndex))
        f.move_flags = MoveFlags::kHighWord;
    else
        f.move_flags = MoveFlags::kSet;
    return f;
}

// MOVEM's first transfer in mode m: the mask and the address's words are in, and
// one more prefetch is made before the registers move. A long to -(An) goes low
// word first.
constexpr FaultSite movem_site(Mode m, int s) {
    FaultSite f;
    f.fetched = int8_t(2 + extension_bytes(m, s));
    f.stacked_pc = uint8_t(6 + extension_bytes(m, s));
    f.cycles = uint8_t(4 + (m == kPreDec ? 0 : address_cycles(m)));
    if (m == kPreDec && s == 4) f.address_offset = 2;
    f.program = is_program_relative(m);
    return f;
}

// ADDX and SUBX -(Ay),-(Ax): the source's read, then the destination's. A long is
// read low word first, and its register stepped once both words are in.
constexpr FaultSite extend_site(bool destination, int s) {
    FaultSite f;
    f.stacked_pc = 4;
    f.cycles = uint8_t(2 + (destination ? read_cycles(s) : 0));
    if (s == 4) {
        f.fix_register = destination ? FaultRegister::kX : FaultRegister::kY;
        f.fix = 4;
        f.address_offset = 2;
    }
    return f;
}

// CMPM (Ay)+,(Ax)+: the source's read steps Ay a word at a time; the destination's
// steps Ax only after it.
constexpr FaultSite compare_memory_site(bool destination, int s) {
    FaultSite f;
    f.stacked_pc = 4;
    f.cycles = uint8_t(destination ? read_cycles(s) : 0);
    if (destination) {
        f.fix_register = FaultRegister::kX;
        f.fix = int8_t(-s);
    } else if (s == 4) {
        f.fix_register = FaultRegister::kY;
        f.fix = -2;
    }
    return f;
}

// A stack access of an instruction that has fetched `fetched` extension bytes (a
// push or a pop through an odd user stack pointer; an odd supervisor stack pointer
// cannot hold the frame and halts).
constexpr FaultSite stack_site(int fetched, int cycles = 0) {
    FaultSite f;
    f.fetched = int8_t(fetched);
    f.stacked_pc = uint8_t(2 + (fetched > 0 ? fetched : 0));
    f.cycles = uint8_t(cycles);
    return f;
}

// UNLK's read of the long at An, after one prefetch.
inline constexpr FaultSite kUnlinkRead = [] {
    FaultSite f;
    f.stacked_pc = 4;
    return f;
}();

// The writes of an exception frame and the vector read: a fault there halts.
inline constexpr FaultSite kExceptionFrame = FaultSite{};

// ---- changes of flow to an odd address: the first prefetch there faults ----

// The chip's cycles of JMP and JSR before the prefetch at the target.
constexpr int jump_cycles(Mode m) {
    switch (m) {
    case kDisp:
    case kAbsW:
    case kPcDisp: return 2;
    case kIndex:
    case kPcIndex: return 6;
    case kAbsL: return 4;
    default: return 0;
    }
}
constexpr FaultSite fetch_site(int fetched, int stacked_pc, int cycles) {
    FaultSite f;
    f.fetched = int8_t(fetched);
    f.stacked_pc = uint8_t(stacked_pc);
    f.cycles = uint8_t(cycles);
    f.program = true;
    return f;
}
// JMP stacks its own address + 2; JSR faults before it pushes, with the PC where its
// prefetch of the address words got.
constexpr FaultSite jmp_site(Mode m) { return fetch_site(extension_bytes(m, 4), 2, jump_cycles(m)); }
constexpr FaultSite jsr_site(Mode m) {
    return fetch_site(extension_bytes(m, 4), 2 + extension_bytes(m, 4), jump_cycles(m));
}
// RTS after its two pops, RTR and RTE after three (RTS keeps its own address).
inline constexpr FaultSite kRtsFetch = fetch_site(-2, 2, 8);
inline constexpr FaultSite kReturnFetch = fetch_site(0, 2, 12);
// A taken Bcc or BRA; DBcc; BSR, which stacks the target after its push. Bcc.W and
// DBcc read their displacement without moving pc past it.
inline constexpr FaultSite kBranchFetch = fetch_site(0, 2, 2);
inline constexpr FaultSite kDbccFetch = [] {
    FaultSite f = fetch_site(0, 4, 2);
    f.counter_not_written = true;
    return f;
}();
constexpr FaultSite bsr_site(int fetched) {
    FaultSite f = fetch_site(fetched, 2, 10);
    f.stacked_pc_is_target = true;
    return f;
}

}  // namespace mivoda::m68k
