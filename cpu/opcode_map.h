// The opcode map: every instruction the core accepts, as its bit pattern and the
// addressing modes it takes, with the handler that executes it. Opcodes nothing
// here claims take the illegal-instruction exception (see OpcodeMap::build); a
// later line wins where two patterns overlap. Pattern letters are explained in
// cpu/opcode_table.h.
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
// opcode selects (see the helpers in cpu/opcode_table.h).

// Integer arithmetic and logic.
template <BinaryOp Op>
inline constexpr auto to_dn = []<class B, Mode M, int S>() { return &AluOps<B>::template to_dn<Op, M, S>; };
template <BinaryOp Op>
inline constexpr auto to_ea = []<class B, Mode M, int S>() { return &AluOps<B>::template to_ea<Op, M, S>; };
template <BinaryOp Op>
inline constexpr auto immediate = []<class B, Mode M, int S>() { return &AluOps<B>::template immediate<Op, M, S>; };
template <QuickOp Op>
inline constexpr auto quick = []<class B, Mode M, int S>() { return &AluOps<B>::template quick<Op, M, S>; };
template <AddressOp Op, int S>
inline constexpr auto address = []<class B, Mode M>() { return &AluOps<B>::template address<Op, M, S>; };
template <ExtendOp Op, OperandPair Pair>
inline constexpr auto extended = []<class B, int S>() { return &AluOps<B>::template extended<Op, Pair, S>; };
inline constexpr auto cmpm = []<class B, int S>() { return &AluOps<B>::template cmpm<S>; };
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
template <ShiftOp Op, ShiftDir Dir, ShiftCount Count>
inline constexpr auto shift_reg = []<class B, int S>() {
    return &BitShiftOps<B>::template shift_reg<Op, Dir, Count, S>;
};
template <ShiftOp Op, ShiftDir Dir>
inline constexpr auto shift_mem = []<class B, Mode M>() { return &BitShiftOps<B>::template shift_mem<Op, Dir, M>; };

// Program control and system instructions.
inline constexpr auto bcc8 = []<class B, Condition CC>() { return &ControlOps<B>::template bcc8<CC>; };
inline constexpr auto bcc16 = []<class B, Condition CC>() { return &ControlOps<B>::template bcc16<CC>; };
inline constexpr auto dbcc = []<class B, Condition CC>() { return &ControlOps<B>::template dbcc<CC>; };
inline constexpr auto jmp = []<class B, Mode M>() { return &ControlOps<B>::template jmp<M>; };
inline constexpr auto jsr = []<class B, Mode M>() { return &ControlOps<B>::template jsr<M>; };
inline constexpr auto move_from_sr = []<class B, Mode M>() { return &ControlOps<B>::template move_from_sr<M>; };
inline constexpr auto move_to_ccr = []<class B, Mode M>() { return &ControlOps<B>::template move_to_ccr<M>; };
inline constexpr auto move_to_sr = []<class B, Mode M>() { return &ControlOps<B>::template move_to_sr<M>; };

// Data movement.
template <int S>
inline constexpr auto move = []<class B, Mode SM, Mode DM>() { return &MoveOps<B>::template move<SM, DM, S>; };
template <int S>
inline constexpr auto movea = []<class B, Mode M>() { return &MoveOps<B>::template movea<M, S>; };
inline constexpr auto lea = []<class B, Mode M>() { return &MoveOps<B>::template lea<M>; };
inline constexpr auto pea = []<class B, Mode M>() { return &MoveOps<B>::template pea<M>; };
inline constexpr auto clr = []<class B, Mode M, int S>() { return &MoveOps<B>::template clr<M, S>; };
inline constexpr auto scc = []<class B, Mode M>() { return &MoveOps<B>::template scc<M>; };
template <int S>
inline constexpr auto movem_store = []<class B, Mode M>() { return &MoveOps<B>::template movem_store<M, S>; };
template <int S>
inline constexpr auto movem_load = []<class B, Mode M>() { return &MoveOps<B>::template movem_load<M, S>; };

// Modes of the instructions whose operand sets have no name of their own.
inline constexpr uint16_t kBitTestStaticModes = kDataModes & ~mode_bit(kImm);
inline constexpr uint16_t kNbcdModes = kDataAlterable | mode_bit(kPcDisp) | mode_bit(kPcIndex) | mode_bit(kImm);
inline constexpr uint16_t kMovemStoreModes = kControlAlterable | mode_bit(kPreDec);
inline constexpr uint16_t kMovemLoadModes = kControlModes | mode_bit(kPostInc);
// Condition F's Bcc code is BSR.
inline constexpr uint16_t kBranchConditions = kAllConditions & ~condition_bit(Condition::F);

// 0000: immediate instructions, bit instructions, MOVEP.
template <class BusT>
void OpcodeMap<BusT>::immediate_and_bit(Table& t) {
    add_sized_ea<"00000000ssEEEEEE", kDataAlterable>(t, immediate<BinaryOp::Or>);   // ORI #,<ea>
    add<"0000000000111100">(t, &Ct::template logic_ccr<StatusOp::Ori>);             // ORI #,CCR
    add<"0000000001111100">(t, &Ct::template logic_sr<StatusOp::Ori>);              // ORI #,SR
    add_sized_ea<"00000010ssEEEEEE", kDataAlterable>(t, immediate<BinaryOp::And>);  // ANDI #,<ea>
    add<"0000001000111100">(t, &Ct::template logic_ccr<StatusOp::Andi>);            // ANDI #,CCR
    add<"0000001001111100">(t, &Ct::template logic_sr<StatusOp::Andi>);             // ANDI #,SR
    add_sized_ea<"00000100ssEEEEEE", kDataAlterable>(t, immediate<BinaryOp::Sub>);  // SUBI #,<ea>
    add_sized_ea<"00000110ssEEEEEE", kDataAlterable>(t, immediate<BinaryOp::Add>);  // ADDI #,<ea>
    add_sized_ea<"00001010ssEEEEEE", kDataAlterable>(t, immediate<BinaryOp::Eor>);  // EORI #,<ea>
    add<"0000101000111100">(t, &Ct::template logic_ccr<StatusOp::Eori>);            // EORI #,CCR
    add<"0000101001111100">(t, &Ct::template logic_sr<StatusOp::Eori>);             // EORI #,SR
    add_sized_ea<"00001100ssEEEEEE", kDataAlterable>(t, immediate<BinaryOp::Cmp>);  // CMPI #,<ea>
    add<"0000110000111100">(t, &Ct::skip_word);                                     // 0x0C3C: steps over one word
    add<"0000110001111100">(t, &Ct::skip_word_privileged);                          // 0x0C7C: the same, privileged

    add_ea<"0000100000EEEEEE", kBitTestStaticModes>(t, bit_static<BitOp::Btst>);  // BTST #n,<ea>
    add_ea<"0000100001EEEEEE", kDataAlterable>(t, bit_static<BitOp::Bchg>);       // BCHG #n,<ea>
    add_ea<"0000100010EEEEEE", kDataAlterable>(t, bit_static<BitOp::Bclr>);       // BCLR #n,<ea>
    add_ea<"0000100011EEEEEE", kDataAlterable>(t, bit_static<BitOp::Bset>);       // BSET #n,<ea>
    add_ea<"0000xxx100EEEEEE", kDataModes>(t, bit_dynamic<BitOp::Btst>);          // BTST Dn,<ea>
    add_ea<"0000xxx101EEEEEE", kDataAlterable>(t, bit_dynamic<BitOp::Bchg>);      // BCHG Dn,<ea>
    add_ea<"0000xxx110EEEEEE", kDataAlterable>(t, bit_dynamic<BitOp::Bclr>);      // BCLR Dn,<ea>
    add_ea<"0000xxx111EEEEEE", kDataAlterable>(t, bit_dynamic<BitOp::Bset>);      // BSET Dn,<ea>

    add<"0000xxx100001xxx">(t, &Mv::template movep<MovepDir::ToRegister, 2>);  // MOVEP.W d16(Ay),Dx
    add<"0000xxx101001xxx">(t, &Mv::template movep<MovepDir::ToRegister, 4>);  // MOVEP.L d16(Ay),Dx
    add<"0000xxx110001xxx">(t, &Mv::template movep<MovepDir::ToMemory, 2>);    // MOVEP.W Dx,d16(Ay)
    add<"0000xxx111001xxx">(t, &Mv::template movep<MovepDir::ToMemory, 4>);    // MOVEP.L Dx,d16(Ay)
}

// 0001, 0011, 0010: MOVE.B, MOVE.W, MOVE.L and MOVEA.
template <class BusT>
void OpcodeMap<BusT>::moves(Table& t) {
    add_move<"0001DDDDDDEEEEEE", kAllModes, kDataAlterable>(t, move<1>);  // MOVE.B <ea>,<ea>
    add_move<"0011DDDDDDEEEEEE", kAllModes, kDataAlterable>(t, move<2>);  // MOVE.W <ea>,<ea>
    add_ea<"0011xxx001EEEEEE", kAllModes>(t, movea<2>);                   // MOVEA.W <ea>,An
    add_move<"0010DDDDDDEEEEEE", kAllModes, kDataAlterable>(t, move<4>);  // MOVE.L <ea>,<ea>
    add_ea<"0010xxx001EEEEEE", kAllModes>(t, movea<4>);                   // MOVEA.L <ea>,An
}

// 0100: single-operand instructions, MOVEM, LEA, PEA, CHK, JMP, JSR and the
// system instructions.
template <class BusT>
void OpcodeMap<BusT>::miscellaneous(Table& t) {
    add_sized_ea<"01000000ssEEEEEE", kDataAlterable>(t, unary<UnaryOp::Negx>);  // NEGX <ea>
    add_ea<"0100000011EEEEEE", kDataAlterable>(t, move_from_sr);                // MOVE SR,<ea>
    add_sized_ea<"01000010ssEEEEEE", kDataAlterable>(t, clr);                   // CLR <ea>
    add_sized_ea<"01000100ssEEEEEE", kDataAlterable>(t, unary<UnaryOp::Neg>);   // NEG <ea>
    add_ea<"0100010011EEEEEE", kDataModes>(t, move_to_ccr);                     // MOVE <ea>,CCR
    add_sized_ea<"01000110ssEEEEEE", kDataAlterable>(t, unary<UnaryOp::Not>);   // NOT <ea>
    add_ea<"0100011011EEEEEE", kDataModes>(t, move_to_sr);                      // MOVE <ea>,SR
    add_ea<"0100100000EEEEEE", kNbcdModes>(t, nbcd);                            // NBCD <ea>
    add<"0100100001000xxx">(t, &Mv::swap);                                      // SWAP Dn
    add_ea<"0100100001EEEEEE", kControlModes>(t, pea);                          // PEA <ea>
    add<"0100100010000xxx">(t, &Mv::template ext<2>);                           // EXT.W Dn
    add<"0100100011000xxx">(t, &Mv::template ext<4>);                           // EXT.L Dn
    add_ea<"0100100010EEEEEE", kMovemStoreModes>(t, movem_store<2>);            // MOVEM.W <list>,<ea>
    add_ea<"0100100011EEEEEE", kMovemStoreModes>(t, movem_store<4>);            // MOVEM.L <list>,<ea>
    add_sized_ea<"01001010ssEEEEEE", kDataAlterable>(t, tst);                   // TST <ea>
    add_ea<"0100101011EEEEEE", kDataAlterable>(t, tas);                         // TAS <ea>
    add_ea<"0100110010EEEEEE", kMovemLoadModes>(t, movem_load<2>);              // MOVEM.W <ea>,<list>
    add_ea<"0100110011EEEEEE", kMovemLoadModes>(t, movem_load<4>);              // MOVEM.L <ea>,<list>
    add<"010011100100xxxx">(t, &Ct::trap);                                      // TRAP #n
    add<"0100111001010xxx">(t, &Mv::link);                                      // LINK An,#d16
    add<"0100111001011xxx">(t, &Mv::unlk);                                      // UNLK An
    add<"0100111001100xxx">(t, &Ct::template move_usp<UspDir::ToUsp>);          // MOVE An,USP
    add<"0100111001101xxx">(t, &Ct::template move_usp<UspDir::FromUsp>);        // MOVE USP,An
    add<"0100111001110000">(t, &Ct::reset);                                     // RESET
    add<"0100111001110001">(t, &Ct::nop);                                       // NOP
    add<"0100111001110010">(t, &Ct::stop);                                      // STOP #imm
    add<"0100111001110011">(t, &Ct::rte);                                       // RTE
    add<"0100111001110101">(t, &Ct::rts);                                       // RTS
    add<"0100111001110110">(t, &Ct::trapv);                                     // TRAPV
    add<"0100111001110111">(t, &Ct::rtr);                                       // RTR
    add_ea<"0100111010EEEEEE", kControlModes>(t, jsr);                          // JSR <ea>
    add_ea<"0100111011EEEEEE", kControlModes>(t, jmp);                          // JMP <ea>
    add_ea<"0100xxx110EEEEEE", kDataModes>(t, chk);                             // CHK.W <ea>,Dn
    add_ea<"0100xxx111EEEEEE", kControlModes>(t, lea);                          // LEA <ea>,An
}

// 0101: ADDQ, SUBQ, Scc, DBcc; 0110: Bcc, BRA, BSR; 0111: MOVEQ.
template <class BusT>
void OpcodeMap<BusT>::quick_and_branches(Table& t) {
    add_sized_ea<"0101xxx0ssEEEEEE", kAlterableModes>(t, quick<QuickOp::Addq>);  // ADDQ #q,<ea>
    add_sized_ea<"0101xxx1ssEEEEEE", kAlterableModes>(t, quick<QuickOp::Subq>);  // SUBQ #q,<ea>
    add_ea<"0101xxxx11EEEEEE", kDataAlterable>(t, scc);                          // Scc <ea>
    add_conditions<"0101cccc11001xxx">(t, dbcc);                                 // DBcc Dn,d16

    // A zero 8-bit displacement means a 16-bit one follows.
    add_conditions<"0110ccccxxxxxxxx", kBranchConditions>(t, bcc8);   // Bcc.S, BRA.S
    add_conditions<"0110cccc00000000", kBranchConditions>(t, bcc16);  // Bcc.W, BRA.W
    add<"01100001xxxxxxxx">(t, &Ct::bsr8);                            // BSR.S
    add<"0110000100000000">(t, &Ct::bsr16);                           // BSR.W

    add<"0111xxxxxxxxxxxx">(t, &Mv::moveq);  // MOVEQ #d8,Dn (bit 8 ignored)
}

