# Benchmarks that run a Human68k program from tests/programs build its X file with
# the m68k cross binutils: mivoda_bench_x_program(NAME DIR OUT) assembles
# tests/programs/NAME.S into DIR/NAME.x and sets OUT to that path. OUT is left
# empty without the cross tools.
function(mivoda_bench_x_program name dir out)
  find_program(M68K_AS m68k-linux-gnu-as)
  find_program(M68K_LD m68k-linux-gnu-ld)
  find_program(M68K_OBJCOPY m68k-linux-gnu-objcopy)
  set(${out} "" PARENT_SCOPE)
  if(NOT M68K_AS OR NOT M68K_LD OR NOT M68K_OBJCOPY)
    return()
  endif()
  set(programs ${CMAKE_SOURCE_DIR}/tests/programs)
  set(exe ${dir}/${name}.x)
  add_custom_command(OUTPUT ${exe}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${M68K_AS} -m68000 -I${programs} -o ${dir}/${name}.o ${programs}/${name}.S
    COMMAND ${M68K_LD} -T ${programs}/xexec.ld -o ${dir}/${name}.elf ${dir}/${name}.o
    COMMAND ${M68K_OBJCOPY} -O binary ${dir}/${name}.elf ${exe}
    DEPENDS ${programs}/${name}.S ${programs}/xexec.inc ${programs}/xexec.ld)
  set(${out} ${exe} PARENT_SCOPE)
endfunction()
