| Picture test: sprites and BG0 (8 x 8 tiles) at 512 x 512 (31 kHz), the sprite/BG
| layer alone over text colour 0.
|   Pattern memory offset o (0-0x3FFF): byte 0x11 + o x 0x1D (8 bits), or 0 where
|   o & 0x20: every second 8 x 8 pattern, and the left-hand blocks' lower halves of
|   the 16 x 16 ones, are clear.
|   BG0 map at 0x4000, entry i (0-4095): word (0x0105 + i x 0x0B3D) & 0xCFFF.
|   Text palette entry i = 0x1234 + i x 0x0321 (16 bits) for i = 0-255.
|   BG0 scroll (5, 3); display position registers that put the sprite origin at the
|   screen's top-left corner less 16; sprites as in the table below, the others clear.
| Leaves 'DONE' at 0x1000 when the picture is complete.
        .text
        .equ    CRTC, 0xE80000
        .equ    VC, 0xE82000
        .equ    SPRITES, 0xEB0000
        .equ    SPCTRL, 0xEB0800
        .equ    PATTERN, 0xEB8000
        .equ    DONE, 0x1000

start:
        move.w  #0x2700,%sr
        clr.l   DONE
        lea     crtc_512x512,%a0
        bsr     crtc_setup

        lea     VC+0x200,%a0
        move.w  #0x1234,%d0
        move.w  #0x0321,%d2
        move.w  #255,%d1
        bsr     fill_words

        lea     PATTERN,%a0             | patterns
        moveq   #0x11,%d0
        move.w  #0x3FFF,%d1
1:      moveq   #0,%d3
        move.w  %a0,%d4
        btst    #5,%d4
        bne.s   6f
        move.b  %d0,%d3
6:      move.b  %d3,(%a0)+
        add.b   #0x1D,%d0
        dbra    %d1,1b
        move.w  #0x0105,%d0             | BG0 map at 0x4000
        move.w  #4095,%d1
2:      move.w  %d0,%d3
        and.w   #0xCFFF,%d3
        move.w  %d3,(%a0)+
        add.w   #0x0B3D,%d0
        dbra    %d1,2b

        lea     sprite_table,%a0
        lea     SPRITES,%a1
        moveq   #8*4-1,%d0
3:      move.w  (%a0)+,(%a1)+
        dbra    %d0,3b

        move.w  #5,SPCTRL+0x00          | BG0 scroll X
        move.w  #3,SPCTRL+0x02          | BG0 scroll Y
        move.w  #0x0015,SPCTRL+0x0C     | horizontal display position: R02 + 4
        move.w  #0x0028,SPCTRL+0x0E     | vertical display position: R06
        move.w  #0x0001,SPCTRL+0x10     | resolution: through 16 x 16 ...
        move.w  #0x0000,SPCTRL+0x10     | ... to 8 x 8 BG tiles
        move.w  #0x0201,SPCTRL+0x08     | display on, BG0 on with the map at 0x4000

        move.w  #0x0000,VC+0x400        | VcR0
        move.w  #0x0000,VC+0x500        | VcR1
        move.w  #0x0040,VC+0x600        | VcR2: the sprite/BG layer only
        bra     finish

        .include "ipl_picture_common.inc"

crtc_512x512:
        .word   0x005B,0x0009,0x0011,0x0051,0x0237,0x0005,0x0028,0x0228,0x001B
        .word   0x0015                  | R20: 31 kHz
| X, Y, flips / colour block / pattern, priority level.
sprite_table:
        .word   116,66,0x0201,3         | 0
        .word   124,74,0x4302,3         | 1: horizontal flip, under sprite 0
        .word   216,116,0x8401,1        | 2: vertical flip, behind BG0
        .word   10,216,0xC502,3         | 3: both flips, off the left edge
        .word   316,521,0x0603,3        | 4: off the bottom edge
        .word   416,416,0x0704,0        | 5: level 0, not shown
        .word   516,300,0x0805,2        | 6: off the right edge
        .word   224,124,0x0903,3        | 7: over sprite 2, which keeps its pixels

        .org    0x10000                 | FF0000: reset vectors
        .long   0x00002000
        .long   start