// 1000: OR, DIVU, DIVS, SBCD; 1001: SUB, SUBA, SUBX; 1011: CMP, CMPA, CMPM, EOR.
template <class BusT>
void OpcodeMap<BusT>::or_sub_cmp(Table& t) {
    add_sized_ea<"1000xxx0ssEEEEEE", kDataModes>(t, to_dn<BinaryOp::Or>);                    // OR <ea>,Dn
    add_sized_ea<"1000xxx1ssEEEEEE", kMemoryAlterable>(t, to_ea<BinaryOp::Or>);              // OR Dn,<ea>
    add_ea<"1000xxx011EEEEEE", kDataModes>(t, div<DivideOp::Divu>);                          // DIVU <ea>,Dn
    add_ea<"1000xxx111EEEEEE", kDataModes>(t, div<DivideOp::Divs>);                          // DIVS <ea>,Dn
    add<"1000xxx100000xxx">(t, &Al::template bcd<BcdOp::Sbcd, OperandPair::DataRegisters>);  // SBCD Dy,Dx
    add<"1000xxx100001xxx">(t, &Al::template bcd<BcdOp::Sbcd, OperandPair::PreDecrement>);   // SBCD -(Ay),-(Ax)

    add_sized_ea<"1001xxx0ssEEEEEE", kAllModes, kDataModes>(t, to_dn<BinaryOp::Sub>);        // SUB <ea>,Dn
    add_sized_ea<"1001xxx1ssEEEEEE", kMemoryAlterable>(t, to_ea<BinaryOp::Sub>);             // SUB Dn,<ea>
    add_ea<"1001xxx011EEEEEE", kAllModes>(t, address<AddressOp::Suba, 2>);                   // SUBA.W <ea>,An
    add_ea<"1001xxx111EEEEEE", kAllModes>(t, address<AddressOp::Suba, 4>);                   // SUBA.L <ea>,An
    add_sized<"1001xxx1ss000xxx">(t, extended<ExtendOp::Subx, OperandPair::DataRegisters>);  // SUBX Dy,Dx
    add_sized<"1001xxx1ss001xxx">(t, extended<ExtendOp::Subx, OperandPair::PreDecrement>);   // SUBX -(Ay),-(Ax)

    add_sized_ea<"1011xxx0ssEEEEEE", kAllModes>(t, to_dn<BinaryOp::Cmp>);       // CMP <ea>,Dn
    add_ea<"1011xxx011EEEEEE", kAllModes>(t, address<AddressOp::Cmpa, 2>);      // CMPA.W <ea>,An
    add_ea<"1011xxx111EEEEEE", kAllModes>(t, address<AddressOp::Cmpa, 4>);      // CMPA.L <ea>,An
    add_sized_ea<"1011xxx1ssEEEEEE", kDataAlterable>(t, to_ea<BinaryOp::Eor>);  // EOR Dn,<ea>
    add_sized<"1011xxx1ss001xxx">(t, cmpm);                                     // CMPM (Ay)+,(Ax)+
}

// 1100: AND, MULU, MULS, ABCD, EXG; 1101: ADD, ADDA, ADDX.
template <class BusT>
void OpcodeMap<BusT>::and_add(Table& t) {
    add_sized_ea<"1100xxx0ssEEEEEE", kDataModes>(t, to_dn<BinaryOp::And>);                   // AND <ea>,Dn
    add_sized_ea<"1100xxx1ssEEEEEE", kMemoryAlterable>(t, to_ea<BinaryOp::And>);             // AND Dn,<ea>
    add_ea<"1100xxx011EEEEEE", kDataModes>(t, mul<MultiplyOp::Mulu>);                        // MULU <ea>,Dn
    add_ea<"1100xxx111EEEEEE", kDataModes>(t, mul<MultiplyOp::Muls>);                        // MULS <ea>,Dn
    add<"1100xxx100000xxx">(t, &Al::template bcd<BcdOp::Abcd, OperandPair::DataRegisters>);  // ABCD Dy,Dx
    add<"1100xxx100001xxx">(t, &Al::template bcd<BcdOp::Abcd, OperandPair::PreDecrement>);   // ABCD -(Ay),-(Ax)
    add<"1100xxx101000xxx">(t, &Mv::template exg<ExgMode::DataData>);                        // EXG Dx,Dy
    add<"1100xxx101001xxx">(t, &Mv::template exg<ExgMode::AddressAddress>);                  // EXG Ax,Ay
    add<"1100xxx110001xxx">(t, &Mv::template exg<ExgMode::DataAddress>);                     // EXG Dx,Ay

    add_sized_ea<"1101xxx0ssEEEEEE", kAllModes, kDataModes>(t, to_dn<BinaryOp::Add>);        // ADD <ea>,Dn
    add_sized_ea<"1101xxx1ssEEEEEE", kMemoryAlterable>(t, to_ea<BinaryOp::Add>);             // ADD Dn,<ea>
    add_ea<"1101xxx011EEEEEE", kAllModes>(t, address<AddressOp::Adda, 2>);                   // ADDA.W <ea>,An
    add_ea<"1101xxx111EEEEEE", kAllModes>(t, address<AddressOp::Adda, 4>);                   // ADDA.L <ea>,An
    add_sized<"1101xxx1ss000xxx">(t, extended<ExtendOp::Addx, OperandPair::DataRegisters>);  // ADDX Dy,Dx
    add_sized<"1101xxx1ss001xxx">(t, extended<ExtendOp::Addx, OperandPair::PreDecrement>);   // ADDX -(Ay),-(Ax)
}

// 1110: shifts and rotates. Register form: count 1-8 in bits 11-9 (i = 0) or in a
// data register (i = 1); memory form: one word shifted by one.
template <class BusT>
void OpcodeMap<BusT>::shifts(Table& t) {
    using enum ShiftOp;
    using enum ShiftDir;
    using enum ShiftCount;
    add_sized<"1110xxx0ss000xxx">(t, shift_reg<As, Right, Immediate>);   // ASR #q,Dy
    add_sized<"1110xxx0ss100xxx">(t, shift_reg<As, Right, Register>);    // ASR Dx,Dy
    add_sized<"1110xxx1ss000xxx">(t, shift_reg<As, Left, Immediate>);    // ASL #q,Dy
    add_sized<"1110xxx1ss100xxx">(t, shift_reg<As, Left, Register>);     // ASL Dx,Dy
    add_sized<"1110xxx0ss001xxx">(t, shift_reg<Ls, Right, Immediate>);   // LSR #q,Dy
    add_sized<"1110xxx0ss101xxx">(t, shift_reg<Ls, Right, Register>);    // LSR Dx,Dy
    add_sized<"1110xxx1ss001xxx">(t, shift_reg<Ls, Left, Immediate>);    // LSL #q,Dy
    add_sized<"1110xxx1ss101xxx">(t, shift_reg<Ls, Left, Register>);     // LSL Dx,Dy
    add_sized<"1110xxx0ss010xxx">(t, shift_reg<Rox, Right, Immediate>);  // ROXR #q,Dy
    add_sized<"1110xxx0ss110xxx">(t, shift_reg<Rox, Right, Register>);   // ROXR Dx,Dy
    add_sized<"1110xxx1ss010xxx">(t, shift_reg<Rox, Left, Immediate>);   // ROXL #q,Dy
    add_sized<"1110xxx1ss110xxx">(t, shift_reg<Rox, Left, Register>);    // ROXL Dx,Dy
    add_sized<"1110xxx0ss011xxx">(t, shift_reg<Ro, Right, Immediate>);   // ROR #q,Dy
    add_sized<"1110xxx0ss111xxx">(t, shift_reg<Ro, Right, Register>);    // ROR Dx,Dy
    add_sized<"1110xxx1ss011xxx">(t, shift_reg<Ro, Left, Immediate>);    // ROL #q,Dy
    add_sized<"1110xxx1ss111xxx">(t, shift_reg<Ro, Left, Register>);     // ROL Dx,Dy

    add_ea<"1110000011EEEEEE", kMemoryAlterable>(t, shift_mem<As, Right>);   // ASR <ea>
    add_ea<"1110000111EEEEEE", kMemoryAlterable>(t, shift_mem<As, Left>);    // ASL <ea>
    add_ea<"1110001011EEEEEE", kMemoryAlterable>(t, shift_mem<Ls, Right>);   // LSR <ea>
    add_ea<"1110001111EEEEEE", kMemoryAlterable>(t, shift_mem<Ls, Left>);    // LSL <ea>
    add_ea<"1110010011EEEEEE", kMemoryAlterable>(t, shift_mem<Rox, Right>);  // ROXR <ea>
    add_ea<"1110010111EEEEEE", kMemoryAlterable>(t, shift_mem<Rox, Left>);   // ROXL <ea>
    add_ea<"1110011011EEEEEE", kMemoryAlterable>(t, shift_mem<Ro, Right>);   // ROR <ea>
    add_ea<"1110011111EEEEEE", kMemoryAlterable>(t, shift_mem<Ro, Left>);    // ROL <ea>
}

}  // namespace mivoda::m68k
