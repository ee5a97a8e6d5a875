# Read by cpack before it packs (CPACK_PROJECT_CONFIG_FILE, set in sample_kit.cmake): a kit
# whose hardware-ID table holds placeholders is packed only when the build says it is a sample.
if(CPACK_KIT_PLACEHOLDER_IDS AND NOT CPACK_KIT_SAMPLE_KIT)
  message(FATAL_ERROR "The release archive is not made: setup/hardware_ids.txt still holds the "
                      "placeholder vendor number 0000, so ombrix64 -u of this kit would remove no card. "
                      "Put the card maker's vendor and product numbers in the table, or, for a sample "
                      "kit, configure with -DKIT_SAMPLE_KIT=ON.")
endif()
