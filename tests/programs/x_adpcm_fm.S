| A Human68k program that keeps the sound chips busy: a chord held on all eight
| OPM channels (set up through the IOCS) under an ADPCM square wave played again
| and again through _ADPCMOUT at 15.6 kHz on both sides. It never ends: the
| headless runner's frame count ends the run.
        .set    LENGTH, 8000
        .set    HALF, 10
        .set    X_BSS, LENGTH
        .include "xexec.inc"
        .set    _ADPCMSNS, 0x66

start:
        moveq   #0, %d3                 | channel
channel:
        lea     voice(%pc), %a0         | channel 0's register, value pairs, ending with 0
1:      moveq   #0, %d1
        move.b  (%a0)+, %d1
        beq.s   2f
        add.b   %d3, %d1                | the same register of channel d3
        moveq   #0, %d2
        move.b  (%a0)+, %d2
        moveq   #_OPMSET, %d0
        trap    #15
        bra.s   1b
2:      moveq   #0x28, %d1              | key code
        add.b   %d3, %d1
        moveq   #0, %d2
        move.b  notes(%pc, %d3.w), %d2
        moveq   #_OPMSET, %d0
        trap    #15
        moveq   #0x08, %d1              | key on: all four slots
        moveq   #0x78, %d2
        add.b   %d3, %d2
        moveq   #_OPMSET, %d0
        trap    #15
        addq.w  #1, %d3
        cmp.w   #8, %d3
        bne.s   channel

        lea     x_text_end(%pc), %a0    | the ADPCM sample in the BSS
        move.w  #LENGTH / (2 * HALF) - 1, %d2
period:
        moveq   #HALF - 1, %d1
up:     move.b  #0x77, (%a0)+
        dbra    %d1, up
        moveq   #HALF - 1, %d1
down:   move.b  #0xFF, (%a0)+
        dbra    %d1, down
        dbra    %d2, period

again:  move.w  #0x0403, %d1            | 15.6 kHz, both sides
        move.l  #LENGTH, %d2
        lea     x_text_end(%pc), %a1
        moveq   #_ADPCMOUT, %d0
        trap    #15
wait:   moveq   #_ADPCMSNS, %d0
        trap    #15
        tst.l   %d0
        bne.s   wait
        bra.s   again

| Key codes of the chord, one a channel.
notes:  .byte   0x2A, 0x34, 0x3A, 0x40, 0x44, 0x4A, 0x50, 0x54
| Channel 0: all four operators as carriers, fast attack, full sustain.
voice:  .byte   0x20, 0xC7              | both sides, no feedback, connection 7
        .byte   0x30, 0x00
        .byte   0x40, 0x01, 0x48, 0x01, 0x50, 0x01, 0x58, 0x01  | multiply 1
        .byte   0x60, 0x20, 0x68, 0x20, 0x70, 0x20, 0x78, 0x20  | total level
        .byte   0x80, 0x1F, 0x88, 0x1F, 0x90, 0x1F, 0x98, 0x1F  | attack rate 31
        .byte   0xA0, 0x00, 0xA8, 0x00, 0xB0, 0x00, 0xB8, 0x00
        .byte   0xC0, 0x00, 0xC8, 0x00, 0xD0, 0x00, 0xD8, 0x00
        .byte   0xE0, 0x0F, 0xE8, 0x0F, 0xF0, 0x0F, 0xF8, 0x0F  | release rate 15
        .byte   0
        .even
x_text_end:
