# Shared part of the two mingw-w64 toolchain files; KIT_TRIPLET names the target.
set(CMAKE_C_COMPILER ${KIT_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KIT_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KIT_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${KIT_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Programs carry their runtime with them: no libstdc++ or winpthread DLL beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
