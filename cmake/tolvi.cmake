# Shared compile settings and the one helper every module and test uses.

add_library(tolvi_options INTERFACE)
target_compile_options(tolvi_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
  -Wunused -Woverloaded-virtual -Wno-missing-field-initializers -Wnull-dereference -Wimplicit-fallthrough
  $<$<BOOL:${TOLVI_WERROR}>:-Werror>)
target_include_directories(tolvi_options INTERFACE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR})
if(TOLVI_SANITIZE)
  target_compile_options(tolvi_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
  target_link_options(tolvi_options INTERFACE -fsanitize=address,undefined)
endif()
# Edges for AFL++: GCC calls the coverage hook of tests/fuzz/afl_coverage.cpp at every block, and
# AFL++'s runtime takes the comparisons it reports when cmplog is asked for (afl-fuzz -c 0).
if(TOLVI_FUZZ)
  target_compile_options(tolvi_options INTERFACE -fsanitize-coverage=trace-pc,trace-cmp)
endif()
if(TOLVI_TSAN)
  # -Wno-tsan: Asio's fenced blocks use atomic_thread_fence, which GCC warns ThreadSanitizer ignores.
  target_compile_options(tolvi_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer -Wno-tsan)
  target_link_options(tolvi_options INTERFACE -fsanitize=thread)
endif()

# With TOLVI_ONE_UNIT_MODULES each module and each test program is compiled as one translation
# unit: its files share their headers' heavy templates (JSON, Asio, fmt, GoogleMock), which are then
# compiled once instead of once a file. So a file's own names must be unique within its target
# (what several files share goes in a header of the module). A module's file that only some programs
# link stays an object of its own (SKIP_UNITY_BUILD_INCLUSION), so that the others do not carry it.
# The release build compiles modules file by file: its program links only the objects it uses. The
# dev build compiles every file on its own too, so that compile_commands.json names each source and
# test file (what clangd and clang-tidy read). GCC takes the included files for headers and would
# warn about their types from the anonymous namespace, which are local to the one unit all the same.
function(tolvi_one_unit target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
endfunction()

# tolvi_module(<name> SOURCES ... [DEPS ...]): one static library a module folder.
function(tolvi_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  if(TOLVI_ONE_UNIT_MODULES)
    tolvi_one_unit(${name})
  endif()
  target_link_libraries(${name} PUBLIC tolvi_options ${ARG_DEPS})
endfunction()

# Every program the unit tests run, so that a build can make just these (the test command's
# sanitizer build, which runs every test but the system tests).
add_custom_target(tolvi_unit_tests)

# tolvi_test(<name> SOURCES ... [DEPS ...] [LABELS ...]): one GoogleTest program, registered with ctest.
function(tolvi_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(TOLVI_ONE_UNIT_MODULES)
    tolvi_one_unit(${name})
  endif()
  add_dependencies(tolvi_unit_tests ${name})
  target_link_libraries(${name} PRIVATE tolvi_options ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "unit;${ARG_LABELS}")
endfunction()

# Source paths in panic reports and log lines are relative to the project.
target_compile_options(tolvi_options INTERFACE -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=)
