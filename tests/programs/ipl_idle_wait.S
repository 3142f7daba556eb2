| A machine that waits, as a system waits for a key: the main loop polls the frame
| count the V-DISP interrupt advances, through a subroutine that also divides, traps
| and restores registers with MOVEM, and at each new frame does a little work before
| it waits again. Timer C interrupts come in between, counted where the loop does not
| look. Results at 0x1000:
|   0x1000 'IDLE'   0x1004 V-DISP count   0x1008 Timer C count
|   0x100C the frame the loop saw last     0x1010 the work's sum
|   0x1014 unexpected exceptions
        .text
        .include "io_registers.inc"
        .equ    RESULT, 0x1000

start:
        move.w  #0x2700,%sr
        lea     RESULT,%a0
        move.l  #0x49444C45,(%a0)+      | 'IDLE'
        moveq   #4,%d0
1:      clr.l   (%a0)+
        dbra    %d0,1b
        | every vector 2-255 to the catch-all, then the ones we expect
        lea     8,%a0
        move.w  #253,%d0
2:      move.l  #unexpected,(%a0)+
        dbra    %d0,2b
        move.l  #trap0,0x80             | TRAP #0
        move.l  #timer_c,0x114          | vector 0x45: channel 5
        move.l  #vdisp,0x118            | vector 0x46: channel 6
        move.b  #0x40,VR                | vectors 0x40-0x4F, automatic end of interrupt
        move.b  #0x00,IERA
        move.b  #0x00,IMRA
        move.b  #0x64,TCDR              | 100 counts
        move.b  #0x70,TCDCR             | Timer C prescale 200: 5 ms
        move.b  #0x60,IERB              | channels 6 (V-DISP) and 5 (Timer C)
        move.b  #0x60,IMRB
        moveq   #0,%d1
        moveq   #0,%d2
        move.w  #0x2500,%sr             | let level 6 in
wait:   bsr.s   poll
        beq.s   wait
        move.l  RESULT+0x04,RESULT+0x0C | a new frame: seen, and worked for
        bsr.s   work
        bra.s   wait

| Z when no frame came since the last one seen; d0 is 0 then.
poll:   movem.l %d1-%d2,-(%sp)
        move.w  #1000,%d1
        divu    #7,%d1
        trap    #0
        movem.l (%sp)+,%d1-%d2
        move.l  RESULT+0x04,%d0
        sub.l   RESULT+0x0C,%d0
        rts

work:   move.l  RESULT+0x04,%d0
        mulu    #3,%d0
        add.l   %d0,RESULT+0x10
        moveq   #0,%d0
        rts

trap0:  tst.l   RESULT+0x04             | looks, changes nothing
        rte
vdisp:  addq.l  #1,RESULT+0x04
        rte
timer_c:
        addq.l  #1,RESULT+0x08
        rte
unexpected:
        addq.l  #1,RESULT+0x14
        rte

        .org    0x10000                 | FF0000: reset vectors
        .long   0x00002000
        .long   start
