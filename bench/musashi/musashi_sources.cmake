# musashi_sources(WORK SKIPPED): puts Musashi's sources into the build folder WORK,
# from MUSASHI_SOURCE_DIR or else from MUSASHI_ARCHIVE (unpacked again only when the
# archive changes), and writes there a m68kconf.h configured as a plain 68000. Sets
# SKIPPED to the reason when it cannot, else to the empty string. Files are written
# only when their content changes, so a new configure does not rebuild Musashi.
set(MUSASHI_FILES m68k.h m68k_in.c m68kcpu.c m68kcpu.h m68kdasm.c m68kfpu.c m68kmake.c m68kmmu.h
  softfloat/milieu.h softfloat/softfloat.h softfloat/softfloat.c softfloat/softfloat-macros
  softfloat/softfloat-specialize softfloat/mamesf.h)
# The options turned off: the later CPUs and the hook called before every instruction.
set(MUSASHI_OPTIONS_OFF EMULATE_010 EMULATE_EC020 EMULATE_020 EMULATE_030 EMULATE_040 INSTRUCTION_HOOK)

function(musashi_sources work skipped_var)
  set(${skipped_var} "" PARENT_SCOPE)
  if(MUSASHI_SOURCE_DIR)
    set(origin ${MUSASHI_SOURCE_DIR})
  elseif(EXISTS ${MUSASHI_ARCHIVE})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${MUSASHI_ARCHIVE})
    set(unpacked ${CMAKE_CURRENT_BINARY_DIR}/unpacked)
    file(SHA256 ${MUSASHI_ARCHIVE} hash)
    set(stamp ${unpacked}.sha256)
    set(old "")
    if(EXISTS ${stamp})
      file(READ ${stamp} old)
    endif()
    if(NOT old STREQUAL hash)
      file(REMOVE_RECURSE ${unpacked})
      file(ARCHIVE_EXTRACT INPUT ${MUSASHI_ARCHIVE} DESTINATION ${unpacked})
      file(WRITE ${stamp} ${hash})
    endif()
    # The archive's files, at its top or in its one folder.
    set(origin ${unpacked})
    if(NOT EXISTS ${origin}/m68kcpu.c)
      file(GLOB origin LIST_DIRECTORIES true ${unpacked}/*)
      list(GET origin 0 origin)
    endif()
  else()
    set(${skipped_var} "no Musashi: ${MUSASHI_ARCHIVE} is absent and MUSASHI_SOURCE_DIR is not set" PARENT_SCOPE)
    return()
  endif()

  foreach(f ${MUSASHI_FILES} m68kconf.h)
    if(NOT EXISTS ${origin}/${f})
      set(${skipped_var} "${origin} has no ${f}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  foreach(f ${MUSASHI_FILES})
    configure_file(${origin}/${f} ${work}/${f} COPYONLY)
  endforeach()

  file(READ ${origin}/m68kconf.h conf)
  foreach(option ${MUSASHI_OPTIONS_OFF})
    set(pattern "(#define[ \t]+M68K_${option}[ \t]+)M68K_OPT_[A-Z_]+")
    if(NOT conf MATCHES "${pattern}")
      set(${skipped_var} "${origin}/m68kconf.h has no M68K_${option}" PARENT_SCOPE)
      return()
    endif()
    string(REGEX REPLACE "${pattern}" "\\1M68K_OPT_OFF" conf "${conf}")
  endforeach()
  file(WRITE ${work}/m68kconf.h.new "${conf}")
  configure_file(${work}/m68kconf.h.new ${work}/m68kconf.h COPYONLY)
endfunction()
