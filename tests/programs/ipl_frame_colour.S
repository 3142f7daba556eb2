| A picture that changes every frame: a blank text screen at 768 x 512 whose
| colour (text palette entry 0) is set anew at each frame's V-DISP rising edge,
| before the frame's first displayed line, to grey level (frame count & 31).
|   0x1000 'DONE' once the screen is set up   0x1004 frames counted
|   0x1008 unexpected exceptions
        .text
        .equ    CRTC, 0xE80000
        .equ    VC, 0xE82000
        .equ    TEXT_PALETTE, VC+0x200
        .equ    TVRAM, 0xE00000
        .equ    TVRAM_LONGS, 0x80000 / 4
        .equ    MFP, 0xE88000
        .equ    AER, MFP+0x03
        .equ    IERA, MFP+0x07
        .equ    IERB, MFP+0x09
        .equ    IMRA, MFP+0x13
        .equ    IMRB, MFP+0x15
        .equ    VR, MFP+0x17
        .equ    AER_VDISP_RISING, 0x10
        .equ    GREY_STEP, 0x0842       | one step of G, R and B
        .equ    DONE, 0x1000
        .equ    COUNT, 0x1004
        .equ    UNEXPECTED, 0x1008

start:
        move.w  #0x2700, %sr
        clr.l   DONE
        clr.l   COUNT
        clr.l   UNEXPECTED
        lea     8, %a0                  | vectors 2-255 to the catch-all
        move.w  #253, %d0
1:      move.l  #unexpected, (%a0)+
        dbra    %d0, 1b
        move.l  #vdisp, 0x118           | MFP channel 6 at vector 0x46

        lea     crtc_768x512(%pc), %a0
        lea     CRTC, %a1
        moveq   #8, %d0
2:      move.w  (%a0)+, (%a1)+          | R00-R08
        dbra    %d0, 2b
        move.w  (%a0)+, CRTC+0x28       | R20
        lea     TVRAM, %a0              | every text pixel clear: colour 0
        move.l  #TVRAM_LONGS - 1, %d0
        moveq   #0, %d1
3:      move.l  %d1, (%a0)+
        subq.l  #1, %d0
        bcc.s   3b
        move.w  #0x0000, TEXT_PALETTE
        move.w  #0x0000, VC+0x400       | VcR0
        move.w  #0x0000, VC+0x500       | VcR1
        move.w  #0x0020, VC+0x600       | VcR2: the text layer only

        move.b  #0x40, VR               | vectors 0x40-0x4F, automatic end of interrupt
        or.b    #AER_VDISP_RISING, AER  | V-DISP at the first displayed line
        move.b  #0x00, IERA
        move.b  #0x00, IMRA
        move.b  #0x40, IERB             | V-DISP only
        move.b  #0x40, IMRB
        move.l  #0x444F4E45, DONE       | 'DONE'
        move.w  #0x2500, %sr
idle:   bra.s   idle

vdisp:  move.l  %d0, -(%sp)
        addq.l  #1, COUNT
        move.l  COUNT, %d0
        and.w   #31, %d0
        mulu    #GREY_STEP, %d0
        move.w  %d0, TEXT_PALETTE
        move.l  (%sp)+, %d0
        rte

unexpected:
        addq.l  #1, UNEXPECTED
        rte

crtc_768x512:
        .word   0x0089,0x000E,0x001C,0x007C,0x0237,0x0005,0x0028,0x0228,0x001B
        .word   0x0016

        .org    0x10000                 | FF0000: reset vectors
        .long   0x00002000
        .long   start
