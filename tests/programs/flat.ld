/* A position-dependent program loaded into main memory at 0x1000. */
SECTIONS
{
  . = 0x1000;
  .text : { *(.text) *(.text.*) *(.rodata) *(.rodata.*) *(.data) *(.data.*) }
  /DISCARD/ : { *(.comment) *(.note*) }
}
