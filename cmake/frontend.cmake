# Which pages the program embeds. With a front-end project (frontend/package.json) its build
# output, built by `npm run build` whenever its sources change (once for all build trees, see
# frontend_build.cmake); without one the small fixture
# front end under tests/fixtures, so the native build and its tests run before the real one exists.
# The bridge script is the front end's own (frontend/injected/) when it has one.
#
# Sets TOLVI_PAGES_DIR, TOLVI_PAGES_DEPENDS, TOLVI_BRIDGE_SCRIPT and TOLVI_BRIDGE_DEPENDS.

set(frontend_dir ${PROJECT_SOURCE_DIR}/frontend)
set(fixture_dir ${PROJECT_SOURCE_DIR}/tests/fixtures)

if(EXISTS ${frontend_dir}/package.json)
  find_program(NPM npm REQUIRED)
  file(GLOB_RECURSE frontend_sources CONFIGURE_DEPENDS
    ${frontend_dir}/src/* ${frontend_dir}/injected/* ${frontend_dir}/public/*)
  file(GLOB frontend_config CONFIGURE_DEPENDS
    ${frontend_dir}/*.json ${frontend_dir}/*.ts ${frontend_dir}/*.js ${frontend_dir}/*.mjs ${frontend_dir}/*.html)
  set(stamp ${CMAKE_BINARY_DIR}/frontend-build.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DNPM=${NPM} -DFRONTEND_DIR=${frontend_dir} -P ${PROJECT_SOURCE_DIR}/cmake/frontend_build.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    WORKING_DIRECTORY ${frontend_dir}
    DEPENDS ${frontend_sources} ${frontend_config} ${PROJECT_SOURCE_DIR}/cmake/frontend_build.cmake
    BYPRODUCTS ${frontend_dir}/dist/index.html ${frontend_dir}/dist-injected/bridge.js
    COMMENT "Building the front end"
    USES_TERMINAL)
  add_custom_target(tolvi_frontend_build DEPENDS ${stamp})
  set(TOLVI_PAGES_DIR ${frontend_dir}/dist)
  set(TOLVI_PAGES_DEPENDS ${stamp})
else()
  set(TOLVI_PAGES_DIR ${fixture_dir}/dist)
  tolvi_files_under(TOLVI_PAGES_DEPENDS ${fixture_dir}/dist)
endif()

if(EXISTS ${frontend_dir}/package.json AND EXISTS ${frontend_dir}/injected)
  set(TOLVI_BRIDGE_SCRIPT ${frontend_dir}/dist-injected/bridge.js)
  set(TOLVI_BRIDGE_DEPENDS ${stamp})
else()
  set(TOLVI_BRIDGE_SCRIPT ${fixture_dir}/dist-injected/bridge.js)
  set(TOLVI_BRIDGE_DEPENDS "")
endif()
message(STATUS "Embedding pages from ${TOLVI_PAGES_DIR}, bridge script ${TOLVI_BRIDGE_SCRIPT}")
