# A hardware-ID table that still holds the sample's vendor number 0000 matches no real card:
# ombrix64 -u of such a kit removes no card and says nothing. Such a kit is a sample. The
# configure says so, and scripts/release.sh makes a release of it only when told that it is one
# (--sample-kit); it reads KIT_PLACEHOLDER_IDS from the cache.
set(KIT_HARDWARE_ID_TABLE_FILE ${CMAKE_SOURCE_DIR}/setup/hardware_ids.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KIT_HARDWARE_ID_TABLE_FILE})
file(STRINGS ${KIT_HARDWARE_ID_TABLE_FILE} placeholder_ids REGEX "^[ \t]*USB\\\\VID_0000&")

if(placeholder_ids)
  message(WARNING "setup/hardware_ids.txt still holds the placeholder vendor number 0000. "
                  "These IDs match no real card: ombrix64 -u of this kit removes no card and says nothing. "
                  "Put the card maker's vendor and product numbers in the table before the kit ships. "
                  "scripts/release.sh makes a release of this kit only with --sample-kit.")
  set(KIT_PLACEHOLDER_IDS ON CACHE INTERNAL "setup/hardware_ids.txt holds the sample's placeholder IDs")
else()
  set(KIT_PLACEHOLDER_IDS OFF CACHE INTERNAL "setup/hardware_ids.txt holds the sample's placeholder IDs")
endif()
