| A Human68k program that plays three long notes on the OPM through IOCS _OPMSET,
| one after another, each for three seconds by the IOCS clock and followed by half
| a second of silence: C2 of channel 0 alone (connection 7), a plain sine at
| KC 0x3A, full level at once (AR 31, KS 0), then fading at a low rate: D2R 1 and
| D2R 2 from the start (D1L 0), then D1R 3 towards D1L 15. Each ends with a key-off
| at RR 15. Prints a line when it is done.
        .include "xexec.inc"

        .set    _ONTIME, 0x7F           | d0 = 1/100 s since midnight

start:
        lea     notes(%pc), %a2
next:   tst.b   (%a2)                   | a register 0 where a note would start ends them
        beq.s   finish
        bsr.s   program
        move.l  #300, %d6               | three seconds on
        bsr.s   wait
        moveq   #0x08, %d1              | key off channel 0
        moveq   #0x00, %d2
        moveq   #_OPMSET, %d0
        trap    #15
        moveq   #50, %d6                | half a second off
        bsr.s   wait
        bra.s   next

finish: pea     done(%pc)
        .dc.w   _PRINT
        addq.l  #4, %sp
        .dc.w   _EXIT

| Writes the register, data pairs at a2 up to a register 0, past which a2 is left.
program:
        moveq   #0, %d1
        move.b  (%a2)+, %d1
        beq.s   1f
        moveq   #0, %d2
        move.b  (%a2)+, %d2
        moveq   #_OPMSET, %d0
        trap    #15
        bra.s   program
1:      rts

| Waits d6 hundredths of a second.
wait:   moveq   #_ONTIME, %d0
        trap    #15
        move.l  %d0, %d7
        add.l   %d6, %d7
1:      moveq   #_ONTIME, %d0
        trap    #15
        cmp.l   %d7, %d0
        blt.s   1b
        rts

notes:
        .byte   0x20, 0xC7              | RL both, FB 0, connection 7
        .byte   0x28, 0x3A              | KC: A, octave 3
        .byte   0x30, 0x00              | KF 0
        .byte   0x38, 0x00              | no LFO sensitivity
        .byte   0x60, 0x7F              | M1, M2, C1 silent
        .byte   0x68, 0x7F
        .byte   0x70, 0x7F
        .byte   0x58, 0x01              | C2: DT1 0, MUL 1
        .byte   0x78, 0x00              | C2: TL 0
        .byte   0x98, 0x1F              | C2: KS 0, AR 31
        .byte   0xB8, 0x00              | C2: D1R 0
        .byte   0xD8, 0x01              | C2: DT2 0, D2R 1
        .byte   0xF8, 0x0F              | C2: D1L 0, RR 15
        .byte   0x08, 0x40              | key on C2 of channel 0
        .byte   0x00

        .byte   0xD8, 0x02              | C2: D2R 2
        .byte   0x08, 0x40
        .byte   0x00

        .byte   0xB8, 0x03              | C2: D1R 3
        .byte   0xD8, 0x00              | C2: D2R 0
        .byte   0xF8, 0xFF              | C2: D1L 15, RR 15
        .byte   0x08, 0x40
        .byte   0x00

        .byte   0x00
done:   .asciz  "x_opm_decay done\r\n"
        .even
x_text_end:
