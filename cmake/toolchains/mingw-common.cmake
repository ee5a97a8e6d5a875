# Shared part of the mingw-w64 toolchain files. KIT_TRIPLET names the target, KIT_THREAD_MODEL
# the runtime's thread model:
#   win32  what ships: the runtime calls the Windows API directly and imports nothing newer
#          than Windows XP;
#   posix  the test programs: GoogleTest and std::thread need it, and it links winpthread,
#          which imports Vista functions (GetTickCount64), so no shipped program uses it.
set(CMAKE_C_COMPILER ${KIT_TRIPLET}-gcc-${KIT_THREAD_MODEL})
set(CMAKE_CXX_COMPILER ${KIT_TRIPLET}-g++-${KIT_THREAD_MODEL})
set(CMAKE_RC_COMPILER ${KIT_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${KIT_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Programs carry their runtime with them: no libstdc++, libgcc or winpthread DLL beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
