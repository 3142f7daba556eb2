| A Human68k program that plays a sample through the IOCS (_ADPCMOUT: the driver
| programs DMAC channel 3, starts the MSM6258 and stops it from the channel's
| interrupt at the end) and then, in supervisor mode, polls the chip's status at
| E92001 until bit 7 says it stopped, counting frames by the V-DISP bit of the
| MFP's GPIP meanwhile. Prints "x_adpcm_status FRAMES TIME FIRST AFTER": the
| frames, the time it took in hundredths of a second of the machine's own clock,
| and the status read first after the start and the one read once stopped.
        .set    LENGTH, 39000           | 4.992 s at 15,625 Hz
        .set    HALF, 10
        .set    X_BSS, LENGTH
        .include "xexec.inc"
        .set    _SUPER, 0xFF20          | stack.l (0: enter supervisor mode); d0 = old stack
        .set    _ONTIME, 0x7F           | d0 = time since start-up, 1/100 s
        .equ    GPIP, 0xE88001
        .equ    GPIP_VDISP, 4
        .equ    ADPCM_STATUS, 0xE92001
        .equ    STATUS_STOPPED, 7

start:
        lea     x_text_end(%pc), %a0    | the sample: a square wave
        move.w  #LENGTH / (2 * HALF) - 1, %d2
period: moveq   #HALF - 1, %d1
up:     move.b  #0x77, (%a0)+
        dbra    %d1, up
        moveq   #HALF - 1, %d1
down:   move.b  #0xFF, (%a0)+
        dbra    %d1, down
        dbra    %d2, period

        clr.l   -(%sp)
        .dc.w   _SUPER
        addq.l  #4, %sp
        move.l  %d0, %a6                | the stack to return to user mode with
        moveq   #_ONTIME, %d0
        trap    #15
        move.l  %d0, %a5                | when the playing starts
        move.w  #0x0403, %d1            | 15,625 Hz, both sides
        move.l  #LENGTH, %d2
        lea     x_text_end(%pc), %a1
        moveq   #_ADPCMOUT, %d0
        trap    #15
        move.b  ADPCM_STATUS, %d6       | the first status
        moveq   #0, %d4                 | frames
        move.b  GPIP, %d3               | the V-DISP bit as last seen
poll:   move.b  GPIP, %d0
        eor.b   %d0, %d3
        btst    #GPIP_VDISP, %d3        | changed?
        beq.s   1f
        btst    #GPIP_VDISP, %d0        | ... and now clear: one frame's display over
        bne.s   1f
        addq.l  #1, %d4
1:      move.b  %d0, %d3
        btst    #STATUS_STOPPED, ADPCM_STATUS
        beq.s   poll
        move.b  ADPCM_STATUS, %d7       | the status once stopped
        moveq   #_ONTIME, %d0
        trap    #15
        sub.l   %a5, %d0
        move.l  %d0, %d5                | hundredths of a second it took
        move.l  %a6, -(%sp)
        .dc.w   _SUPER
        addq.l  #4, %sp

        lea     figure_end(%pc), %a0    | the line, built backwards
        clr.b   -(%a0)
        move.b  #10, -(%a0)
        move.b  #13, -(%a0)
        moveq   #0, %d0
        move.b  %d7, %d0
        bsr.s   decimal
        move.b  #0x20, -(%a0)
        moveq   #0, %d0
        move.b  %d6, %d0
        bsr.s   decimal
        move.b  #0x20, -(%a0)
        move.l  %d5, %d0
        bsr.s   decimal
        move.b  #0x20, -(%a0)
        move.l  %d4, %d0
        bsr.s   decimal
        lea     done(%pc), %a1
        bra.s   print_and_exit

        .include "x_figures.inc"

done:   .asciz  "x_adpcm_status "
figure: .fill   40, 1, 0                | the figures, built backwards from the end
figure_end:
        .even
x_text_end:
