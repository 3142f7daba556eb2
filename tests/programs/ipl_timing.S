| Frame timing on the whole machine: counts the MFP's V-DISP and Timer C
| interrupts while the CPU spins, and leaves the counts at 0x1000:
|   0x1000 'TIME'   0x1004 V-DISP count   0x1008 Timer C count
|   0x100C loop count   0x1010 unexpected exceptions
        .text
        .include "io_registers.inc"
        .equ    RESULT, 0x1000

start:
        move.w  #0x2700,%sr
        lea     RESULT,%a0
        move.l  #0x54494D45,(%a0)+      | 'TIME'
        clr.l   (%a0)+
        clr.l   (%a0)+
        clr.l   (%a0)+
        clr.l   (%a0)+
        | every vector 2-255 to the catch-all, then the two we expect
        lea     8,%a0
        move.w  #253,%d0
1:      move.l  #unexpected,(%a0)+
        dbra    %d0,1b
        move.l  #timer_c,0x114          | vector 0x45: channel 5
        move.l  #vdisp,0x118            | vector 0x46: channel 6
        move.b  #0x40,VR                | vectors 0x40-0x4F, automatic end of interrupt
        move.b  #0x00,IERA
        move.b  #0x00,IMRA
        move.b  #0xC8,TCDR              | 200 counts
        move.b  #0x70,TCDCR             | Timer C prescale 200: 200 x 200 x 0.25 us = 10 ms
        move.b  #0x60,IERB              | channels 6 (V-DISP) and 5 (Timer C)
        move.b  #0x60,IMRB
        move.w  #0x2500,%sr             | let level 6 in
loop:   addq.l  #1,RESULT+0x0C
        bra.s   loop

vdisp:  addq.l  #1,RESULT+0x04
        rte
timer_c:
        addq.l  #1,RESULT+0x08
        rte
unexpected:
        addq.l  #1,RESULT+0x10
        rte

        .org    0x10000                 | FF0000: reset vectors
        .long   0x00002000
        .long   start
