| A Human68k program that takes address errors in user mode, as a debugger or a
| careful program would: it installs its own handler for vector 3 (DOS _INTVCS),
| which copies the 14-byte frame and resumes at the case's next label. Each case
| compares the frame with what the MC68000 stacks and prints "case N ok" or "case N
| bad" with the frame in hex. Then it gives vector 3 back to Human68k and faults
| once more: Human68k shows its error and, after a key, ends the program.
        .include "xexec.inc"

        .set    _PUTCHAR, 0xFF02        | code.w
        .set    _INTVCS,  0xFF25        | vector.w, address.l; d0 = the old one

start:
        pea     handler(%pc)
        move.w  #3, -(%sp)
        .dc.w   _INTVCS
        addq.l  #6, %sp
        lea     old_vector(%pc), %a0
        move.l  %d0, (%a0)
        | The function codes of this program's accesses: user (1, 2) unless it runs
        | in supervisor mode (5, 6).
        moveq   #1, %d7
        move.w  %sr, %d0
        btst    #13, %d0
        beq.s   1f
        moveq   #5, %d7
1:
        | Case 1: a word read at an odd address. Stacked: a read of data, the access
        | address, the MOVE in IR, the PC past its opcode.
        lea     after1(%pc), %a0
        bsr     set_resume
        lea     data+1(%pc), %a0
        move.l  %a0, %a5                | the expected address
fault1: move.w  (%a0), %d0
after1: lea     fault1(%pc), %a4
        moveq   #0x10, %d0              | a read
        or.w    %d7, %d0                | of data
        moveq   #0, %d1                 | IR: the MOVE
        moveq   #2, %d2                 | PC: past it
        moveq   #'1', %d4
        bsr     check

        | Case 2: MOVE.W to -(An) at an odd address. The chip has stepped A0 and
        | fetched the next opcode into IR before its write, a data write; the PC is
        | past that opcode.
        lea     after2(%pc), %a0
        bsr     set_resume
        lea     data+3(%pc), %a0
        lea     -2(%a0), %a5
fault2: move.w  %d0, -(%a0)
after2: cmp.l   %a0, %a5
        bne.s   bad2
        lea     fault2(%pc), %a4
        move.w  %d7, %d0                | a write of data
        moveq   #2, %d1                 | IR: the next opcode
        moveq   #4, %d2
        moveq   #'2', %d4
        bsr     check
        bra.s   case3
bad2:   pea     bad2_text(%pc)
        .dc.w   _PRINT
        addq.l  #4, %sp

        | Case 3: JMP to an odd address faults on the prefetch there: a program read
        | of the target, the PC past the JMP's opcode.
case3:  lea     after3(%pc), %a0
        bsr     set_resume
        lea     data+1(%pc), %a0
        move.l  %a0, %a5
fault3: jmp     (%a0)
after3: lea     fault3(%pc), %a4
        moveq   #0x11, %d0              | a read of the program: 2 or 6
        add.w   %d7, %d0
        moveq   #0, %d1
        moveq   #2, %d2
        moveq   #'3', %d4
        bsr     check

        | Case 4: CLR.L reads before it writes: the frame shows a read.
        lea     after4(%pc), %a0
        bsr     set_resume
        lea     data+1(%pc), %a0
        move.l  %a0, %a5
fault4: clr.l   (%a0)
after4: lea     fault4(%pc), %a4
        moveq   #0x10, %d0
        or.w    %d7, %d0
        moveq   #0, %d1
        moveq   #2, %d2
        moveq   #'4', %d4
        bsr     check

        | Human68k's own handler again, and one more fault: it ends the program.
        move.l  old_vector(%pc), -(%sp)
        move.w  #3, -(%sp)
        .dc.w   _INTVCS
        addq.l  #6, %sp
        pea     unhandled_text(%pc)
        .dc.w   _PRINT
        addq.l  #4, %sp
        lea     data+1(%pc), %a0
        move.w  (%a0), %d0
        pea     not_reached_text(%pc)
        .dc.w   _PRINT
        addq.l  #4, %sp
        .dc.w   _EXIT

| Where the handler resumes: A0.
set_resume:
        lea     resume(%pc), %a1
        move.l  %a0, (%a1)
        rts

| Vector 3: copies the frame, then returns to `resume`.
handler:
        movem.l %a0-%a1, -(%sp)
        lea     frame(%pc), %a0
        move.l  8(%sp), (%a0)+          | status word, access address (upper)
        move.l  12(%sp), (%a0)+         | access address (lower), IR
        move.l  16(%sp), (%a0)+         | SR, PC (upper)
        move.w  20(%sp), (%a0)+         | PC (lower)
        move.l  resume(%pc), 18(%sp)
        movem.l (%sp)+, %a0-%a1
        addq.l  #8, %sp                 | the status word, access address and IR
        rte

| Compares the frame of the instruction at A4 with what the chip stacks: the status
| word of IR's upper bits and D0 (R/W and the function code), the access address
| A5, IR the word at A4 + D1, the program's own S bit in SR and the PC A4 + D2.
| Prints "case D4 ok" or "case D4 bad" and the frame.
check:
        move.w  (%a4,%d1.w), %d6
        move.w  %d6, %d5
        and.w   #0xFFE0, %d5
        or.w    %d0, %d5
        lea     (%a4,%d2.w), %a3
        lea     frame(%pc), %a0
        lea     case_digit(%pc), %a1
        move.b  %d4, (%a1)
        pea     case_text(%pc)
        .dc.w   _PRINT
        addq.l  #4, %sp
        cmp.w   (%a0), %d5
        bne.s   2f
        cmp.l   2(%a0), %a5
        bne.s   2f
        cmp.w   6(%a0), %d6
        bne.s   2f
        move.w  8(%a0), %d0
        move.w  %d7, %d1
        and.w   #4, %d1                 | supervisor: the program's own S bit
        lsl.w   #8, %d1
        lsl.w   #3, %d1
        and.w   #0x2000, %d0
        cmp.w   %d0, %d1
        bne.s   2f
        cmp.l   10(%a0), %a3
        bne.s   2f
        pea     ok_text(%pc)
        bra.s   3f
2:      pea     bad_text(%pc)
3:      .dc.w   _PRINT
        addq.l  #4, %sp
        | The frame in hex: seven words.
        moveq   #6, %d3
4:      move.w  (%a0)+, %d0
        bsr.s   print_word
        move.w  #' ', -(%sp)
        .dc.w   _PUTCHAR
        addq.l  #2, %sp
        dbra    %d3, 4b
        pea     newline(%pc)
        .dc.w   _PRINT
        addq.l  #4, %sp
        rts

| Prints D0.W as four hex digits.
print_word:
        moveq   #3, %d2
5:      rol.w   #4, %d0
        move.w  %d0, %d1
        and.w   #15, %d1
        move.b  hex(%pc,%d1.w), %d1
        move.w  %d0, -(%sp)
        move.w  %d1, -(%sp)
        .dc.w   _PUTCHAR
        addq.l  #2, %sp
        move.w  (%sp)+, %d0
        dbra    %d2, 5b
        rts

hex:    .ascii  "0123456789ABCDEF"
case_text:
        .ascii  "case "
case_digit:
        .asciz  "0"
ok_text:        .asciz  " ok: "
bad_text:       .asciz  " bad: "
bad2_text:      .asciz  "case 2 bad: A0 not stepped\r\n"
newline:        .asciz  "\r\n"
unhandled_text: .asciz  "unhandled next\r\n"
not_reached_text:
        .asciz  "not reached\r\n"
        .even
old_vector:     .long   0
resume:         .long   0
frame:          .fill   14, 1, 0
data:           .long   0x12345678, 0x9ABCDEF0
x_text_end:
