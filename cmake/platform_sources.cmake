# tarvilon_platform_sources(<out> <dir> <file or pattern>...)
# The sources of a target: each name or glob pattern (`*.cpp`) is taken relative to <dir>, and
# platform files are kept on their own platform only: a name ending in _windows.cpp on Windows,
# one ending in _posix.cpp everywhere else. Patterns are globbed again at each build, so a new
# file needs no edit of the target.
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
    list(FILTER sources EXCLUDE REGEX "_posix\\.cpp$")
  else()
    list(FILTER sources EXCLUDE REGEX "_windows\\.cpp$")
  endif()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()
