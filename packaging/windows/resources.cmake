# The Windows programs' resources (icon and version) and what the installer takes from the
# build. Included from packaging/CMakeLists.txt.
enable_language(RC)

# The sizes Explorer, the taskbar and the Start menu ask for, at 100 to 200 % scaling.
set(windows_icon ${CMAKE_CURRENT_BINARY_DIR}/tarvilon.ico)
add_custom_command(OUTPUT ${windows_icon}
  COMMAND render_icons --ico ${windows_icon} 16 24 32 48 64 128 256
  DEPENDS render_icons
  COMMENT "Rendering the Windows icon")
add_custom_target(windows_icon DEPENDS ${windows_icon})

set(tarvilon_description "Тарвилон - проверка ссылок сайта")
set(tarvilon-cli_description "Тарвилон - проверка ссылок сайта из командной строки")
foreach(program tarvilon tarvilon-cli)
  set(program_description ${${program}_description})
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${program}.rc)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/windows/program.rc.in ${rc} @ONLY)
  target_sources(${program} PRIVATE ${rc})
  # windres reads the icon; the program's directory has to know that it is made first.
  set_source_files_properties(${rc} TARGET_DIRECTORY ${program} PROPERTIES OBJECT_DEPENDS ${windows_icon})
  add_dependencies(${program} windows_icon)
endforeach()

# The picture beside the installer's first and last pages: twice the size the pages have at
# 100 %, so that it is shrunk, not blurred, at 150 and 200 % scaling.
set(windows_wizard_bitmap ${CMAKE_CURRENT_BINARY_DIR}/installer-wizard.bmp)
add_custom_command(OUTPUT ${windows_wizard_bitmap}
  COMMAND render_icons --bmp ${windows_wizard_bitmap} 328 628
  DEPENDS render_icons
  COMMENT "Rendering the installer's picture")
add_custom_target(windows_wizard_bitmap ALL DEPENDS ${windows_wizard_bitmap})

# The installer script's values: tools/windows/make-installer.sh includes this file.
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/windows/installer-values.nsh.in
               ${CMAKE_CURRENT_BINARY_DIR}/installer-values.nsh @ONLY)

# The resources as a Windows reader finds them in the built programs.
if(TARVILON_BUILD_TESTS)
  foreach(program tarvilon tarvilon-cli)
    add_test(NAME windows_resources_${program}
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/check-resources.sh $<TARGET_FILE:${program}>
                     ${PROJECT_VERSION} ${${program}_description})
  endforeach()
  add_test(NAME windows_installer_picture
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/check-wizard-bitmap.py ${windows_wizard_bitmap})
endif()
