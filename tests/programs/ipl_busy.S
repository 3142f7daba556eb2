| A machine kept busy everywhere, for runs that must repeat exactly: at every
| V-DISP interrupt a pseudo-random walk paints text and graphic VRAM, cycles a text
| palette entry, moves a sprite, scrolls the text and graphic screens every eighth
| frame and records the clock's seconds; Timer C and the OPM's timer A count their
| interrupts, the keyboard's bytes are read as they come; an FM note with vibrato sounds
| throughout, and the Mercury unit plays a square wave through DMAC channel 2,
| restarted whenever its block ends. The CPU counts its idle loops. Results at
| 0x1000:
|   0x1000 'BUSY'      0x1004 frames      0x1008 Timer C count
|   0x100C OPM count   0x1010 loops       0x1014 random state
|   0x1018 the clock's seconds (tens, units) as last read
|   0x101C Mercury restarts               0x1020 unexpected exceptions
|   0x1024 keyboard bytes received, each shifted in at 0x1028
        .text
        .include "io_registers.inc"
        .equ    SAMPLES, 0x10000
        .equ    PAIRS, 2200             | 0.1375 s at 16,000 Hz
        .equ    HALF, 25
        .equ    LEVEL, 6000
        .equ    RESULT, 0x1000
        .equ    DONE, 0x1000            | for the shared routines; never 'DONE' here

start:
        move.w  #0x2700,%sr
        lea     RESULT,%a0
        move.l  #0x42555359,(%a0)+      | 'BUSY'
        moveq   #9,%d0
1:      clr.l   (%a0)+
        dbra    %d0,1b
        move.l  #0x12345678,RESULT+0x14

        lea     8,%a0                   | every vector 2-255 to the catch-all
        move.w  #253,%d0
2:      move.l  #unexpected,(%a0)+
        dbra    %d0,2b
        move.l  #opm_timer,0x10C        | vector 0x43: channel 3 (GPIP3)
        move.l  #timer_c,0x114          | vector 0x45: channel 5
        move.l  #vdisp,0x118            | vector 0x46: channel 6
        move.l  #key_byte,0x130         | vector 0x4C: channel 12, a keyboard byte

        lea     crtc_512x512,%a0
        bsr     crtc_setup
        lea     VC+0x200,%a0            | text and sprite palette: bright colours
        move.w  #0xFFFF,%d0
        move.w  #-0x0843,%d2
        moveq   #31,%d1
        bsr     fill_words
        lea     VC,%a0                  | graphic palette
        move.w  #0x7BDF,%d0
        move.w  #0x1357,%d2
        moveq   #15,%d1
        bsr     fill_words
        clr.w   VC                      | colour 0 of both palettes black
        clr.w   VC+0x200
        lea     PATTERN,%a0             | sprite pattern 0: a solid block of colour 1
        move.w  #127,%d1
3:      move.b  #0x11,(%a0)+
        dbra    %d1,3b
        move.w  #100,SPRITES+0          | sprite 0: X, Y, pattern 0 in block 1, in front
        move.w  #100,SPRITES+2
        move.w  #0x0100,SPRITES+4
        move.w  #3,SPRITES+6
        move.w  #0x0015,SPCTRL+0x0C     | display positions as the picture programs have them
        move.w  #0x0028,SPCTRL+0x0E
        move.w  #0x0000,SPCTRL+0x10
        move.w  #0x0200,SPCTRL+0x08     | sprites on
        move.w  #0x0000,VC+0x400        | VcR0: 16-colour graphic pages
        move.w  #0x12E4,VC+0x500        | VcR1: sprites in front, then text, then graphic
        move.w  #0x007F,VC+0x600        | every layer shown

        lea     opm_setup,%a0           | register, value pairs up to a register 0
4:      move.b  (%a0)+,%d0
        beq.s   5f
        move.b  %d0,OPM_ADDRESS
        move.b  (%a0)+,OPM_DATA
        bra.s   4b
5:
        lea     SAMPLES,%a0             | the Mercury unit's square wave
        move.w  #PAIRS / (2 * HALF) - 1,%d2
6:      move.w  #HALF - 1,%d1
7:      move.w  #LEVEL,(%a0)+
        move.w  #-LEVEL,(%a0)+
        dbra    %d1,7b
        move.w  #HALF - 1,%d1
8:      move.w  #-LEVEL,(%a0)+
        move.w  #LEVEL,(%a0)+
        dbra    %d1,8b
        dbra    %d2,6b
        move.b  #0x1C,MERCURY_MODE      | 16,000 Hz, both channels
        lea     CH2,%a0
        move.b  #0x08,DCR(%a0)          | 16-bit device port
        move.b  #0x10,OCR(%a0)          | memory to device, words, requests from the board
        move.b  #0x04,SCR(%a0)          | memory address counts up, the port stays
        move.l  #MERCURY_DATA,DAR(%a0)
        bsr     mercury_start

        move.b  #0x40,VR                | vectors 0x40-0x4F, automatic end of interrupt
        move.b  #0x10,IERA              | channel 12 (receive buffer full)
        move.b  #0x10,IMRA
        move.b  #0xC8,TCDR              | Timer C: 200 counts at prescale 200 (10 ms)
        move.b  #0x70,TCDCR
        move.b  #0x68,IERB              | channels 6 (V-DISP), 5 (Timer C), 3 (OPM)
        move.b  #0x68,IMRB
        move.w  #0x2500,%sr             | let level 6 in
loop:   addq.l  #1,RESULT+0x10
        bra.s   loop

mercury_start:
        lea     CH2,%a0
        move.b  #0xFF,CSR(%a0)          | clear the last run's status
        move.w  #PAIRS * 2,MTC(%a0)
        move.l  #SAMPLES,MAR(%a0)
        move.b  #0x80,CCR(%a0)          | start
        rts

vdisp:  movem.l %d0-%d2/%a0,-(%sp)
        addq.l  #1,RESULT+0x04
        move.l  RESULT+0x14,%d0         | x = x * 69069 + 1: (x << 16) + x * 0x0DCD + 1
        move.w  %d0,%d1
        mulu.w  #0x0DCD,%d1             | low half x 0x0DCD
        move.l  %d0,%d2
        swap    %d2
        mulu.w  #0x0DCD,%d2             | high half x 0x0DCD, shifted up
        swap    %d2
        clr.w   %d2
        add.l   %d2,%d1
        swap    %d0
        clr.w   %d0
        add.l   %d0,%d1
        addq.l  #1,%d1
        move.l  %d1,RESULT+0x14
        move.l  %d1,%d0                 | a text VRAM word in plane 0 and 1, lines 0-255
        and.l   #0x7FFE,%d0
        lea     TVRAM,%a0
        move.w  %d1,0(%a0,%d0.l)
        lea     TVRAM+0x20000,%a0
        move.w  %d1,0(%a0,%d0.l)
        move.l  %d1,%d0                 | a graphic word, rows 0-255
        swap    %d0
        and.l   #0x3FFFE,%d0
        lea     GVRAM,%a0
        move.w  %d1,0(%a0,%d0.l)
        move.w  %d1,VC+0x202            | text palette entry 1
        move.w  RESULT+0x06,%d0         | sprite 0 moves with the frame count
        and.w   #0xFF,%d0
        add.w   #16,%d0
        move.w  %d0,SPRITES+0
        move.w  RESULT+0x06,%d0         | every eighth frame: text scroll X (R10) and
        and.w   #0x1F8,%d0              | graphic page 0 scroll Y (R13)
        cmp.w   RESULT+0x06,%d0
        bne.s   8f
        move.w  %d0,CRTC+0x14
        move.w  %d0,CRTC+0x1A
8:      move.b  RTC+0x03,%d0            | seconds: tens, units
        lsl.w   #8,%d0
        move.b  RTC+0x01,%d0
        move.w  %d0,RESULT+0x1A
        btst    #7,CH2+CSR              | the Mercury block done: again
        beq.s   9f
        addq.l  #1,RESULT+0x1C
        bsr     mercury_start
9:      movem.l (%sp)+,%d0-%d2/%a0
        rte

timer_c:
        addq.l  #1,RESULT+0x08
        rte

key_byte:
        addq.l  #1,RESULT+0x24
        move.l  %d0,-(%sp)
        move.l  RESULT+0x28,%d0         | the bytes before move up, the new one comes in
        lsl.l   #8,%d0
        move.b  UDR,%d0
        move.l  %d0,RESULT+0x28
        move.l  (%sp)+,%d0
        rte

opm_timer:
        addq.l  #1,RESULT+0x0C
        move.b  #0x14,OPM_ADDRESS       | clear timer A's flag, keep it loaded with its IRQ
        move.b  #0x15,OPM_DATA
        rte

unexpected:
        addq.l  #1,RESULT+0x20
        rte

        .include "ipl_picture_common.inc"

crtc_512x512:
        .word   0x005B,0x0009,0x0011,0x0051,0x0237,0x0005,0x0028,0x0228,0x001B
        .word   0x0015                  | R20: 31 kHz

| Channel 0: algorithm 7 (four carriers), a vibrato from the triangle LFO; timer A
| interrupting about every 4 ms.
opm_setup:
        .byte   0x18,0xC8               | LFRQ
        .byte   0x19,0xC0               | PMD 64
        .byte   0x1B,0x02               | triangle
        .byte   0x20,0xC7               | both sides, feedback 0, algorithm 7
        .byte   0x28,0x4A               | KC: A4
        .byte   0x30,0x00
        .byte   0x38,0x50               | PMS 5
        .byte   0x40,0x01,0x48,0x02,0x50,0x03,0x58,0x01  | MUL
        .byte   0x60,0x18,0x68,0x20,0x70,0x20,0x78,0x18  | TL
        .byte   0x80,0x1F,0x88,0x1F,0x90,0x1F,0x98,0x1F  | AR
        .byte   0xA0,0x05,0xA8,0x05,0xB0,0x05,0xB8,0x05  | D1R
        .byte   0xE0,0x2F,0xE8,0x2F,0xF0,0x2F,0xF8,0x2F  | D1L, RR
        .byte   0x10,0xC0               | CLKA
        .byte   0x11,0x00
        .byte   0x14,0x15               | load timer A, its IRQ on
        .byte   0x08,0x78               | key on, all four slots
        .byte   0
        .even

        .org    0x10000                 | FF0000: reset vectors
        .long   0x00002000
        .long   start
