# The build trees, each named by its role in CMakePresets.json, and where each shipped file lands.
#
#   role      toolchain (cmake/toolchains/)   builds                                   folder
#   ship-x86  i686, win32 threads             tarnix.exe, as the kit ships it           build/ship-x86
#   ship-x64  x86_64, win32 threads           ombrix64.exe, the kit's layout            build/ship-x64
#                                             (cmake --install, with the tarnix.exe of
#                                             ship-x86), the x86_64 twin of tarnix
#                                             that the tests run on this 64-bit-only machine,
#                                             and, when asked for, package_survey.exe (in the
#                                             tree's top), which reads a driver package as
#                                             ombrix64 does
#   test-x64  x86_64, posix threads           the tests; it builds ship-x86, then       build/test-x64
#                                             ship-x64, and runs what they made
#
# One more tree serves the emulated PC, which runs the kit's 32-bit tarnix.exe: its 32-bit
# prefix cannot run x86_64 test programs, so tests/emulated/i686, a small project of its own
# (i686, posix threads), builds the switcher's run tests for it. The test tree builds it too,
# in build/test-x64/tests/emulated/i686, after its own targets.
#
# Each shipped program is built once, by its ship tree; the test tree drives the other trees
# one level deep, one at a time, and never builds a program that ships. Scripts find the files
# through <test tree>/shipped-files.sh, which this file writes.

set(KIT_TREE_ROLE "" CACHE STRING "What this tree builds: ship-x86, ship-x64 or test-x64 (set by its preset)")
set(kit_roles ship-x86 ship-x64 test-x64)
if(NOT KIT_TREE_ROLE IN_LIST kit_roles)
  message(FATAL_ERROR "KIT_TREE_ROLE is '${KIT_TREE_ROLE}', not one of ${kit_roles}: configure with a preset (cmake --list-presets)")
endif()
set(kit_role_bits_ship-x86 4)
set(kit_role_bits_ship-x64 8)
set(kit_role_bits_test-x64 8)
if(NOT CMAKE_SIZEOF_VOID_P EQUAL kit_role_bits_${KIT_TREE_ROLE})
  message(FATAL_ERROR "The ${KIT_TREE_ROLE} tree needs its own toolchain: configure it with its preset")
endif()

# Where the ship trees put what they build.
if(NOT KIT_TREE_ROLE STREQUAL "ship-x86")
  set(KIT_SHIP_X86_DIR "" CACHE PATH "The ship-x86 tree, whose tarnix.exe the kit ships")
  if(NOT KIT_SHIP_X86_DIR)
    message(FATAL_ERROR "KIT_SHIP_X86_DIR does not name the ship-x86 tree")
  endif()
  set(KIT_TARNIX32_EXE ${KIT_SHIP_X86_DIR}/switcher/tarnix.exe)
endif()
if(KIT_TREE_ROLE STREQUAL "test-x64")
  set(KIT_SHIP_X64_DIR "" CACHE PATH "The ship-x64 tree, whose ombrix64.exe and kit the tests run")
  if(NOT KIT_SHIP_X64_DIR)
    message(FATAL_ERROR "KIT_SHIP_X64_DIR does not name the ship-x64 tree")
  endif()
  set(KIT_OMBRIX64_EXE ${KIT_SHIP_X64_DIR}/setup/ombrix64.exe)
  set(KIT_TARNIX64_EXE ${KIT_SHIP_X64_DIR}/switcher/tarnix.exe)
  set(KIT_PACKAGE_SURVEY_EXE ${KIT_SHIP_X64_DIR}/package_survey.exe)
endif()

# test-x64: builds ship-x86, then ship-x64, each configured by its own preset in the folder
# named above, and imports their programs under the usual target names.
function(kit_build_ship_trees)
  include(ExternalProject)
  # name  folder  targets  products  [extra configure arguments]
  macro(ship_tree name dir targets products)
    ExternalProject_Add(${name}
      SOURCE_DIR ${CMAKE_SOURCE_DIR}
      BINARY_DIR ${dir}
      CONFIGURE_COMMAND ${CMAKE_COMMAND} -S ${CMAKE_SOURCE_DIR} -B ${dir} --preset ${name} ${ARGN}
      BUILD_COMMAND ${CMAKE_COMMAND} --build ${dir} --target ${targets}
      BUILD_BYPRODUCTS ${products}
      BUILD_ALWAYS ON
      # Its output goes straight to the console, as the build goes.
      USES_TERMINAL_CONFIGURE ON
      USES_TERMINAL_BUILD ON
      INSTALL_COMMAND "")
  endmacro()
  ship_tree(ship-x86 ${KIT_SHIP_X86_DIR} tarnix ${KIT_TARNIX32_EXE})
  ship_tree(ship-x64 ${KIT_SHIP_X64_DIR} "all;tarnix" "${KIT_OMBRIX64_EXE};${KIT_TARNIX64_EXE}"
            -DKIT_SHIP_X86_DIR=${KIT_SHIP_X86_DIR})
  # The kit's layout takes the tarnix.exe of ship-x86.
  add_dependencies(ship-x64 ship-x86)
  # package_survey.exe, for the tests of the package check: a step of its own (the target
  # ship-x64-survey), so that the kit's main job, which builds ship-x64, does not make it.
  ExternalProject_Add_Step(ship-x64 survey
    COMMAND ${CMAKE_COMMAND} --build ${KIT_SHIP_X64_DIR} --target package_survey
    DEPENDEES build
    BYPRODUCTS ${KIT_PACKAGE_SURVEY_EXE}
    ALWAYS ON
    EXCLUDE_FROM_MAIN ON
    USES_TERMINAL ON)
  ExternalProject_Add_StepTargets(ship-x64 survey)

  foreach(program ombrix64 tarnix)
    add_executable(${program} IMPORTED GLOBAL)
    add_dependencies(${program} ship-x64)
  endforeach()
  set_target_properties(ombrix64 PROPERTIES IMPORTED_LOCATION ${KIT_OMBRIX64_EXE})
  set_target_properties(tarnix PROPERTIES IMPORTED_LOCATION ${KIT_TARNIX64_EXE})
endfunction()

# kit_nested_tree(<target>): the target builds another tree for the tests (an external project),
# such as the emulated PC's i686 one. kit_order_trees builds such trees after every target of
# this tree, one at a time, in the order named.
function(kit_nested_tree target)
  set_property(GLOBAL APPEND PROPERTY KIT_NESTED_TREES ${target})
endfunction()

# test-x64 builds in turn: ship-x86, ship-x64, its own targets, then the trees named with
# kit_nested_tree. While a nested tree builds nothing else compiles, so that each nested build
# and this one get the machine's cores in turn instead of all taking them at once. A target of
# this tree thus waits for the ship trees alone: the kit's main job builds its helpers without
# any of the tests.
function(kit_order_trees)
  get_property(nested GLOBAL PROPERTY KIT_NESTED_TREES)
  set(own "")
  set(folders ${CMAKE_SOURCE_DIR})
  while(folders)
    list(POP_FRONT folders folder)
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      # The ship trees' targets bear their roles' names, their steps' targets with a suffix.
      string(REGEX MATCH "^[^-]+-[^-]+" role "${target}")
      if(NOT role IN_LIST kit_roles AND NOT target IN_LIST nested AND NOT type STREQUAL "INTERFACE_LIBRARY")
        add_dependencies(${target} ship-x64)
        list(APPEND own ${target})
      endif()
    endforeach()
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
  endwhile()
  set(previous ${own})
  foreach(tree IN LISTS nested)
    add_dependencies(${tree} ${previous})
    set(previous ${tree})
  endforeach()
endfunction()

# test-x64: <tree>/shipped-files.sh, for the scripts that run what the trees built.
function(kit_write_shipped_files)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/shipped-files.sh CONTENT
"# Written by cmake/trees.cmake when ${CMAKE_BINARY_DIR} is configured: where the files that
# scripts run lie. Source it from bash.
KIT_SHIP_X86_DIR='${KIT_SHIP_X86_DIR}'        # the ship-x86 tree
KIT_SHIP_X64_DIR='${KIT_SHIP_X64_DIR}'        # the ship-x64 tree: cmake --install it to lay out the kit
KIT_TARNIX32_EXE='${KIT_TARNIX32_EXE}'        # tarnix.exe as the kit ships it (32-bit)
KIT_OMBRIX64_EXE='${KIT_OMBRIX64_EXE}'        # ombrix64.exe as the kit ships it
KIT_TARNIX64_EXE='${KIT_TARNIX64_EXE}'        # the x86_64 twin of tarnix, for this machine
KIT_PACKAGE_SURVEY_EXE='${KIT_PACKAGE_SURVEY_EXE}'   # what ombrix64 reads of a driver package
KIT_CARD_EXE='$<TARGET_FILE:kit_card>'        # the walkthrough's card: storage mode, modem, state
KIT_CARD_DRIVER='${KIT_CARD_DRIVER}'        # the simulated card's driver (x86_64)
KIT_SAMPLE_DRIVERS_DIR='${KIT_SAMPLE_DRIVERS_DIR}'   # the sample package's drivers, built from source
KIT_BENCH_DIR='$<TARGET_FILE_DIR:bench_launch>'   # the benchmark's own programs
")
endfunction()
