# The kit as a card maker ships it on the card's CD: the 32-bit tarnix, ombrix64, and one
# driver package folder for each 64-bit Windows generation that ombrix64 serves.
#
#   cmake --install build/x64            lays the kit out in build/x64/kit
#   scripts/release.sh OUT                builds the release kit afresh, with its archive and
#                                         checksums (and signs it with --sign)

# tarnix ships as a 32-bit program. A cross build makes it in a nested build of the same
# sources (the test tree takes it from its shipped build); a native Windows build takes it
# from a 32-bit build of its own (KIT_TARNIX32_EXE).
if(KIT_TEST_TREE)
  # Set by shipped_programs.cmake.
elseif(CMAKE_CROSSCOMPILING)
  include(${CMAKE_CURRENT_LIST_DIR}/nested_build.cmake)
  set(KIT_TARNIX32_EXE ${CMAKE_BINARY_DIR}/tarnix32/switcher/tarnix.exe)
  kit_nested_build(tarnix32 toolchains/i686-w64-mingw32.cmake TARGETS tarnix PRODUCTS ${KIT_TARNIX32_EXE})
else()
  set(KIT_TARNIX32_EXE "" CACHE FILEPATH "tarnix.exe of a 32-bit build of this project, for the kit")
  if(NOT KIT_TARNIX32_EXE)
    message(WARNING "KIT_TARNIX32_EXE is not set: the kit will lack tarnix.exe")
  endif()
endif()

if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX ${CMAKE_BINARY_DIR}/kit CACHE PATH "Where the kit is laid out" FORCE)
endif()

set(KIT_PACKAGE_FILES
  ${CMAKE_SOURCE_DIR}/package/Pellorad.inf
  ${CMAKE_SOURCE_DIR}/package/RudModem.inf
  ${CMAKE_SOURCE_DIR}/package/RudPort.inf
  ${CMAKE_SOURCE_DIR}/package/pellorad.sys
  ${CMAKE_SOURCE_DIR}/package/rudmdm.sys
  ${CMAKE_SOURCE_DIR}/package/rudser.sys)

if(KIT_TARNIX32_EXE)
  install(PROGRAMS ${KIT_TARNIX32_EXE} DESTINATION .)
endif()
install(PROGRAMS $<TARGET_FILE:ombrix64> DESTINATION .)
foreach(folder WinXp64 Vista64 Win7_64)
  install(FILES ${KIT_PACKAGE_FILES} DESTINATION ${folder})
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/sample_kit.cmake)
