# A hardware-ID table that still holds the sample's vendor number 0000 matches no real card:
# ombrix64 -u of such a kit removes no card and says nothing. Such a kit is a sample. The
# configure says so, and the release archive is made from it only when the build says that it
# is one (KIT_SAMPLE_KIT); cpack checks that through sample_kit_pack_check.cmake.
set(KIT_HARDWARE_ID_TABLE_FILE ${CMAKE_SOURCE_DIR}/setup/hardware_ids.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KIT_HARDWARE_ID_TABLE_FILE})
file(STRINGS ${KIT_HARDWARE_ID_TABLE_FILE} KIT_PLACEHOLDER_IDS REGEX "^[ \t]*USB\\\\VID_0000&")

option(KIT_SAMPLE_KIT "The kit is a sample: let cpack pack it although setup/hardware_ids.txt holds placeholders" OFF)

if(KIT_PLACEHOLDER_IDS)
  message(WARNING "setup/hardware_ids.txt still holds the placeholder vendor number 0000. "
                  "These IDs match no real card: ombrix64 -u of this kit removes no card and says nothing. "
                  "Put the card maker's vendor and product numbers in the table before the kit ships. "
                  "cpack makes the release archive of this kit only with -DKIT_SAMPLE_KIT=ON.")
  set(CPACK_KIT_PLACEHOLDER_IDS ON)
else()
  set(CPACK_KIT_PLACEHOLDER_IDS OFF)
endif()
set(CPACK_KIT_SAMPLE_KIT ${KIT_SAMPLE_KIT})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/sample_kit_pack_check.cmake)
