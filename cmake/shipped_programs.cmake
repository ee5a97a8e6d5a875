# The test tree's ombrix64 and tarnix are the shipped programs: a nested build of the same
# sources with the shipping toolchain makes them, together with the kit's 32-bit tarnix, and
# this tree imports them under their usual target names.
include(${CMAKE_CURRENT_LIST_DIR}/nested_build.cmake)
set(KIT_SHIPPED_DIR ${CMAKE_BINARY_DIR}/shipped)
set(KIT_SHIPPED_OMBRIX64_EXE ${KIT_SHIPPED_DIR}/setup/ombrix64.exe)
# The x86_64 twin of tarnix: this machine cannot run the 32-bit one.
set(KIT_SHIPPED_TARNIX_EXE ${KIT_SHIPPED_DIR}/switcher/tarnix.exe)
set(KIT_TARNIX32_EXE ${KIT_SHIPPED_DIR}/tarnix32/switcher/tarnix.exe)
kit_nested_build(shipped toolchains/x86_64-w64-mingw32.cmake
  TARGETS ombrix64 tarnix tarnix32
  PRODUCTS ${KIT_SHIPPED_OMBRIX64_EXE} ${KIT_SHIPPED_TARNIX_EXE} ${KIT_TARNIX32_EXE})

foreach(program ombrix64 tarnix)
  string(TOUPPER ${program} name)
  add_executable(${program} IMPORTED GLOBAL)
  set_target_properties(${program} PROPERTIES IMPORTED_LOCATION ${KIT_SHIPPED_${name}_EXE})
  add_dependencies(${program} shipped)
endforeach()
