| Picture test: two 256-colour graphic pages at 256 x 240 (15 kHz), page 1 in front,
| each nibble of a page scrolled with its 16-colour page, no text or sprites.
|   Graphic VRAM word (x, y) = y x 256 + x x 257 (16 bits): page 0 is the low
|   byte, page 1 the high byte.
|   Graphic palette entry i = i x 0x1F3B (16 bits) for i = 0-255.
|   Scroll (x, y) of the 16-colour pages: 0 (10, 20), 1 (3, 0), 2 (0, 40), 3 (7, 9).
| Leaves 'DONE' at 0x1000 when the picture is complete.
        .text
        .equ    CRTC, 0xE80000
        .equ    VC, 0xE82000
        .equ    DONE, 0x1000

start:
        move.w  #0x2700,%sr
        clr.l   DONE
        lea     crtc_256x240,%a0
        bsr     crtc_setup
        lea     scrolls,%a0
        lea     CRTC+0x18,%a1           | R12-R19
        moveq   #7,%d0
1:      move.w  (%a0)+,(%a1)+
        dbra    %d0,1b

        lea     VC,%a0
        moveq   #0,%d0
        move.w  #0x1F3B,%d2
        move.w  #255,%d1
        bsr     fill_words
        bsr     fill_gvram

        move.w  #0x0001,VC+0x400        | VcR0: 256 colours
        move.w  #0x004E,VC+0x500        | VcR1: slot 0 page 2 above slot 2 page 0: page 1 in front
        move.w  #0x0005,VC+0x600        | VcR2: both pages
        bra     finish

        .include "ipl_picture_common.inc"

crtc_256x240:
        .word   0x0025,0x0001,0x0000,0x0020,0x0103,0x0002,0x0010,0x0100,0x0024
        .word   0x0300                  | R20: 65536-colour memory layout, 15 kHz
scrolls:
        .word   10,20,3,0,0,40,7,9

        .org    0x10000                 | FF0000: reset vectors
        .long   0x00002000
        .long   start
