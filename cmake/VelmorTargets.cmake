# Shared target helpers: every area is one static library, every test file one test program.

set(VELMOR_WARNING_FLAGS -Wall -Wextra)

function(velmor_target_defaults target)
  target_compile_options(${target} PRIVATE ${VELMOR_WARNING_FLAGS})
  if(VELMOR_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
  if(VELMOR_SANITIZE_THREAD)
    target_compile_options(${target} PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=thread)
  endif()
endfunction()

# Each of the ~200 test and benchmark programs links every static library; with
# their debug information a release tree takes over 12 GB. The sanitizer builds
# keep it for their reports.
function(velmor_strip_program_debug target)
  if(NOT VELMOR_SANITIZE AND NOT VELMOR_SANITIZE_THREAD)
    target_link_options(${target} PRIVATE -Wl,--strip-debug)
  endif()
endfunction()

# velmor_add_area(NAME dir): one static library from every .cpp below the folder.
function(velmor_add_area name)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}"
    "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  # A program's entry lives in a program/ subfolder and stays out of the library.
  list(FILTER sources EXCLUDE REGEX "(^|/)program/")
  list(TRANSFORM sources PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/")
  if(NOT sources)
    # An area whose first code has not landed yet still links.
    set(sources "${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp")
    file(WRITE "${sources}" "")
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  velmor_target_defaults(${name})
endfunction()

# velmor_add_tests(area LIBS ...): one test program per *_test.cpp in the current folder.
function(velmor_add_tests area)
  cmake_parse_arguments(ARG "QT" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE test_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
  foreach(source IN LISTS test_sources)
    get_filename_component(stem "${source}" NAME_WE)
    set(target "test_${area}_${stem}")
    add_executable(${target} "${source}")
    velmor_target_defaults(${target})
    velmor_strip_program_debug(${target})
    target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
    if(ARG_QT)
      target_link_libraries(${target} PRIVATE ${ARG_LIBS} velmor_test_main_qt GTest::gtest GTest::gmock)
    else()
      target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest_main GTest::gmock)
    endif()
    target_compile_definitions(${target} PRIVATE
      VELMOR_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endforeach()
endfunction()

# velmor_add_benchmarks(LIBS ...): one benchmark program per *_bench.cpp in the current folder.
function(velmor_add_benchmarks area)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE bench_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_bench.cpp")
  foreach(source IN LISTS bench_sources)
    get_filename_component(stem "${source}" NAME_WE)
    set(target "bench_${area}_${stem}")
    add_executable(${target} "${source}")
    velmor_target_defaults(${target})
    velmor_strip_program_debug(${target})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} benchmark::benchmark_main)
  endforeach()
endfunction()
