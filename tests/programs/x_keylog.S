| A Human68k program that reads keys through the DOS console (no echo) until ESC
| and writes every character it got into KEYS.TXT: shows what the guest's own
| keyboard driver made of the key codes, character by character.
        .set    X_BSS, 16384
        .include "xexec.inc"

        .set    _INKEY, 0xFF07          | d0 = the next character, waiting for it
        .set    ESC, 0x1B

start:
        lea     x_text_end(%pc), %a5    | the BSS: the characters read
        moveq   #0, %d6                 | how many
next:
        .dc.w   _INKEY
        cmp.b   #ESC, %d0
        beq.s   save
        cmp.l   #X_BSS, %d6
        bhs.s   next                    | full: read on, keep nothing more
        move.b  %d0, (%a5, %d6.l)
        addq.l  #1, %d6
        bra.s   next

save:
        move.w  #0x20, -(%sp)           | archive attribute
        pea     name(%pc)
        .dc.w   _CREATE
        addq.l  #6, %sp
        tst.l   %d0
        bmi.s   failed
        move.w  %d0, %d7                | the file handle
        move.l  %d6, -(%sp)
        move.l  %a5, -(%sp)
        move.w  %d7, -(%sp)
        .dc.w   _WRITE
        lea     10(%sp), %sp
        move.w  %d7, -(%sp)
        .dc.w   _CLOSE
        addq.l  #2, %sp
        .dc.w   _EXIT
failed:
        move.w  #1, -(%sp)
        .dc.w   _EXIT2

name:   .asciz  "KEYS.TXT"
        .even
x_text_end:
