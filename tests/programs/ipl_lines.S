| Which scanline the video timing interrupts arrive on. Every H-SYNC interrupt is
| counted; the V-DISP and raster handlers note the count at their arrival, so their
| difference is the distance between the two lines. The test patches the scenario
| into the parameter block at FE0100 before the run.
|   params: FE0100 AER (byte), FE0102 R06, FE0104 R07, FE0106 R09 (words)
|   results at 0x1000: 'LINE', H-SYNC count at the last V-DISP, at the last raster
|   interrupt, number of V-DISP and raster interrupts, unexpected exceptions
        .text
        .equ    MFP, 0xE88000
        .equ    AER, MFP+0x03
        .equ    IERA, MFP+0x07
        .equ    IERB, MFP+0x09
        .equ    IMRA, MFP+0x13
        .equ    IMRB, MFP+0x15
        .equ    VR, MFP+0x17
        .equ    TACR, MFP+0x19
        .equ    CRTC, 0xE80000
        .equ    RESULT, 0x1000
        .equ    HSYNC, 0x1100

start:
        move.w  #0x2700,%sr
        lea     RESULT,%a0
        move.l  #0x4C494E45,(%a0)+      | 'LINE'
        clr.l   (%a0)+
        clr.l   (%a0)+
        clr.l   (%a0)+
        clr.l   (%a0)+
        clr.l   (%a0)+
        clr.l   HSYNC
        lea     8,%a0
        move.w  #253,%d0
1:      move.l  #unexpected,(%a0)+
        dbra    %d0,1b
        move.l  #vdisp,0x118            | vector 0x46: channel 6
        move.l  #raster,0x138           | vector 0x4E: channel 14
        move.l  #hsync,0x13C            | vector 0x4F: channel 15
        move.w  params+2,CRTC+0x0C      | R06
        move.w  params+4,CRTC+0x0E      | R07
        move.w  params+6,CRTC+0x12      | R09
        move.b  #0x00,TACR              | Timer A stopped (its reset mode counts events)
        move.b  params,AER
        move.b  #0x40,VR
        move.b  #0xC0,IERA              | channels 15 and 14
        move.b  #0xC0,IMRA
        move.b  #0x40,IERB              | channel 6
        move.b  #0x40,IMRB
        move.w  #0x2500,%sr
loop:   bra.s   loop

hsync:  addq.l  #1,HSYNC
        rte
vdisp:  move.l  HSYNC,RESULT+0x04
        addq.l  #1,RESULT+0x0C
        rte
raster: move.l  HSYNC,RESULT+0x08
        addq.l  #1,RESULT+0x10
        rte
unexpected:
        addq.l  #1,RESULT+0x14
        rte

        .org    0x100                   | FE0100
params: .byte   0x06, 0
        .word   0, 552, 10

        .org    0x10000                 | FF0000: reset vectors
        .long   0x00002000
        .long   start
