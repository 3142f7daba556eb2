/* MIVDRV.SYS: an X executable linked at 0; its header and relocation table are
   laid out by the source around the text. */
SECTIONS
{
  . = 0;
  .text : { *(.text) *(.text.*) *(.rodata) *(.rodata.*) *(.data) *(.data.*) }
  /DISCARD/ : { *(.comment) *(.note*) }
}
