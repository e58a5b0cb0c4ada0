# Compiling files into the program with the embed tool (tools/embed).

# tolvi_embed_table(<target> DIRECTORY <dir> FUNCTION <ns::function> [DEPENDS ...]): a library whose
# one function returns every file under <dir> as an assets::AssetTable.
function(tolvi_embed_table target)
  cmake_parse_arguments(ARG "" "DIRECTORY;FUNCTION" "DEPENDS" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND tolvi_embed table ${ARG_DIRECTORY} ${out} ${ARG_FUNCTION}
    DEPENDS tolvi_embed ${ARG_DEPENDS}
    COMMENT "Embedding ${ARG_DIRECTORY}")
  add_library(${target} STATIC ${out})
  target_link_libraries(${target} PUBLIC tolvi_assets)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src)
endfunction()

# tolvi_embed_text(<target> FILE <file> FUNCTION <ns::function> [DEPENDS ...]): a library whose one
# function returns the file's text as a std::string_view.
function(tolvi_embed_text target)
  cmake_parse_arguments(ARG "" "FILE;FUNCTION" "DEPENDS" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND tolvi_embed text ${ARG_FILE} ${out} ${ARG_FUNCTION}
    DEPENDS tolvi_embed ${ARG_FILE} ${ARG_DEPENDS}
    COMMENT "Embedding ${ARG_FILE}")
  add_library(${target} STATIC ${out})
endfunction()

# The files of a directory tree, for a custom command to depend on.
function(tolvi_files_under out dir)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${dir}/*)
  set(${out} ${files} PARENT_SCOPE)
endfunction()
