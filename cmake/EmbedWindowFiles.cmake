# tarn_embed_window_files(target directory): compresses every file of the
# directory with brotli (quality 9, 22-bit window) into a generated source of
# `target` that defines the window's EmbeddedAssetTable, with the SHA-256 hash
# source of each script, and links the brotli decoder that serves them.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
find_program(TARN_BROTLI brotli REQUIRED)

function(tarn_embed_window_files target directory)
  file(GLOB window_files CONFIGURE_DEPENDS LIST_DIRECTORIES false RELATIVE ${directory} ${directory}/*)
  list(SORT window_files)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/window_files.cpp)
  set(inputs ${window_files})
  list(TRANSFORM inputs PREPEND ${directory}/)
  # The list travels as one argument with "|" between the names.
  string(JOIN "|" names ${window_files})
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DBROTLI=${TARN_BROTLI} -DDIRECTORY=${directory} -DFILES=${names}
            -DWORK=${CMAKE_CURRENT_BINARY_DIR}/window_files -DOUTPUT=${output}
            -P ${PROJECT_SOURCE_DIR}/cmake/embed_window_files.cmake
    DEPENDS ${inputs} ${PROJECT_SOURCE_DIR}/cmake/embed_window_files.cmake
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
  target_link_libraries(${target} PRIVATE PkgConfig::BROTLIDEC)
endfunction()
