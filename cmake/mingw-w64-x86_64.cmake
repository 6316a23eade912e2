# Cross-compiling for 64-bit Windows with Debian's mingw-w64 GCC (POSIX thread model, so
# std::thread and std::mutex work). TARVO_WINDOWS_PREFIX names the folder that holds the
# cross-built libraries (scripts/windows-build passes it); find_* look only there and in the
# toolchain's own folder, never in the build machine's /usr.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TARVO_MINGW x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${TARVO_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARVO_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TARVO_MINGW}-windres)
set(CMAKE_AR ${TARVO_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${TARVO_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT TARVO_WINDOWS_PREFIX AND DEFINED ENV{TARVO_WINDOWS_PREFIX})
  set(TARVO_WINDOWS_PREFIX $ENV{TARVO_WINDOWS_PREFIX})
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TARVO_WINDOWS_PREFIX)
set(CMAKE_FIND_ROOT_PATH ${TARVO_WINDOWS_PREFIX} /usr/${TARVO_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads only the prefix's .pc files.
if(TARVO_WINDOWS_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} ${TARVO_WINDOWS_PREFIX}/lib/pkgconfig:${TARVO_WINDOWS_PREFIX}/share/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()

