| The keyboard as a guest sees it: every byte the MFP's receiver gets is taken
| under the receive-buffer-full interrupt and appended to a log at 0x1000:
|   0x1000 'KEYS'   0x1004 byte count (long)   0x1008 the bytes, in order
|   0x0FFC unexpected exceptions
        .text
        .include "io_registers.inc"
        .equ    RESULT, 0x1000
        .equ    LOG_MAX, 0x1000
        .equ    UNEXPECTED, 0x0FFC

start:
        move.w  #0x2700,%sr
        lea     RESULT,%a0
        move.l  #0x4B455953,(%a0)+      | 'KEYS'
        clr.l   (%a0)+
        clr.l   UNEXPECTED
        | every vector 2-255 to the catch-all, then the receiver's
        lea     8,%a0
        move.w  #253,%d0
1:      move.l  #unexpected,(%a0)+
        dbra    %d0,1b
        move.l  #received,0x130         | vector 0x4C: channel 12, receive buffer full
        move.b  #0x40,VR                | vectors 0x40-0x4F, automatic end of interrupt
        move.b  #0x00,IERB
        move.b  #0x00,IMRB
        move.b  #0x10,IERA              | channel 12 only
        move.b  #0x10,IMRA
        move.w  #0x2500,%sr             | let level 6 in
loop:   bra.s   loop

received:
        movem.l %d0/%a0,-(%sp)
        move.l  RESULT+4,%d0
        cmp.l   #LOG_MAX,%d0
        bhs.s   2f
        lea     RESULT+8,%a0
        move.b  UDR,(%a0,%d0.l)         | reading UDR tells the keyboard the byte was taken
        addq.l  #1,RESULT+4
        bra.s   3f
2:      tst.b   UDR
3:      movem.l (%sp)+,%d0/%a0
        rte

unexpected:
        addq.l  #1,UNEXPECTED
        rte

        .org    0x10000                 | FF0000: reset vectors
        .long   0x00002000
        .long   start
