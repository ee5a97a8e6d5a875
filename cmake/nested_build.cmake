# kit_nested_build(<name> <toolchain file in cmake/> TARGETS <target>... PRODUCTS <file>...):
# builds the named targets of these same sources with another toolchain, without tests, in
# <this tree>/<name>, every time this tree is built.
include(ExternalProject)
function(kit_nested_build name toolchain)
  cmake_parse_arguments(ARG "" "" "TARGETS;PRODUCTS" ${ARGN})
  ExternalProject_Add(${name}
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${CMAKE_BINARY_DIR}/${name}
    CMAKE_GENERATOR Ninja
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/${toolchain}
               -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE} -DBUILD_TESTING=OFF
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target ${ARG_TARGETS}
    BUILD_BYPRODUCTS ${ARG_PRODUCTS}
    BUILD_ALWAYS ON
    INSTALL_COMMAND "")
endfunction()
