# The hard-disk installation test starts Human68k from the disk with a host drive,
# through the guest driver built here.
if(TARGET devices_tests AND TARGET mivdrv)
  target_compile_definitions(devices_tests PRIVATE MIVODA_DRIVER="${MIVDRV_SYS}")
  add_dependencies(devices_tests mivdrv)
endif()
