# The opcode map's parts (cpu/opcode_map.h), each compiled in a unit of its own for
# each bus the core runs on, so that the slowest files of the build compile side by
# side. The units are generated from one template instead of being kept as files.
set(MIVODA_OPCODE_MAP_PARTS
  immediate_and_bit moves miscellaneous quick_and_branches or_sub_cmp and_add shifts)
set(MIVODA_OPCODE_MAP_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/opcode_map_part.cpp.in)

# mivoda_opcode_map_units(TARGET PREFIX BUS HEADER): adds to TARGET one generated
# unit per part, named PREFIX_PART.cpp, that instantiates the part for the bus type
# BUS declared in HEADER (an include path the target can resolve).
function(mivoda_opcode_map_units target prefix bus header)
  set(BUS ${bus})
  set(BUS_HEADER ${header})
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/opcode_map)
  foreach(PART ${MIVODA_OPCODE_MAP_PARTS})
    set(unit ${dir}/${prefix}_${PART}.cpp)
    configure_file(${MIVODA_OPCODE_MAP_TEMPLATE} ${unit} @ONLY)
    target_sources(${target} PRIVATE ${unit})
  endforeach()
endfunction()
