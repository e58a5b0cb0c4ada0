# Runs `npm run build` in FRONTEND_DIR unless its output was built from the same sources already:
# the dev and the sanitizer build trees, and the browser tests after them, share one front-end build.
# Called as: cmake -DNPM=… -DFRONTEND_DIR=… -P frontend_build.cmake
file(GLOB_RECURSE sources LIST_DIRECTORIES false
  ${FRONTEND_DIR}/src/* ${FRONTEND_DIR}/injected/* ${FRONTEND_DIR}/public/*)
file(GLOB config LIST_DIRECTORIES false
  ${FRONTEND_DIR}/*.json ${FRONTEND_DIR}/*.ts ${FRONTEND_DIR}/*.js ${FRONTEND_DIR}/*.mjs ${FRONTEND_DIR}/*.html)
list(APPEND sources ${config})
list(SORT sources)
set(digests "")
foreach(file IN LISTS sources)
  file(SHA256 ${file} digest)
  file(RELATIVE_PATH name ${FRONTEND_DIR} ${file})
  string(APPEND digests "${name} ${digest}\n")
endforeach()
string(SHA256 inputs "${digests}")

set(record ${FRONTEND_DIR}/node_modules/.tolvi-dist-inputs)
if(EXISTS ${record} AND EXISTS ${FRONTEND_DIR}/dist/index.html AND EXISTS ${FRONTEND_DIR}/dist-injected/bridge.js)
  file(READ ${record} built)
  if(built STREQUAL inputs)
    message(STATUS "The front end's build output is up to date")
    return()
  endif()
endif()
file(REMOVE ${record})
execute_process(COMMAND ${NPM} run build --silent WORKING_DIRECTORY ${FRONTEND_DIR} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "npm run build failed (${failed})")
endif()
file(WRITE ${record} ${inputs})
