# Cross build for 64-bit Windows with mingw-w64: the test tree (posix thread model, which
# GoogleTest and the tests' threads need). The programs that the tests run come from a nested
# build with the shipping toolchain.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(KIT_TRIPLET x86_64-w64-mingw32)
set(KIT_THREAD_MODEL posix)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
