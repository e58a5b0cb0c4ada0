# The program's resources (tray images, icons, the desktop entry) in the build; cmake/install.cmake
# installs them.

# tolvi_copy_resources(<target>): the program's resources/ folder beside the target's executable,
# where the program looks for its tray images and icons; copied again when a resource changes.
function(tolvi_copy_resources target)
  file(GLOB_RECURSE resources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/*)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}-resources.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/resources $<TARGET_FILE_DIR:${target}>/resources
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${resources}
    COMMENT "Copying resources beside ${target}")
  add_custom_target(${target}_resources DEPENDS ${stamp})
  add_dependencies(${target} ${target}_resources)
endfunction()
