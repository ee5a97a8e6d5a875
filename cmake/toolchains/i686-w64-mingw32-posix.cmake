# Cross build for 32-bit Windows with mingw-w64, posix thread model: the switcher's run tests
# as a 32-bit program, for the emulated PC (GoogleTest needs the posix model).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR X86)
set(KIT_TRIPLET i686-w64-mingw32)
set(KIT_THREAD_MODEL posix)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
