# The installation: a folder of the program's own (by default ~/.local/lib/tolvi) that the
# self-updater replaces whole, and the desktop's links into it.
#
#   component "program", the folder, and all the release archive holds:
#     .tolvi-install                       the marker: only a folder that holds it is ever replaced
#     bin/tolvi                            the launcher everything starts (src/launcher)
#     bin/tolvi-app                        the program it starts when no instance takes the launch
#     share/tolvi/                         the resource directory (tray images, icons, packages list)
#     share/applications/<id>.desktop      the desktop entry as it stands in the sources
#     share/icons/hicolor/<size>/apps/<id>.png   the bundle icons
#   component "desktop", the user's own folders, not in the archive (scripts/install --integrate):
#     the `tolvi` command, the desktop entry with the installed path, the icons, the link handler.
#   component "debian", the Debian package's files under /usr (below); only cpack installs it.
#
# `cmake --install <build>` installs the first two; a release archive is made of "program" only.

if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX "$ENV{HOME}/.local/lib/tolvi" CACHE PATH "The installation folder" FORCE)
endif()

set(TOLVI_APP_ID io.tolviapp.breathe.app)

# The updater swaps the whole folder, so a folder that holds anything but an earlier installation
# (a shared prefix such as /usr/local) is refused before a file is written into it.
install(CODE [[
  set(tolvi_root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
  file(GLOB tolvi_entries LIST_DIRECTORIES true "${tolvi_root}/*" "${tolvi_root}/.*")
  if(tolvi_entries AND NOT EXISTS "${tolvi_root}/.tolvi-install")
    message(FATAL_ERROR "${tolvi_root} is not empty and holds no earlier installation of Tolvi: "
                        "Tolvi installs into a folder of its own, which its updater replaces whole")
  endif()
]] COMPONENT program)

install(TARGETS tolvi tolvi_app RUNTIME DESTINATION bin COMPONENT program)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/ DESTINATION share/tolvi COMPONENT program)
install(FILES ${PROJECT_SOURCE_DIR}/resources/${TOLVI_APP_ID}.desktop DESTINATION share/applications
  COMPONENT program)
# The bundle icons, under the sizes they are drawn at.
foreach(icon IN ITEMS "32x32.png;32x32" "128x128.png;128x128" "128x128@2x.png;256x256")
  list(GET icon 0 file)
  list(GET icon 1 size)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/${file} DESTINATION share/icons/hicolor/${size}/apps
    RENAME ${TOLVI_APP_ID}.png COMPONENT program)
endforeach()
file(WRITE ${CMAKE_BINARY_DIR}/tolvi-install-marker "${PROJECT_VERSION}\n")
install(FILES ${CMAKE_BINARY_DIR}/tolvi-install-marker DESTINATION . RENAME .tolvi-install COMPONENT program)

# Into a staging folder (DESTDIR) nothing of the user's is touched.
install(CODE "
  if(\"\$ENV{DESTDIR}\" STREQUAL \"\")
    execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/install --integrate \"\${CMAKE_INSTALL_PREFIX}\"
                    RESULT_VARIABLE tolvi_integrated)
    if(NOT tolvi_integrated EQUAL 0)
      message(FATAL_ERROR \"scripts/install --integrate failed: \${tolvi_integrated}\")
    endif()
  endif()
" COMPONENT desktop)

# The Debian package, component "debian": the program in /usr, as the system's package manager keeps
# it, with the desktop entry, the icons in the hicolor theme and the AppStream metainfo; the
# "package-managed" marker among the resources tells the program that its updates come from there.
set(tolvi_packaging ${CMAKE_BINARY_DIR}/packaging)
string(TIMESTAMP TOLVI_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP TOLVI_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/${TOLVI_APP_ID}.metainfo.xml.in
  ${tolvi_packaging}/${TOLVI_APP_ID}.metainfo.xml @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in ${tolvi_packaging}/changelog @ONLY)
execute_process(COMMAND gzip -9nc ${tolvi_packaging}/changelog OUTPUT_FILE ${tolvi_packaging}/changelog.gz
  COMMAND_ERROR_IS_FATAL ANY)
file(WRITE ${tolvi_packaging}/package-managed "deb\n")

# Both in /usr/bin: the launcher finds the program beside itself, and the program its resources in
# <prefix>/share/tolvi, as in the installation folder.
install(TARGETS tolvi tolvi_app RUNTIME DESTINATION bin COMPONENT debian EXCLUDE_FROM_ALL)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/ DESTINATION share/tolvi COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${tolvi_packaging}/package-managed DESTINATION share/tolvi COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/resources/${TOLVI_APP_ID}.desktop DESTINATION share/applications
  COMPONENT debian EXCLUDE_FROM_ALL)
foreach(icon IN ITEMS "32x32.png;32x32" "128x128.png;128x128" "128x128@2x.png;256x256")
  list(GET icon 0 file)
  list(GET icon 1 size)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/${file} DESTINATION share/icons/hicolor/${size}/apps
    RENAME ${TOLVI_APP_ID}.png COMPONENT debian EXCLUDE_FROM_ALL)
endforeach()
install(FILES ${tolvi_packaging}/${TOLVI_APP_ID}.metainfo.xml DESTINATION share/metainfo COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright ${tolvi_packaging}/changelog.gz
  DESTINATION share/doc/tolvi COMPONENT debian EXCLUDE_FROM_ALL)

# `cmake --build --preset release --target package` makes both, into build/release/package/:
#   tolvi-<version>-linux-<arch>.tar.gz, the release archive: the "program" component with its
#     files at the archive's root, as the updater unpacks it over the installation folder;
#   tolvi_<version>_<arch>.deb, the Debian package: the "debian" component under /usr.
# cmake/cpack_generators.cmake picks each one's component and prefix.
set(CPACK_GENERATOR TGZ DEB)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_generators.cmake)
set(CPACK_PACKAGE_NAME tolvi)
set(CPACK_PACKAGE_VENDOR "The Tolvi developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "reminder to take short breathing breaks")
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
# With every component in one package (the grouping the Debian package needs), cpack names the
# archive by CPACK_ARCHIVE_FILE_NAME, not by the component's own name.
set(CPACK_ARCHIVE_FILE_NAME tolvi-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_NAME tolvi)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Tolvi developers <support@tolviapp.io>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://tolviapp.io/)
# The summary above is its first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tolvi lives in the tray and reminds you, at intervals within your active
hours, to take a short breathing break, then guides it with an animated orb
through inhale, hold, exhale and hold rounds. Sessions, statistics and streaks
are kept on this computer.")
# What resources/runtime-packages.txt lists, and what the executable's libraries need.
file(STRINGS ${PROJECT_SOURCE_DIR}/resources/runtime-packages.txt tolvi_runtime_packages REGEX "^[a-z0-9]")
list(JOIN tolvi_runtime_packages ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
