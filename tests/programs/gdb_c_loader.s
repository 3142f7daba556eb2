| An IPL ROM for the GDB tests: copies the C program (gdb_c_program.c, a flat image
| linked at 0) to RAM at PROGRAM and jumps to its entry, its first byte.
        .equ    PROGRAM, 0x10000

        .text
start:                                  | FE0000
        move.w  #0x2700,%sr
        lea     image(%pc),%a0
        lea     PROGRAM,%a1
        move.w  #(image_end-image+1)/2-1,%d0
1:      move.w  (%a0)+,(%a1)+
        dbra    %d0,1b
        jmp     PROGRAM

        .even
image:  .incbin "gdb_c_program.bin"
image_end:
        .even

        .org    0x10000                 | FF0000: reset vectors
        .long   0x00008000
        .long   start
