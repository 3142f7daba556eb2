| The GDB tests' C program (gdb_c_program.c, a flat image linked at 0) as a
| Human68k X executable: the header, then the image as its text, which runs
| wherever Human68k loads it (position-independent, nothing to relocate).
        .text
        .ascii  "HU"
        .byte   0, 0                    | reserved, load mode 0 (normal)
        .long   0                       | base address
        .long   0                       | entry point: the text's first byte
        .long   text_end - text         | text size
        .long   0                       | data size
        .long   0                       | BSS size (the image holds its zeroed data)
        .long   0                       | relocation table size
        .long   0                       | symbol table size
        .fill   0x40 - 0x20, 1, 0       | debug tables and reserved words
text:   .incbin "gdb_c_program.bin"
        .even
text_end:
