| A Human68k program that writes "HELLO" into HELLO.TXT and prints a line: proves
| that X executables built here load and run, and that DOS calls reach the floppy.
        .include "xexec.inc"

start:
        move.w  #0x20, -(%sp)           | archive attribute
        pea     name(%pc)
        .dc.w   _CREATE
        addq.l  #6, %sp
        tst.l   %d0
        bmi.s   failed
        move.w  %d0, %d7                | the file handle
        pea     5.w
        pea     text(%pc)
        move.w  %d7, -(%sp)
        .dc.w   _WRITE
        lea     10(%sp), %sp
        move.w  %d7, -(%sp)
        .dc.w   _CLOSE
        addq.l  #2, %sp
        pea     done(%pc)
        .dc.w   _PRINT
        addq.l  #4, %sp
        .dc.w   _EXIT
failed:
        move.w  #1, -(%sp)
        .dc.w   _EXIT2

name:   .asciz  "HELLO.TXT"
text:   .ascii  "HELLO"
done:   .asciz  "x_hello done\r\n"
        .even
x_text_end:
