| A Human68k program that plays a square wave through the IOCS: X_ADPCM R P
| plays LENGTH bytes at rate code R (0-4) with pan P (0 off, 1 left, 2 right,
| 3 both), waits until the ADPCM is idle again and prints how long that took,
| in hundredths of a second of the machine's own clock, and how many times it
| asked: "x_adpcm done TIME POLLS".
| The wave: HALF bytes of nibble 7 (up) then HALF bytes of nibble F (down), so
| the predictor swings between its limits once every 4 x HALF samples.
        .set    LENGTH, 8000
        .set    HALF, 10
        .set    X_BSS, LENGTH
        .include "xexec.inc"
        .set    _ADPCMSNS, 0x66         | d0 = 0 once the ADPCM is idle
        .set    _ONTIME, 0x7F           | d0 = time since start-up, 1/100 s

start:
        | a2: the command line, a length byte and the text.
        addq.l  #1, %a2
        bsr     digit
        move.w  %d0, %d6                | rate code
        bsr     digit
        move.w  %d0, %d7                | pan
        lea     x_text_end(%pc), %a1    | the BSS: the sample
        move.l  %a1, %a0
        move.w  #LENGTH / (2 * HALF) - 1, %d2
period:
        moveq   #HALF - 1, %d1
up:     move.b  #0x77, (%a0)+
        dbra    %d1, up
        moveq   #HALF - 1, %d1
down:   move.b  #0xFF, (%a0)+
        dbra    %d1, down
        dbra    %d2, period

        moveq   #_ONTIME, %d0
        trap    #15
        move.l  %d0, %d5                | when the playing starts
        move.w  %d6, %d1
        lsl.w   #8, %d1
        or.w    %d7, %d1                | d1 = rate << 8 | pan
        move.l  #LENGTH, %d2
        moveq   #_ADPCMOUT, %d0
        trap    #15
        moveq   #0, %d4                 | polls
wait:   addq.l  #1, %d4
        moveq   #_ADPCMSNS, %d0
        trap    #15
        tst.l   %d0
        bne.s   wait
        moveq   #_ONTIME, %d0
        trap    #15
        sub.l   %d5, %d0                | hundredths of a second it took
        lea     figure_end(%pc), %a0    | the line, built backwards
        clr.b   -(%a0)
        move.b  #10, -(%a0)
        move.b  #13, -(%a0)
        move.l  %d0, %d3
        move.l  %d4, %d0
        bsr.s   decimal
        move.b  #0x20, -(%a0)           | ' '
        move.l  %d3, %d0
        bsr.s   decimal
        lea     done(%pc), %a1
        bra.s   print_and_exit

        .include "x_figures.inc"

| The next decimal digit of the command line at a2, as a number in d0 (0 when
| the line ends first).
digit:  moveq   #0, %d0
1:      move.b  (%a2)+, %d0
        beq.s   2f
        cmp.b   #0x30, %d0          | '0'
        bcs.s   1b
        cmp.b   #0x39, %d0          | '9'
        bhi.s   1b
        sub.b   #0x30, %d0
        rts
2:      subq.l  #1, %a2
        rts

done:   .asciz  "x_adpcm done "
figure: .fill   24, 1, 0                | the figures, built backwards from the end
figure_end:
        .even
x_text_end:
