/* An IPL ROM image: code at FE0000, reset vectors placed by the source at FF0000. */
SECTIONS
{
  . = 0xFE0000;
  .text : { *(.text) *(.text.*) *(.rodata) *(.rodata.*) *(.data) *(.data.*) }
  /DISCARD/ : { *(.comment) *(.note*) }
}
