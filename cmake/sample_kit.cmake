# A hardware-ID table that still holds the sample's vendor number 0000 matches no real card:
# ombrix64 -u of such a kit removes no card and says nothing. Such a kit is a sample. The table
# check (cmake/checks/hardware_id_table.cmake) alone decides that; the configure asks it and
# says so in one line. scripts/release.sh asks the same check before it builds.
set(KIT_HARDWARE_ID_TABLE_FILE ${CMAKE_SOURCE_DIR}/setup/hardware_ids.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KIT_HARDWARE_ID_TABLE_FILE})
set(report ${CMAKE_BINARY_DIR}/hardware_id_table.report)
execute_process(
  COMMAND ${CMAKE_COMMAND} -DTABLE=${KIT_HARDWARE_ID_TABLE_FILE} -DREPORT=${report}
          -P ${CMAKE_SOURCE_DIR}/cmake/checks/hardware_id_table.cmake
  RESULT_VARIABLE malformed OUTPUT_QUIET ERROR_VARIABLE complaints)
if(malformed)
  # The build stops at the same check; saying it now spares reading the build log for it.
  string(REGEX REPLACE "^CMake Error at [^\n]*\n *" "" complaints "${complaints}")
  message(NOTICE "${complaints}")
else()
  file(STRINGS ${report} placeholder REGEX "^placeholder=yes$")
  if(placeholder)
    message(NOTICE "setup/hardware_ids.txt still holds the placeholder vendor number 0000: a sample kit (released only with scripts/release.sh --sample-kit).")
  endif()
endif()
