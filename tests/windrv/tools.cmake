# The host file bridge tests boot Human68k with the guest driver built here.
if(TARGET windrv_tests AND TARGET mivdrv)
  target_compile_definitions(windrv_tests PRIVATE MIVODA_DRIVER="${MIVDRV_SYS}")
  add_dependencies(windrv_tests mivdrv)
endif()
