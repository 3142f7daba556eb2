| Notes on the OPM's timer B: at every timer B interrupt the handler keys channel 0
| (one sine carrier, instant attack and release) on and off in turn, so a note
| starts at every second interrupt. The CPU spins meanwhile. Results at 0x1000:
|   0x1000 'NOTE'   0x1004 timer B interrupts   0x1008 unexpected exceptions
| Timer B runs at CLKB 0xC5: 2560 x (256 - 197) x 100 ns = 15.104 ms, so the notes
| start 30.208 ms apart.
        .text
        .equ    MFP, 0xE88000
        .equ    IERB, MFP+0x09
        .equ    IMRB, MFP+0x15
        .equ    VR, MFP+0x17
        .equ    OPM_ADDRESS, 0xE90001
        .equ    OPM_DATA, 0xE90003
        .equ    KON, 0x08
        .equ    CSM_IRQ, 0x14
        .equ    TIMER_B_RUN, 0x2A       | reset B's flag, B's IRQ on, load B
        .equ    KEY_ON, 0x40            | channel 0, slot C2
        .equ    RESULT, 0x1000

start:
        move.w  #0x2700,%sr
        lea     RESULT,%a0
        move.l  #0x4E4F5445,(%a0)+      | 'NOTE'
        clr.l   (%a0)+
        clr.l   (%a0)+
        lea     8,%a0                   | every vector 2-255 to the catch-all
        move.w  #253,%d0
1:      move.l  #unexpected,(%a0)+
        dbra    %d0,1b
        move.l  #timer_b,0x10C          | vector 0x43: channel 3 (GPIP3, the OPM)

        lea     opm_setup,%a0           | register, value pairs up to a register 0
2:      move.b  (%a0)+,%d0
        beq.s   3f
        move.b  %d0,OPM_ADDRESS
        move.b  (%a0)+,OPM_DATA
        bra.s   2b
3:
        move.b  #0x40,VR                | vectors 0x40-0x4F, automatic end of interrupt
        move.b  #0x08,IERB              | channel 3
        move.b  #0x08,IMRB
        move.w  #0x2500,%sr             | let level 6 in
loop:   bra.s   loop

timer_b:
        move.l  %d0,-(%sp)
        addq.l  #1,RESULT+0x04
        moveq   #0,%d0                  | odd interrupts key on, even ones key off
        btst    #0,RESULT+0x07
        beq.s   1f
        moveq   #KEY_ON,%d0
1:      move.b  #KON,OPM_ADDRESS
        move.b  %d0,OPM_DATA
        move.b  #CSM_IRQ,OPM_ADDRESS    | clear B's flag, keep it loaded with its IRQ
        move.b  #TIMER_B_RUN,OPM_DATA
        move.l  (%sp)+,%d0
        rte

unexpected:
        addq.l  #1,RESULT+0x08
        rte

| Channel 0: algorithm 7 with only C2 at full level, MUL 1, A4; attack at once,
| no decay, release at the fastest rate. Timer B loaded with its IRQ on.
opm_setup:
        .byte   0x20,0xC7               | both sides, feedback 0, algorithm 7
        .byte   0x28,0x4A               | KC: A4
        .byte   0x30,0x00
        .byte   0x40,0x01,0x48,0x01,0x50,0x01,0x58,0x01  | MUL 1
        .byte   0x60,0x7F,0x68,0x7F,0x70,0x7F,0x78,0x00  | TL: C2 alone
        .byte   0x80,0x1F,0x88,0x1F,0x90,0x1F,0x98,0x1F  | AR 31
        .byte   0xA0,0x00,0xA8,0x00,0xB0,0x00,0xB8,0x00  | D1R 0
        .byte   0xE0,0x0F,0xE8,0x0F,0xF0,0x0F,0xF8,0x0F  | D1L 0, RR 15
        .byte   0x12,0xC5               | CLKB
        .byte   0x14,0x2A               | reset B's flag, B's IRQ on, load B
        .byte   0
        .even

        .org    0x10000                 | FF0000: reset vectors
        .long   0x00002000
        .long   start
