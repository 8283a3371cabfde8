# The one home of the Windows library cache's place: ${TARVILON_WINDOWS_CACHE:-~/.cache/tarvilon-windows}
# / the first 16 hex digits of the SHA-256 of versions.txt, so the same pinned versions give the
# same cache and any clone on the machine reuses it. Included by the toolchain file; build.sh
# asks for it with `cmake -P cache_dir.cmake`, which prints it.
file(SHA256 ${CMAKE_CURRENT_LIST_DIR}/versions.txt tarvilon_windows_key)
string(SUBSTRING ${tarvilon_windows_key} 0 16 tarvilon_windows_key)
if(DEFINED ENV{TARVILON_WINDOWS_CACHE})
  set(TARVILON_WINDOWS_TOP $ENV{TARVILON_WINDOWS_CACHE}/${tarvilon_windows_key})
else()
  set(TARVILON_WINDOWS_TOP $ENV{HOME}/.cache/tarvilon-windows/${tarvilon_windows_key})
endif()
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo ${TARVILON_WINDOWS_TOP})
endif()
