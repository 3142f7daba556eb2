/* A Human68k X executable: the 64-byte header the source places first, then
   position-independent code and data, linked at 0 (nothing to relocate). */
SECTIONS
{
  . = 0;
  .text : { *(.text) *(.text.*) *(.rodata) *(.rodata.*) *(.data) *(.data.*) }
  /DISCARD/ : { *(.comment) *(.note*) }
}
