# tarvilon_platform_sources(<out> <dir> <file or pattern>...)
# The sources of a target: each name or glob pattern (`*.cpp`) is taken relative to <dir>, and
# platform files are kept on their own platform only: a name ending in _windows.cpp (or
# _windows_test.cpp) on Windows, one ending in _posix.cpp (or _posix_test.cpp) everywhere
# else. Patterns are globbed again at each build, so a new file needs no edit of the target.
# The one way every target of the project picks its platform's sources.
function(tarvilon_platform_sources out dir)
  set(sources)
  foreach(name ${ARGN})
    if(name MATCHES "[*?]")
      file(GLOB found CONFIGURE_DEPENDS ${dir}/${name})
      list(SORT found)
      list(APPEND sources ${found})
    else()
      list(APPEND sources ${dir}/${name})
    endif()
  endforeach()
  if(WIN32)
    list(FILTER sources EXCLUDE REGEX "_posix(_test)?\\.cpp$")
  else()
    list(FILTER sources EXCLUDE REGEX "_windows(_test)?\\.cpp$")
  endif()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()
