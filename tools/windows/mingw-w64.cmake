# 64-bit Windows with the posix-threads flavour of mingw-w64 (std::thread and std::mutex need it).
# The libraries come from the cache that tools/windows/build.sh fills; its folder is keyed by the
# pinned versions in versions.txt beside this file.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TARVILON_MINGW x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${TARVILON_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARVILON_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TARVILON_MINGW}-windres)

if(NOT DEFINED TARVILON_WINDOWS_PREFIX)
  if(DEFINED ENV{TARVILON_WINDOWS_PREFIX})
    set(TARVILON_WINDOWS_PREFIX $ENV{TARVILON_WINDOWS_PREFIX})
  else()
    include(${CMAKE_CURRENT_LIST_DIR}/cache_dir.cmake)
    set(TARVILON_WINDOWS_PREFIX ${TARVILON_WINDOWS_TOP}/prefix)
  endif()
endif()
# TARVILON_WINDOWS_BOOTSTRAP is set while the libraries themselves are built into the prefix.
if(NOT TARVILON_WINDOWS_BOOTSTRAP AND NOT EXISTS ${TARVILON_WINDOWS_PREFIX}/lib/cmake/Qt6)
  message(FATAL_ERROR "No Windows libraries in ${TARVILON_WINDOWS_PREFIX}: run tools/windows/build.sh deps")
endif()
# Try-compiles must see the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TARVILON_WINDOWS_PREFIX TARVILON_WINDOWS_BOOTSTRAP)

set(CMAKE_FIND_ROOT_PATH ${TARVILON_WINDOWS_PREFIX} /usr/${TARVILON_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_PREFIX_PATH ${TARVILON_WINDOWS_PREFIX})
# Qt's moc, rcc and uic run on this machine: the Debian Qt of the same version.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)

# pkg-config must find the Windows libraries, never this machine's.
set(ENV{PKG_CONFIG_LIBDIR} ${TARVILON_WINDOWS_PREFIX}/lib/pkgconfig:/usr/${TARVILON_MINGW}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Where Wine finds the DLLs when ctest (and test discovery at build time) runs a program: the
# libraries, then the compiler's runtime.
file(GLOB TARVILON_MINGW_RUNTIME_DIR /usr/lib/gcc/${TARVILON_MINGW}/*-posix)
set(TARVILON_WINDOWS_DLL_DIRS
    ${TARVILON_WINDOWS_PREFIX}/bin ${TARVILON_MINGW_RUNTIME_DIR} /usr/${TARVILON_MINGW}/lib)
if(NOT TARVILON_WINDOWS_BOOTSTRAP)
  list(JOIN TARVILON_WINDOWS_DLL_DIRS ":" dll_path)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${dll_path})
endif()
