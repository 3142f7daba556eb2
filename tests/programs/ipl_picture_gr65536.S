| Picture test: the 65536-colour page at 512 x 512 (31 kHz), scrolled by (33, 17),
| with a grid of text in front of it.
|   Graphic VRAM word (x, y) = y x 256 + x x 257 (16 bits).
|   Graphic palette entry i = 0x4567 + i x 0x0123 (16 bits) for i = 0-255.
|   Text raster line y (0-511), every bus word: plane 0 0xF00F when y & 16,
|   plane 1 0x3C3C when y & 4, else 0; planes 2 and 3 clear.
|   Text palette: entry 0 black, 1 0x07C0, 2 0xF800, 3 0x003F.
| Leaves 'DONE' at 0x1000 when the picture is complete.
        .text
        .equ    CRTC, 0xE80000
        .equ    VC, 0xE82000
        .equ    TVRAM, 0xE00000
        .equ    DONE, 0x1000

start:
        move.w  #0x2700,%sr
        clr.l   DONE
        lea     crtc_512x512,%a0
        bsr     crtc_setup
        move.w  #33,CRTC+0x18           | R12: graphic page 0 scroll X
        move.w  #17,CRTC+0x1A           | R13: graphic page 0 scroll Y

        lea     VC,%a0
        move.w  #0x4567,%d0
        move.w  #0x0123,%d2
        move.w  #255,%d1
        bsr     fill_words
        lea     VC+0x200,%a0
        lea     text_colours,%a1
        moveq   #3,%d0
1:      move.w  (%a1)+,(%a0)+
        dbra    %d0,1b
        bsr     fill_gvram
        bsr     text_grid

        move.w  #0x0003,VC+0x400        | VcR0: 65536 colours
        move.w  #0x2100,VC+0x500        | VcR1: text front, graphic 1, sprites 2
        move.w  #0x0021,VC+0x600        | VcR2: text and graphic
        bra     finish

        .include "ipl_picture_common.inc"

        .include "ipl_picture_direct.inc"

crtc_512x512:
        .word   0x005B,0x0009,0x0011,0x0051,0x0237,0x0005,0x0028,0x0228,0x001B
        .word   0x0315                  | R20: 65536-colour memory layout, 31 kHz
text_colours:
        .word   0x0000,0x07C0,0xF800,0x003F

        .org    0x10000                 | FF0000: reset vectors
        .long   0x00002000
        .long   start
