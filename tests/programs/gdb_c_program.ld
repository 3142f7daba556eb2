/* The C program of the GDB tests: everything, its zeroed data included, in one
   section from 0, its entry first. */
ENTRY(program_main)
SECTIONS
{
  . = 0;
  .text : {
    *(.text.program_main) *(.text) *(.text.*) *(.rodata) *(.rodata.*) *(.data) *(.data.*)
    *(.bss) *(.bss.*) *(COMMON)
  }
  /DISCARD/ : { *(.comment) *(.note*) }
}
