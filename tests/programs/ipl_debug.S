| A program for the debugger's tests, its routines at fixed addresses so that the
| tests can name them. Timer C interrupts (level 6, vector 0x45) keep coming while
| a loop calls a subroutine that calls another, makes a TRAP #0, an IOCS call
| (MOVEQ #$21,D0 then TRAP #15) and a DOS call (line F $FF09), writes and reads
| memory and reads an I/O register. Results at 0x3000:
|   0x3000 loop count      0x3004 sub's last D0     0x3008 TRAP #0 count
|   0x300C Timer C count   0x3010 a word the loop reads
|   0x3014 IOCS calls      0x3018 DOS calls         0x301C the last GPIP read
|   0x3020 unexpected exceptions
        .text
        .equ    MFP, 0xE88000
        .equ    GPIP, MFP+0x01
        .equ    IERB, MFP+0x09
        .equ    IMRB, MFP+0x15
        .equ    VR, MFP+0x17
        .equ    TCDCR, MFP+0x1D
        .equ    TCDR, MFP+0x23
        .equ    RESULT, 0x3000

start:                                  | FE0000
        move.w  #0x2700,%sr
        lea     RESULT,%a0
        moveq   #15,%d0
1:      clr.l   (%a0)+
        dbra    %d0,1b
        lea     8,%a0                   | every vector 2-255 to the catch-all
        move.w  #253,%d0
2:      move.l  #unexpected,(%a0)+
        dbra    %d0,2b
        move.l  #trap0,0x80             | vector 32: TRAP #0
        move.l  #iocs,0xBC              | vector 47: TRAP #15
        move.l  #line_f,0x2C            | vector 11: line F
        move.l  #timer_c,0x114          | vector 0x45: MFP channel 5
        move.b  #0x40,VR                | vectors 0x40-0x4F, automatic end of interrupt
        move.b  #20,TCDR                | Timer C every 20 x 200 x 0.25 us = 1 ms,
        move.b  #0x70,TCDCR             | about 40 rounds of the loop
        move.b  #0x20,IERB              | channel 5
        move.b  #0x20,IMRB
        moveq   #0,%d1
        move.w  #0x2500,%sr             | let level 6 in
        bra.w   loop

        .org    0x100                   | FE0100
loop:   moveq   #1,%d0
        bsr.w   sub                     | FE0102, 4 bytes
        addq.l  #1,RESULT               | FE0106
        trap    #0                      | FE010A
        moveq   #0x21,%d0               | FE010C
        trap    #15                     | FE010E
        .short  0xFF09                  | FE0110: DOS _PRINT
        move.w  RESULT+0x10,%d2         | FE0112: a read of 0x3010
        addq.w  #1,%d2                  | FE0116
        move.w  %d2,RESULT+0x10         | FE0118: a write of 0x3010
        move.b  GPIP,RESULT+0x1F        | FE011C: an I/O register read
        bra.w   loop                    | FE0124

        .org    0x200                   | FE0200
sub:    bsr.w   leaf
        move.l  %d0,RESULT+4            | FE0204
        rts                             | FE0208

        .org    0x240                   | FE0240
leaf:   addq.l  #1,%d1
        addq.l  #1,%d0                  | FE0242
        rts                             | FE0244

        .org    0x300                   | FE0300
trap0:  addq.l  #1,RESULT+8
        rte
iocs:   addq.l  #1,RESULT+0x14          | FE0306
        rte
| Human68k's way: the handler returns past the line-F word.
line_f: addq.l  #1,RESULT+0x18          | FE030C
        addq.l  #2,2(%sp)
        rte

        .org    0x380                   | FE0380
timer_c:
        addq.l  #1,RESULT+0x0C
        rte
unexpected:
        addq.l  #1,RESULT+0x20
        rte

        .org    0x10000                 | FF0000: reset vectors
        .long   0x00002000
        .long   start
