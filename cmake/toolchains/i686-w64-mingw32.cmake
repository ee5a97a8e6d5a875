# Cross build for 32-bit Windows with mingw-w64: tarnix as it ships (win32 thread model).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR X86)
set(KIT_TRIPLET i686-w64-mingw32)
set(KIT_THREAD_MODEL win32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
