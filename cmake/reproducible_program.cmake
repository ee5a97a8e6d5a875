# kit_reproducible_program(<target>): what every program of the kit gets at link time, so that two
# builds of one commit give the same bytes wherever, whenever and by whomever they run:
#   - the PE time stamp is the commit's time (the linker reads SOURCE_DATE_EPOCH);
#   - no symbol table and none of the runtime's debug sections, which name the files and
#     folders of the builds that made them.
# KIT_SOURCE_DATE_EPOCH is SOURCE_DATE_EPOCH when the environment sets it, else the time of the
# sources' last commit, else 0 (sources without their history).
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(KIT_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  execute_process(COMMAND git log -1 --format=%ct
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    OUTPUT_VARIABLE KIT_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE failed ERROR_QUIET)
  if(failed OR NOT KIT_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    set(KIT_SOURCE_DATE_EPOCH 0)
  endif()
endif()
if(NOT KIT_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH must be a number of seconds, not '${KIT_SOURCE_DATE_EPOCH}'")
endif()

function(kit_reproducible_program target)
  set_target_properties(${target} PROPERTIES
    CXX_LINKER_LAUNCHER "${CMAKE_COMMAND};-E;env;SOURCE_DATE_EPOCH=${KIT_SOURCE_DATE_EPOCH}")
  target_link_options(${target} PRIVATE -s)
endfunction()
