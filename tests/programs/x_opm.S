| A Human68k program that plays a note on the OPM through IOCS _OPMSET: channel 0,
| connection 7, only C2 keyed on (a plain sine at KC 0x4A, full level), held for
| two seconds by the IOCS clock, then keyed off. Prints a line when it is done.
        .include "xexec.inc"

        .set    _ONTIME, 0x7F           | d0 = 1/100 s since midnight

start:
        lea     voice(%pc), %a2
1:      moveq   #0, %d1
        move.b  (%a2)+, %d1             | register
        beq.s   2f                      | register 0 ends the list
        moveq   #0, %d2
        move.b  (%a2)+, %d2             | data
        moveq   #_OPMSET, %d0
        trap    #15
        bra.s   1b

2:      moveq   #_ONTIME, %d0
        trap    #15
        move.l  %d0, %d7
        add.l   #200, %d7               | two seconds on
3:      moveq   #_ONTIME, %d0
        trap    #15
        cmp.l   %d7, %d0
        blt.s   3b

        moveq   #0x08, %d1              | key off channel 0
        moveq   #0x00, %d2
        moveq   #_OPMSET, %d0
        trap    #15

        pea     done(%pc)
        .dc.w   _PRINT
        addq.l  #4, %sp
        .dc.w   _EXIT

| Register, data pairs.
voice:
        .byte   0x20, 0xC7              | RL both, FB 0, connection 7
        .byte   0x28, 0x4A              | KC: A, octave 4
        .byte   0x30, 0x00              | KF 0
        .byte   0x38, 0x00              | no LFO sensitivity
        .byte   0x60, 0x7F              | M1, M2, C1 silent
        .byte   0x68, 0x7F
        .byte   0x70, 0x7F
        .byte   0x58, 0x01              | C2: DT1 0, MUL 1
        .byte   0x78, 0x00              | C2: TL 0
        .byte   0x98, 0x1F              | C2: KS 0, AR 31
        .byte   0xB8, 0x00              | C2: D1R 0
        .byte   0xD8, 0x00              | C2: DT2 0, D2R 0
        .byte   0xF8, 0x0F              | C2: D1L 0, RR 15
        .byte   0x08, 0x40              | key on C2 of channel 0
        .byte   0x00
done:   .asciz  "x_opm done\r\n"
        .even
x_text_end:
