// The opcode map: every instruction the core accepts, as its bit pattern, its
// assembler syntax and the addressing modes it takes, with the handler that
// executes it. Opcodes nothing here claims take the illegal-instruction exception
// (see OpcodeMap::exceptions); a later line wins where two patterns overlap. Pattern
// letters and syntax directives are explained in cpu/opcode_table.h.
//
// Besides the chip's own set, this CPU accepts MOVE.B and CMP.B with An as source,
// ADDQ.B and SUBQ.B to An, MOVEQ with bit 8 set, NBCD with d16(PC), d8(PC,Xn) and
// #imm, and the two no-operation forms 0x0C3C and 0x0C7C.
#pragma once

#include "cpu/opcode_table.h"
#include "cpu/ops_alu.h"
#include "cpu/ops_bitshift.h"
#include "cpu/ops_control.h"
#include "cpu/ops_move.h"

namespace mivoda::m68k {

// The handler families by name, as the map registers them: each maker returns the
// family's handler for a bus and the addressing mode, size or condition the
// opcode selects (see the helpers in cpu/opcode_table.h). A maker is only called
// when a handler table is filled, so the row list instantiates no handler.

// Integer arithmetic and logic.
template <BinaryOp Op>
inline constexpr auto to_dn = []<class B, Mode M, int S>() { return &AluOps<B>::template to_dn<Op, M, S>; };
// The lambda has no function parameters, so nothing can be deduced: its caller must spell out bus,
// mode and size as template arguments, in this order. The inner `template` keyword is needed
// because AluOps<B> depends on B; without it the `<` after the member's name would be read as
// less-than.
template <BinaryOp Op>
inline constexpr auto to_ea = []<class B, Mode M, int S>() { return &AluOps<B>::template to_ea<Op, M, S>; };
template <BinaryOp Op>
inline constexpr auto immediate = []<class B, Mode M, int S>() { return &AluOps<B>::template immediate<Op, M, S>; };
// The quick count is not among the template arguments, so the eight opcodes that differ only in
// bits 11-9 share one handler, and the count has to come from the opcode at run time.
template <QuickOp Op>
inline constexpr auto quick = []<class B, Mode M, int S>() { return &AluOps<B>::template quick<Op, M, S>; };
// The size is a parameter of the variable, not of the lambda, because these opcodes have no ss
// field to select it: word and long are separate rows, told apart by bit 8, and each row names its
// size itself.
template <AddressOp Op, int S>
inline constexpr auto address = []<class B, Mode M>() { return &AluOps<B>::template address<Op, M, S>; };
// The operand pair (two data registers or two -(An)) is fixed by the row, since it is bit 3 of the
// opcode and not a full addressing mode. Only the size is left for the ss field to select.
template <ExtendOp Op, OperandPair Pair>
inline constexpr auto extended = []<class B, int S>() { return &AluOps<B>::template extended<Op, Pair, S>; };
inline constexpr auto cmpm = []<class B, int S>() { return &AluOps<B>::template cmpm<S>; };
template <BcdOp Op, OperandPair Pair>
inline constexpr auto bcd = []<class B>() { return &AluOps<B>::template bcd<Op, Pair>; };
template <UnaryOp Op>
inline constexpr auto unary = []<class B, Mode M, int S>() { return &AluOps<B>::template unary<Op, M, S>; };
inline constexpr auto tst = []<class B, Mode M, int S>() { return &AluOps<B>::template tst<M, S>; };
inline constexpr auto tas = []<class B, Mode M>() { return &AluOps<B>::template tas<M>; };
template <MultiplyOp Op>
inline constexpr auto mul = []<class B, Mode M>() { return &AluOps<B>::template mul<Op, M>; };
template <DivideOp Op>
inline constexpr auto div = []<class B, Mode M>() { return &AluOps<B>::template div<Op, M>; };
inline constexpr auto chk = []<class B, Mode M>() { return &AluOps<B>::template chk<M>; };
inline constexpr auto nbcd = []<class B, Mode M>() { return &AluOps<B>::template nbcd<M>; };

// Bit instructions, shifts and rotates.
template <BitOp Op>
inline constexpr auto bit_static = []<class B, Mode M>() { return &BitShiftOps<B>::template bit_static<Op, M>; };
template <BitOp Op>
inline constexpr auto bit_dynamic = []<class B, Mode M>() { return &BitShiftOps<B>::template bit_dynamic<Op, M>; };
// Operation, direction and count source are fixed by the row and the size by ss, so a handler is
// still shared by the eight values of bits 11-9 and the eight target registers.
template <ShiftOp Op, ShiftDir Dir, ShiftCount Count>
inline constexpr auto shift_reg =
    []<class B, int S>() { return &BitShiftOps<B>::template shift_reg<Op, Dir, Count, S>; };
// No size parameter, unlike shift_reg: the memory form takes the place of ss = 11 and is a word
// operation throughout.
template <ShiftOp Op, ShiftDir Dir>
inline constexpr auto shift_mem = []<class B, Mode M>() { return &BitShiftOps<B>::template shift_mem<Op, Dir, M>; };

// Program control and system instructions.
inline constexpr auto bcc8 = []<class B, Condition CC, bool Odd>() { return &ControlOps<B>::template bcc8<CC, Odd>; };
// There is no Odd parameter here as there is for bcc8: the displacement is in the extension word,
// so the opcode cannot tell whether the target is odd.
inline constexpr auto bcc16 = []<class B, Condition CC>() { return &ControlOps<B>::template bcc16<CC>; };
inline constexpr auto dbcc = []<class B, Condition CC>() { return &ControlOps<B>::template dbcc<CC>; };
// BRA is Bcc with the condition T, so both BRA makers reuse the Bcc handlers; a change to bcc8 or
// bcc16 changes BRA too.
inline constexpr auto bra8 = []<class B, bool Odd>() { return &ControlOps<B>::template bcc8<Condition::T, Odd>; };
inline constexpr auto bra16 = []<class B>() { return &ControlOps<B>::template bcc16<Condition::T>; };
inline constexpr auto bsr8 = []<class B, bool Odd>() { return &ControlOps<B>::template bsr8<Odd>; };
// bsr16 is a plain member of ControlOps<B>, not a member template, so it is named without
// `template` and without an argument list. The same holds for the other makers below written this
// way.
inline constexpr auto bsr16 = []<class B>() { return &ControlOps<B>::bsr16; };
inline constexpr auto jmp = []<class B, Mode M>() { return &ControlOps<B>::template jmp<M>; };
inline constexpr auto jsr = []<class B, Mode M>() { return &ControlOps<B>::template jsr<M>; };
inline constexpr auto move_from_sr = []<class B, Mode M>() { return &ControlOps<B>::template move_from_sr<M>; };
inline constexpr auto move_to_ccr = []<class B, Mode M>() { return &ControlOps<B>::template move_to_ccr<M>; };
inline constexpr auto move_to_sr = []<class B, Mode M>() { return &ControlOps<B>::template move_to_sr<M>; };
template <StatusOp Op>
inline constexpr auto logic_ccr = []<class B>() { return &ControlOps<B>::template logic_ccr<Op>; };
template <StatusOp Op>
inline constexpr auto logic_sr = []<class B>() { return &ControlOps<B>::template logic_sr<Op>; };
template <UspDir Dir>
inline constexpr auto move_usp = []<class B>() { return &ControlOps<B>::template move_usp<Dir>; };
inline constexpr auto skip_word = []<class B>() { return &ControlOps<B>::skip_word; };
inline constexpr auto skip_word_privileged = []<class B>() { return &ControlOps<B>::skip_word_privileged; };
// One handler serves the sixteen TRAP opcodes; the trap number is the opcode's low four bits and
// is not a template argument.
inline constexpr auto trap = []<class B>() { return &ControlOps<B>::trap; };
inline constexpr auto trapv = []<class B>() { return &ControlOps<B>::trapv; };
inline constexpr auto reset = []<class B>() { return &ControlOps<B>::reset; };
inline constexpr auto nop = []<class B>() { return &ControlOps<B>::nop; };
inline constexpr auto stop = []<class B>() { return &ControlOps<B>::stop; };
inline constexpr auto rte = []<class B>() { return &ControlOps<B>::rte; };
inline constexpr auto rts = []<class B>() { return &ControlOps<B>::rts; };
inline constexpr auto rtr = []<class B>() { return &ControlOps<B>::rtr; };

// Data movement.
template <int S>
inline constexpr auto move = []<class B, Mode SM, Mode DM>() { return &MoveOps<B>::template move<SM, DM, S>; };
template <int S>
inline constexpr auto movea = []<class B, Mode M>() { return &MoveOps<B>::template movea<M, S>; };
inline constexpr auto lea = []<class B, Mode M>() { return &MoveOps<B>::template lea<M>; };
inline constexpr auto pea = []<class B, Mode M>() { return &MoveOps<B>::template pea<M>; };
// CLR is grouped with the moves because the core only writes its operand. The chip reads it first,
// which is why read_first_site marks a fault there as a read.
inline constexpr auto clr = []<class B, Mode M, int S>() { return &MoveOps<B>::template clr<M, S>; };
// The condition is not a template argument, unlike for bcc8 and dbcc: opcodes that differ only in
// bits 11-8 share the handler of their addressing mode, which leaves the condition to be found at
// run time.
inline constexpr auto scc = []<class B, Mode M>() { return &MoveOps<B>::template scc<M>; };
template <int S>
inline constexpr auto movem_store = []<class B, Mode M>() { return &MoveOps<B>::template movem_store<M, S>; };
template <int S>
inline constexpr auto movem_load = []<class B, Mode M>() { return &MoveOps<B>::template movem_load<M, S>; };
template <MovepDir Dir, int S>
inline constexpr auto movep = []<class B>() { return &MoveOps<B>::template movep<Dir, S>; };
template <ExgMode Form>
inline constexpr auto exg = []<class B>() { return &MoveOps<B>::template exg<Form>; };
// S is the size of the result, not of the source: the map uses 2 for EXT.W (byte to word) and 4
// for EXT.L (word to long).
template <int S>
inline constexpr auto ext = []<class B>() { return &MoveOps<B>::template ext<S>; };
inline constexpr auto swap = []<class B>() { return &MoveOps<B>::swap; };
inline constexpr auto moveq = []<class B>() { return &MoveOps<B>::moveq; };
inline constexpr auto link = []<class B>() { return &MoveOps<B>::link; };
inline constexpr auto unlk = []<class B>() { return &MoveOps<B>::unlk; };

// Modes of the instructions whose operand sets have no name of their own.
inline constexpr uint16_t kBitTestStaticModes = kDataModes & ~mode_bit(kImm);
inline constexpr uint16_t kNbcdModes = kDataAlterable | mode_bit(kPcDisp) | mode_bit(kPcIndex) | mode_bit(kImm);
// The two MOVEM sets mirror each other: a store may go to -(An) but not (An)+, a load may come
// from (An)+ but not -(An). A load also takes the PC-relative modes, which are control modes but
// cannot be written.
inline constexpr uint16_t kMovemStoreModes = kControlAlterable | mode_bit(kPreDec);
inline constexpr uint16_t kMovemLoadModes = kControlModes | mode_bit(kPostInc);
// The Bcc codes that are conditional branches: T is BRA, F is BSR.
inline constexpr uint16_t kBranchConditions =
    kAllConditions & ~condition_bit(Condition::T) & ~condition_bit(Condition::F);

// 0000: immediate instructions, bit instructions, MOVEP.
template <class Sink>
void OpcodeMap<Sink>::immediate_and_bit(Sink& t) {
    using enum BinaryOp;
    using enum StatusOp;
    add_sized_ea<"00000000ssEEEEEE", kDataAlterable>(t, "ori.%s #%i,%e", immediate<Or>);
    // The CCR and SR forms sit where the mode field says #imm, which is not data alterable, so
    // they do not collide with the sized row above. 0x003C is size 00 with field 111100 and means
    // CCR; 0x007C is size 01 and means SR. Size 10, 0x00BC, is claimed by no row.
    add<"0000000000111100">(t, "ori.b #%i,%%ccr", logic_ccr<Ori>);
    add<"0000000001111100">(t, "ori.w #%i,%%sr", logic_sr<Ori>);
    add_sized_ea<"00000010ssEEEEEE", kDataAlterable>(t, "andi.%s #%i,%e", immediate<And>);
    add<"0000001000111100">(t, "andi.b #%i,%%ccr", logic_ccr<Andi>);
    add<"0000001001111100">(t, "andi.w #%i,%%sr", logic_sr<Andi>);
    add_sized_ea<"00000100ssEEEEEE", kDataAlterable>(t, "subi.%s #%i,%e", immediate<Sub>);
    add_sized_ea<"00000110ssEEEEEE", kDataAlterable>(t, "addi.%s #%i,%e", immediate<Add>);
    add_sized_ea<"00001010ssEEEEEE", kDataAlterable>(t, "eori.%s #%i,%e", immediate<Eor>);
    add<"0000101000111100">(t, "eori.b #%i,%%ccr", logic_ccr<Eori>);
    add<"0000101001111100">(t, "eori.w #%i,%%sr", logic_sr<Eori>);
    add_sized_ea<"00001100ssEEEEEE", kDataAlterable>(t, "cmpi.%s #%i,%e", immediate<Cmp>);
    // Two words with no instruction of the chip's behind them: each steps over its
    // extension word, 0x0C7C only in supervisor mode.
    add<"0000110000111100">(t, ".short 0x0c3c,%u", skip_word);
    add<"0000110001111100">(t, ".short 0x0c7c,%u", skip_word_privileged);

    // Bit 8 separates the bit instructions: clear here, with the bit number in an extension word;
    // set in the rows with %Dx, where bits 11-9 name the register holding it. Bits 7-6 select
    // test, change, clear or set in both groups.
    add_ea<"0000100000EEEEEE", kBitTestStaticModes>(t, "btst #%i,%e", bit_static<BitOp::Btst>);
    add_ea<"0000100001EEEEEE", kDataAlterable>(t, "bchg #%i,%e", bit_static<BitOp::Bchg>);
    add_ea<"0000100010EEEEEE", kDataAlterable>(t, "bclr #%i,%e", bit_static<BitOp::Bclr>);
    add_ea<"0000100011EEEEEE", kDataAlterable>(t, "bset #%i,%e", bit_static<BitOp::Bset>);
    add_ea<"0000xxx100EEEEEE", kDataModes>(t, "btst %Dx,%e", bit_dynamic<BitOp::Btst>);
    add_ea<"0000xxx101EEEEEE", kDataAlterable>(t, "bchg %Dx,%e", bit_dynamic<BitOp::Bchg>);
    add_ea<"0000xxx110EEEEEE", kDataAlterable>(t, "bclr %Dx,%e", bit_dynamic<BitOp::Bclr>);
    add_ea<"0000xxx111EEEEEE", kDataAlterable>(t, "bset %Dx,%e", bit_dynamic<BitOp::Bset>);

    // MOVEP occupies the An mode of the dynamic bit rows, which their data modes leave free. Bit 7
    // gives the direction and bit 6 the size: 0x0108 is movep.w from (d16,A0) to D0, and 0x0188 is
    // the word transfer the other way.
    add<"0000xxx100001xxx">(t, "movep.w (%w,%Ay),%Dx", movep<MovepDir::ToRegister, 2>);
    add<"0000xxx101001xxx">(t, "movep.l (%w,%Ay),%Dx", movep<MovepDir::ToRegister, 4>);
    add<"0000xxx110001xxx">(t, "movep.w %Dx,(%w,%Ay)", movep<MovepDir::ToMemory, 2>);
    add<"0000xxx111001xxx">(t, "movep.l %Dx,(%w,%Ay)", movep<MovepDir::ToMemory, 4>);
}

// 0001, 0011, 0010: MOVE.B, MOVE.W, MOVE.L and MOVEA.
template <class Sink>
void OpcodeMap<Sink>::moves(Sink& t) {
    // MOVE codes its size in bits 13-12 as 01 byte, 11 word, 10 long, unlike the ss field, hence a
    // row per size. The destination field has its register in bits 11-9 and its mode in bits 8-6,
    // the reverse of the source: 0x2080 is move.l %d0,(%a0).
    add_move<"0001DDDDDDEEEEEE", kAllModes, kDataAlterable>(t, "move.b %e,%t", move<1>);
    add_move<"0011DDDDDDEEEEEE", kAllModes, kDataAlterable>(t, "move.w %e,%t", move<2>);
    // Destination mode 001 is left out of MOVE's data alterable set, which leaves room for MOVEA:
    // 0x3040 is movea.w %d0,%a0. There is no byte row, so 0x1040 is claimed by nothing.
    add_ea<"0011xxx001EEEEEE", kAllModes>(t, "movea.w %e,%Ax", movea<2>);
    add_move<"0010DDDDDDEEEEEE", kAllModes, kDataAlterable>(t, "move.l %e,%t", move<4>);
    add_ea<"0010xxx001EEEEEE", kAllModes>(t, "movea.l %e,%Ax", movea<4>);
}

// 0100: single-operand instructions, MOVEM, LEA, PEA, CHK, JMP, JSR and the
// system instructions.
template <class Sink>
void OpcodeMap<Sink>::miscellaneous(Sink& t) {
    add_sized_ea<"01000000ssEEEEEE", kDataAlterable>(t, "negx.%s %e", unary<UnaryOp::Negx>);
    // The status moves use the slot where ss would be 11, a size the sized rows do not cover:
    // 0x40C0 beside NEGX, 0x44C0 beside NEG, 0x46C0 beside NOT. The slot beside CLR, 0x42C0, has
    // no row.
    add_ea<"0100000011EEEEEE", kDataAlterable>(t, "move.w %%sr,%e", move_from_sr);
    add_sized_ea<"01000010ssEEEEEE", kDataAlterable>(t, "clr.%s %e", clr);
    add_sized_ea<"01000100ssEEEEEE", kDataAlterable>(t, "neg.%s %e", unary<UnaryOp::Neg>);
    add_ea<"0100010011EEEEEE", kDataModes>(t, "move.w %e,%%ccr", move_to_ccr);
    add_sized_ea<"01000110ssEEEEEE", kDataAlterable>(t, "not.%s %e", unary<UnaryOp::Not>);
    add_ea<"0100011011EEEEEE", kDataModes>(t, "move.w %e,%%sr", move_to_sr);
    add_ea<"0100100000EEEEEE", kNbcdModes>(t, "nbcd %e", nbcd);
    // SWAP is the Dn mode of PEA's pattern, and EXT the Dn mode of the MOVEM stores. Data
    // registers are in neither mode set, so these rows need no particular order; adding Dn to
    // either set would make the order matter.
    add<"0100100001000xxx">(t, "swap %Dy", swap);
    add_ea<"0100100001EEEEEE", kControlModes>(t, "pea %e", pea);
    add<"0100100010000xxx">(t, "ext.w %Dy", ext<2>);
    add<"0100100011000xxx">(t, "ext.l %Dy", ext<4>);
    // The register mask is the first extension word, ahead of any address words. Its bit 0 stands
    // for D0, except with -(An), where the order is reversed and bit 0 stands for A7.
    add_ea<"0100100010EEEEEE", kMovemStoreModes>(t, "movem.w %l,%e", movem_store<2>);
    add_ea<"0100100011EEEEEE", kMovemStoreModes>(t, "movem.l %l,%e", movem_store<4>);
    add_sized_ea<"01001010ssEEEEEE", kDataAlterable>(t, "tst.%s %e", tst);
    add_ea<"0100101011EEEEEE", kDataAlterable>(t, "tas %e", tas);
    // 0x4AFC lies in TAS's pattern with the #imm mode, which TAS does not accept. It raises the
    // same vector as an unclaimed opcode; having a row is what gives it the text "illegal" instead
    // of ".short" data.
    add<"0100101011111100">(t, "illegal", opcode_trap<kVectorIllegalInstruction>);
    add_ea<"0100110010EEEEEE", kMovemLoadModes>(t, "movem.w %e,%l", movem_load<2>);
    add_ea<"0100110011EEEEEE", kMovemLoadModes>(t, "movem.l %e,%l", movem_load<4>);
    add<"010011100100xxxx">(t, "trap #%v", trap);
    add<"0100111001010xxx">(t, "link.w %Ay,#%w", link);
    add<"0100111001011xxx">(t, "unlk %Ay", unlk);
    add<"0100111001100xxx">(t, "move.l %Ay,%%usp", move_usp<UspDir::ToUsp>);
    add<"0100111001101xxx">(t, "move.l %%usp,%Ay", move_usp<UspDir::FromUsp>);
    // These rows fill 0x4E70 to 0x4E77 except 0x4E74, which no row claims and which therefore
    // takes the illegal-instruction exception.
    add<"0100111001110000">(t, "reset", reset);
    add<"0100111001110001">(t, "nop", nop);
    add<"0100111001110010">(t, "stop #%u", stop);
    add<"0100111001110011">(t, "rte", rte);
    add<"0100111001110101">(t, "rts", rts);
    add<"0100111001110110">(t, "trapv", trapv);
    add<"0100111001110111">(t, "rtr", rtr);
    add_ea<"0100111010EEEEEE", kControlModes>(t, "jsr %e", jsr);
    add_ea<"0100111011EEEEEE", kControlModes>(t, "jmp %e", jmp);
    // CHK and LEA leave bits 11-9 open, yet cannot catch the rows above: those have bit 8 clear,
    // and these two have it set.
    add_ea<"0100xxx110EEEEEE", kDataModes>(t, "chk.w %e,%Dx", chk);
    add_ea<"0100xxx111EEEEEE", kControlModes>(t, "lea %e,%Ax", lea);
}

// 0101: ADDQ, SUBQ, Scc, DBcc; 0110: Bcc, BRA, BSR; 0111: MOVEQ.
template <class Sink>
void OpcodeMap<Sink>::quick_and_branches(Sink& t) {
    // The count field holds 1-7 as itself and 0 for 8: 0x5040 is addq.w #8,%d0. Bit 8 selects
    // SUBQ, so 0x5388 is subq.l #1,%a0.
    add_sized_ea<"0101xxx0ssEEEEEE", kAlterableModes>(t, "addq.%s #%q,%e", quick<QuickOp::Addq>);
    add_sized_ea<"0101xxx1ssEEEEEE", kAlterableModes>(t, "subq.%s #%q,%e", quick<QuickOp::Subq>);
    add_ea<"0101xxxx11EEEEEE", kDataAlterable>(t, "s%c %e", scc);
    // DBcc is the An mode of Scc's pattern, free because An is not data alterable. It takes T and
    // F as well, unlike Bcc: 0x51C8 has condition F, so it loops on %d0 until the counter runs
    // out.
    add_conditions<"0101cccc11001xxx">(t, "db%c %Dy,%B", dbcc);

    // A zero 8-bit displacement means a 16-bit one follows. An odd 8-bit one has
    // handlers of its own, so an even one needs no test for the odd target.
    add_by_low_bit<"01100000xxxxxxxx">(t, "bra.s %b", bra8);
    add_conditions_by_low_bit<"0110ccccxxxxxxxx", kBranchConditions>(t, "b%c.s %b", bcc8);
    // This row must stay below the short form, which also claims 0x6000 as a displacement of zero;
    // the later row wins. The same order matters for the Bcc.W and BSR.W rows: 0x6600 is claimed
    // first as a short BNE, then as bne.w. Moved up, the word forms would be lost.
    add<"0110000000000000">(t, "bra.w %B", bra16);
    add_conditions<"0110cccc00000000", kBranchConditions>(t, "b%c.w %B", bcc16);
    // The opcode's low bit is also the displacement's low bit, and the base, the instruction's
    // address + 2, is even. So 0x61FF, displacement -1, selects the Odd handler, and 0x61FE the
    // even one.
    add_by_low_bit<"01100001xxxxxxxx">(t, "bsr.s %b", bsr8);
    add<"0110000100000000">(t, "bsr.w %B", bsr16);

    // The dash marks bit 8 as ignored, so 0x70FF and 0x71FF both load -1 into %d0 and disassemble
    // to the same text. Disassembly::ignored is what tells them apart.
    add<"0111xxx-xxxxxxxx">(t, "moveq #%k,%Dx", moveq);
}

// 1000: OR, DIVU, DIVS, SBCD; 1001: SUB, SUBA, SUBX; 1011: CMP, CMPA, CMPM, EOR.
template <class Sink>
void OpcodeMap<Sink>::or_sub_cmp(Sink& t) {
    using enum BinaryOp;
    using enum OperandPair;
    add_sized_ea<"1000xxx0ssEEEEEE", kDataModes>(t, "or.%s %e,%Dx", to_dn<Or>);
    // Only memory destinations are accepted, since OR between data registers has the form above.
    // This frees modes 000 and 001 for SBCD, which uses them with bits 7-6 = 00: 0x8101 is sbcd
    // %d1,%d0. The same codes with 01 or 10 are unclaimed.
    add_sized_ea<"1000xxx1ssEEEEEE", kMemoryAlterable>(t, "or.%s %Dx,%e", to_ea<Or>);
    add_ea<"1000xxx011EEEEEE", kDataModes>(t, "divu.w %e,%Dx", div<DivideOp::Divu>);
    add_ea<"1000xxx111EEEEEE", kDataModes>(t, "divs.w %e,%Dx", div<DivideOp::Divs>);
    add<"1000xxx100000xxx">(t, "sbcd %Dy,%Dx", bcd<BcdOp::Sbcd, DataRegisters>);
    add<"1000xxx100001xxx">(t, "sbcd -(%Ay),-(%Ax)", bcd<BcdOp::Sbcd, PreDecrement>);

    // The second mode set applies to the byte size, where An is no valid source: 0x9048 is sub.w
    // %a0,%d0, while 0x9008, its byte counterpart, is claimed by no row. ADD below follows the
    // same rule.
    add_sized_ea<"1001xxx0ssEEEEEE", kAllModes, kDataModes>(t, "sub.%s %e,%Dx", to_dn<Sub>);
    add_sized_ea<"1001xxx1ssEEEEEE", kMemoryAlterable>(t, "sub.%s %Dx,%e", to_ea<Sub>);
    // With bits 7-6 = 11 the sized rows do not apply, and bit 8 gives the size instead of the
    // direction: 0x90C0 is suba.w %d0,%a0 and 0x91C0 is suba.l. CMPA and ADDA are coded alike.
    add_ea<"1001xxx011EEEEEE", kAllModes>(t, "suba.w %e,%Ax", address<AddressOp::Suba, 2>);
    add_ea<"1001xxx111EEEEEE", kAllModes>(t, "suba.l %e,%Ax", address<AddressOp::Suba, 4>);
    add_sized<"1001xxx1ss000xxx">(t, "subx.%s %Dy,%Dx", extended<ExtendOp::Subx, DataRegisters>);
    add_sized<"1001xxx1ss001xxx">(t, "subx.%s -(%Ay),-(%Ax)", extended<ExtendOp::Subx, PreDecrement>);

    // CMP passes one mode set for every size, unlike SUB and ADD, and that is what lets CMP.B take
    // An: 0xB008 is cmp.b %a0,%d0.
    add_sized_ea<"1011xxx0ssEEEEEE", kAllModes>(t, "cmp.%s %e,%Dx", to_dn<Cmp>);
    add_ea<"1011xxx011EEEEEE", kAllModes>(t, "cmpa.w %e,%Ax", address<AddressOp::Cmpa, 2>);
    add_ea<"1011xxx111EEEEEE", kAllModes>(t, "cmpa.l %e,%Ax", address<AddressOp::Cmpa, 4>);
    // EOR includes Dn as a destination, unlike OR, AND, ADD and SUB, because the opposite
    // direction belongs to CMP: 0xB141 is eor.w %d0,%d1. Only the An mode stays free, and CMPM
    // takes it.
    add_sized_ea<"1011xxx1ssEEEEEE", kDataAlterable>(t, "eor.%s %Dx,%e", to_ea<Eor>);
    add_sized<"1011xxx1ss001xxx">(t, "cmpm.%s (%Ay)+,(%Ax)+", cmpm);
}

// 1100: AND, MULU, MULS, ABCD, EXG; 1101: ADD, ADDA, ADDX.
template <class Sink>
void OpcodeMap<Sink>::and_add(Sink& t) {
    using enum BinaryOp;
    using enum OperandPair;
    add_sized_ea<"1100xxx0ssEEEEEE", kDataModes>(t, "and.%s %e,%Dx", to_dn<And>);
    add_sized_ea<"1100xxx1ssEEEEEE", kMemoryAlterable>(t, "and.%s %Dx,%e", to_ea<And>);
    add_ea<"1100xxx011EEEEEE", kDataModes>(t, "mulu.w %e,%Dx", mul<MultiplyOp::Mulu>);
    add_ea<"1100xxx111EEEEEE", kDataModes>(t, "muls.w %e,%Dx", mul<MultiplyOp::Muls>);
    add<"1100xxx100000xxx">(t, "abcd %Dy,%Dx", bcd<BcdOp::Abcd, DataRegisters>);
    add<"1100xxx100001xxx">(t, "abcd -(%Ay),-(%Ax)", bcd<BcdOp::Abcd, PreDecrement>);
    // EXG uses the register modes that AND to memory leaves free. Bits 7-3 select the form and say
    // nothing about size, as an exchange is 32 bits wide. In the mixed form the data register is
    // in bits 11-9 and the address register in bits 2-0: 0xC188 is exg %d0,%a0.
    add<"1100xxx101000xxx">(t, "exg %Dx,%Dy", exg<ExgMode::DataData>);
    add<"1100xxx101001xxx">(t, "exg %Ax,%Ay", exg<ExgMode::AddressAddress>);
    add<"1100xxx110001xxx">(t, "exg %Dx,%Ay", exg<ExgMode::DataAddress>);

    add_sized_ea<"1101xxx0ssEEEEEE", kAllModes, kDataModes>(t, "add.%s %e,%Dx", to_dn<Add>);
    add_sized_ea<"1101xxx1ssEEEEEE", kMemoryAlterable>(t, "add.%s %Dx,%e", to_ea<Add>);
    add_ea<"1101xxx011EEEEEE", kAllModes>(t, "adda.w %e,%Ax", address<AddressOp::Adda, 2>);
    add_ea<"1101xxx111EEEEEE", kAllModes>(t, "adda.l %e,%Ax", address<AddressOp::Adda, 4>);
    // ADDX takes modes 000 and 001, which ADD to memory does not accept. Source is bits 2-0 and
    // destination bits 11-9: 0xD141 is addx.w %d1,%d0.
    add_sized<"1101xxx1ss000xxx">(t, "addx.%s %Dy,%Dx", extended<ExtendOp::Addx, DataRegisters>);
    add_sized<"1101xxx1ss001xxx">(t, "addx.%s -(%Ay),-(%Ax)", extended<ExtendOp::Addx, PreDecrement>);
}

// 1110: shifts and rotates. Register form: count 1-8 in bits 11-9 (i = 0) or in a
// data register (i = 1); memory form: one word shifted by one.
template <class Sink>
void OpcodeMap<Sink>::shifts(Sink& t) {
    using enum ShiftOp;
    using enum ShiftDir;
    using enum ShiftCount;
    // Bit 8 is the direction, bit 5 the count's source and bits 4-3 the operation: 00 AS, 01 LS,
    // 10 ROX, 11 RO. An immediate count of 0 stands for 8, as in ADDQ: 0xE048 is lsr.w #8,%d0.
    add_sized<"1110xxx0ss000xxx">(t, "asr.%s #%q,%Dy", shift_reg<As, Right, Immediate>);
    add_sized<"1110xxx0ss100xxx">(t, "asr.%s %Dx,%Dy", shift_reg<As, Right, Register>);
    add_sized<"1110xxx1ss000xxx">(t, "asl.%s #%q,%Dy", shift_reg<As, Left, Immediate>);
    add_sized<"1110xxx1ss100xxx">(t, "asl.%s %Dx,%Dy", shift_reg<As, Left, Register>);
    add_sized<"1110xxx0ss001xxx">(t, "lsr.%s #%q,%Dy", shift_reg<Ls, Right, Immediate>);
    add_sized<"1110xxx0ss101xxx">(t, "lsr.%s %Dx,%Dy", shift_reg<Ls, Right, Register>);
    add_sized<"1110xxx1ss001xxx">(t, "lsl.%s #%q,%Dy", shift_reg<Ls, Left, Immediate>);
    add_sized<"1110xxx1ss101xxx">(t, "lsl.%s %Dx,%Dy", shift_reg<Ls, Left, Register>);
    // ROX rotates through the X flag, so X counts as one more bit: a byte comes round after 9
    // steps, a word after 17 and a long after 33. RO leaves X out of the circle.
    add_sized<"1110xxx0ss010xxx">(t, "roxr.%s #%q,%Dy", shift_reg<Rox, Right, Immediate>);
    add_sized<"1110xxx0ss110xxx">(t, "roxr.%s %Dx,%Dy", shift_reg<Rox, Right, Register>);
    add_sized<"1110xxx1ss010xxx">(t, "roxl.%s #%q,%Dy", shift_reg<Rox, Left, Immediate>);
    add_sized<"1110xxx1ss110xxx">(t, "roxl.%s %Dx,%Dy", shift_reg<Rox, Left, Register>);
    add_sized<"1110xxx0ss011xxx">(t, "ror.%s #%q,%Dy", shift_reg<Ro, Right, Immediate>);
    add_sized<"1110xxx0ss111xxx">(t, "ror.%s %Dx,%Dy", shift_reg<Ro, Right, Register>);
    add_sized<"1110xxx1ss011xxx">(t, "rol.%s #%q,%Dy", shift_reg<Ro, Left, Immediate>);
    add_sized<"1110xxx1ss111xxx">(t, "rol.%s %Dx,%Dy", shift_reg<Ro, Left, Register>);

    // Here the operation moves to bits 10-9, in the same code as above, and bit 11 must be 0:
    // 0xE0D0 is asr.w (%a0), 0xE7D0 is rol.w (%a0). Data registers are not in the mode set, so
    // 0xE0C0 is unclaimed.
    add_ea<"1110000011EEEEEE", kMemoryAlterable>(t, "asr.w %e", shift_mem<As, Right>);
    add_ea<"1110000111EEEEEE", kMemoryAlterable>(t, "asl.w %e", shift_mem<As, Left>);
    add_ea<"1110001011EEEEEE", kMemoryAlterable>(t, "lsr.w %e", shift_mem<Ls, Right>);
    add_ea<"1110001111EEEEEE", kMemoryAlterable>(t, "lsl.w %e", shift_mem<Ls, Left>);
    add_ea<"1110010011EEEEEE", kMemoryAlterable>(t, "roxr.w %e", shift_mem<Rox, Right>);
    add_ea<"1110010111EEEEEE", kMemoryAlterable>(t, "roxl.w %e", shift_mem<Rox, Left>);
    add_ea<"1110011011EEEEEE", kMemoryAlterable>(t, "ror.w %e", shift_mem<Ro, Right>);
    add_ea<"1110011111EEEEEE", kMemoryAlterable>(t, "rol.w %e", shift_mem<Ro, Left>);
}

}  // namespace mivoda::m68k
