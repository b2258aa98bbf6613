# The Windows build (cross-compiled with mingw-w64, see mingw-w64-x86_64.cmake).
# The TLS and cryptography libraries are not packaged for mingw-w64 here, so
# only what needs neither is built: the common library, the Windows platform
# files and their tests, with GoogleTest from Debian's sources.

# Header-only libraries come from the build machine's /usr/include, each
# linked into a folder of its own so that the Linux C headers stay out of reach.
set(host_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${host_headers})
foreach(library boost nlohmann spdlog fmt)
  if(NOT EXISTS ${host_headers}/${library})
    file(CREATE_LINK /usr/include/${library} ${host_headers}/${library} SYMBOLIC)
  endif()
endforeach()

add_compile_definitions(_WIN32_WINNT=0x0A00)
# Whole programs, so that wine needs no mingw runtime DLLs beside them.
add_link_options(-static)

set(sources_root ${PROJECT_SOURCE_DIR}/src)
set(tests_root ${PROJECT_SOURCE_DIR}/tests)

file(GLOB common_sources CONFIGURE_DEPENDS ${sources_root}/common/*.cpp)
list(REMOVE_ITEM common_sources ${sources_root}/common/boost_ssl_impl.cpp)
list(FILTER common_sources EXCLUDE REGEX "_linux\\.cpp$")
add_library(tarn_common STATIC ${common_sources})
target_include_directories(tarn_common PUBLIC ${sources_root})
target_include_directories(tarn_common SYSTEM PUBLIC ${host_headers})
target_compile_definitions(tarn_common PUBLIC
  BOOST_ASIO_SEPARATE_COMPILATION
  BOOST_BEAST_SEPARATE_COMPILATION
  BOOST_ASIO_NO_DEPRECATED
  BOOST_URL_NO_LIB
  JSON_USE_IMPLICIT_CONVERSIONS=0
  SPDLOG_HEADER_ONLY
  FMT_HEADER_ONLY)
target_link_libraries(tarn_common PUBLIC ws2_32 mswsock bcrypt)

# The Windows platform files of the other components (the common library has
# its own), with the little they need of their components: the portable files
# whose Windows behaviour the tests check are built with them.
file(GLOB_RECURSE platform_sources CONFIGURE_DEPENDS ${sources_root}/*_windows.cpp)
list(FILTER platform_sources EXCLUDE REGEX "/common/")
add_library(tarn_windows_platform STATIC ${platform_sources}
  ${sources_root}/crypto/error.cpp
  ${sources_root}/server/http/web_file_cache.cpp
  ${sources_root}/desktop/app/directories.cpp)
target_link_libraries(tarn_windows_platform PUBLIC tarn_common bcrypt ntdll shell32 advapi32)

if(NOT TARN_BUILD_TESTS)
  return()
endif()

add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# A program that waits until its standard input ends; the process table tests
# start it under the League client's name with a known command line.
add_executable(tarn_idle_process_windows ${tests_root}/programs/idle_process_windows.cpp)

# The common suite, and one suite for the platform files: the tests written for
# every platform and those that read Windows' own records back.
file(GLOB common_tests CONFIGURE_DEPENDS ${tests_root}/common/*.cpp)
list(FILTER common_tests EXCLUDE REGEX "_(linux|windows)_test\\.cpp$")
add_executable(common_tests ${common_tests} ${tests_root}/support/log_capture.cpp)
target_include_directories(common_tests PRIVATE ${tests_root})
target_link_libraries(common_tests PRIVATE tarn_common GTest::gtest_main)

file(GLOB_RECURSE platform_tests CONFIGURE_DEPENDS ${tests_root}/*_windows_test.cpp)
add_executable(platform_tests ${platform_tests}
  ${tests_root}/crypto/random_test.cpp
  ${tests_root}/assets/durable_file_test.cpp
  ${tests_root}/server/http/file_stat_test.cpp
  ${tests_root}/server/http/web_file_cache_test.cpp
  ${tests_root}/desktop/framework/stack_thread_test.cpp)
target_include_directories(platform_tests PRIVATE ${tests_root})
target_link_libraries(platform_tests PRIVATE tarn_windows_platform GTest::gtest_main)
add_dependencies(platform_tests tarn_idle_process_windows)
target_compile_definitions(platform_tests PRIVATE
  TARN_IDLE_PROCESS_NAME="$<TARGET_FILE_NAME:tarn_idle_process_windows>")
# scripts/test-windows runs both suites under wine64.
