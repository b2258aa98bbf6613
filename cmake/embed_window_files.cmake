# Writes the window's EmbeddedAssetTable as a C++ source: every file of
# DIRECTORY named in FILES ("|" between names) as one brotli stream at quality
# 9 with a 22-bit window, the hash source of every script (SHA-256 of its text
# with CR LF turned to LF, base64) in the shared list, and an empty list of
# its own for every page.

cmake_minimum_required(VERSION 3.25)

# The standard base64 form (RFC 4648, padded) of bytes given as hex digits.
function(hex_to_base64 hex out)
  set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
  string(LENGTH "${hex}" hex_length)
  set(text "")
  set(offset 0)
  while(offset LESS hex_length)
    math(EXPR remaining "(${hex_length} - ${offset}) / 2")
    set(group 0)
    foreach(i RANGE 0 2)
      set(byte 0)
      if(i LESS remaining)
        math(EXPR at "${offset} + 2 * ${i}")
        string(SUBSTRING "${hex}" ${at} 2 digits)
        math(EXPR byte "0x${digits}")
      endif()
      math(EXPR group "(${group} << 8) | ${byte}")
    endforeach()
    foreach(i RANGE 0 3)
      if(i GREATER remaining)
        string(APPEND text "=")
      else()
        math(EXPR index "(${group} >> (18 - 6 * ${i})) & 63")
        string(SUBSTRING "${alphabet}" ${index} 1 letter)
        string(APPEND text "${letter}")
      endif()
    endforeach()
    math(EXPR offset "${offset} + 6")
  endwhile()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

string(REPLACE "|" ";" files "${FILES}")
if(NOT "index.html" IN_LIST files)
  message(FATAL_ERROR "the window's files need an index.html: every unknown path is answered with it")
endif()
file(MAKE_DIRECTORY ${WORK})

set(arrays "")
set(file_entries "")
set(shared_entries "")
set(page_entries "")
set(index 0)
foreach(name IN LISTS files)
  set(source ${DIRECTORY}/${name})
  set(compressed ${WORK}/${name}.br)
  execute_process(COMMAND ${BROTLI} --force --quality=9 --lgwin=22 --output=${compressed} ${source}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "brotli could not compress ${source}")
  endif()
  file(READ ${compressed} hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND arrays "constexpr char kFile${index}[${size}] = {${bytes}};\n")
  string(APPEND file_entries "    {\"/${name}\", {kFile${index}, ${size}}},\n")

  if(name MATCHES "\\.js$")
    file(READ ${source} text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(SHA256 digest "${text}")
    hex_to_base64(${digest} digest64)
    string(APPEND shared_entries "    {CspHashKind::Script, \"'sha256-${digest64}'\"},\n")
  elseif(name MATCHES "\\.html$")
    string(APPEND page_entries "    {\"/${name}\", {}},\n")
  endif()
  math(EXPR index "${index} + 1")
endforeach()

file(WRITE ${OUTPUT}.new
"// Generated from the window's page files by cmake/embed_window_files.cmake; do not edit.
#include \"desktop/window_files.hpp\"

namespace tarn::desktop {
namespace {
using framework::CspHashKind;
using framework::CspHashSource;
using framework::EmbeddedFile;
using framework::PageHashes;

${arrays}
constexpr EmbeddedFile kFiles[] = {
${file_entries}};

constexpr CspHashSource kSharedHashes[] = {
${shared_entries}};

constexpr PageHashes kPageHashes[] = {
${page_entries}};
}  // namespace

const framework::EmbeddedAssetTable& window_files() {
  static constexpr framework::EmbeddedAssetTable table{kFiles, kSharedHashes, kPageHashes};
  return table;
}

}  // namespace tarn::desktop
")
file(RENAME ${OUTPUT}.new ${OUTPUT})
