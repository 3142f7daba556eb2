| Picture test: half-tone at 512 x 512 (31 kHz). Slot 0 shows 16-colour page 2, split
| (odd values are special pixels); slot 1 shows page 1, mixed with them; text behind
| both is mixed with them where page 1 is clear (VcR2 high byte 0x1F).
|   Graphic VRAM word (x, y) = y x 256 + x x 257 (16 bits): page p is nibble p.
|   Page 1 scrolled by (9, 2).
|   Graphic palette entry i = i x 0x2D4B (16 bits) for i = 0-15.
|   Text raster line y (0-511), every bus word: plane 0 0xF00F when y & 16,
|   plane 1 0x3C3C when y & 4, else 0; planes 2 and 3 clear.
|   Text palette: 0x4210, 0xF800, 0x07C1, 0x003E for entries 0-3.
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
        move.w  #9,CRTC+0x1C            | R14: graphic page 1 scroll X
        move.w  #2,CRTC+0x1E            | R15: graphic page 1 scroll Y

        lea     VC,%a0
        moveq   #0,%d0
        move.w  #0x2D4B,%d2
        moveq   #15,%d1
        bsr     fill_words
        lea     VC+0x200,%a0
        lea     text_colours,%a1
        moveq   #3,%d0
1:      move.w  (%a1)+,(%a0)+
        dbra    %d0,1b
        bsr     fill_gvram
        bsr     text_grid

        move.w  #0x0000,VC+0x400        | VcR0: 16 colours
        move.w  #0x24C6,VC+0x500        | VcR1: graphic front, text 1, sprites 2; slots: pages 2, 1, 0, 3
        move.w  #0x1F23,VC+0x600        | VcR2: half-tone; text and slots 0, 1
        bra     finish

        .include "ipl_picture_common.inc"

        .include "ipl_picture_direct.inc"

crtc_512x512:
        .word   0x005B,0x0009,0x0011,0x0051,0x0237,0x0005,0x0028,0x0228,0x001B
        .word   0x0315                  | R20: 65536-colour memory layout, 31 kHz
text_colours:
        .word   0x4210,0xF800,0x07C1,0x003E

        .org    0x10000                 | FF0000: reset vectors
        .long   0x00002000
        .long   start
