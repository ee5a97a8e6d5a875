# Cross build for 64-bit Windows with mingw-w64: ombrix64 and the kit as they ship (win32
# thread model).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(KIT_TRIPLET x86_64-w64-mingw32)
set(KIT_THREAD_MODEL win32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
