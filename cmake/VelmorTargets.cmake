# Shared target helpers: every area is one static library, every test folder one test program.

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

# Test and benchmark programs carry no debug information of their own: the
# libraries' line tables (-g1 in the release preset) are all a crash report
# needs, and ~80 programs each linking every library would otherwise take
# gigabytes. The sanitizer builds keep it for its reports.
function(velmor_strip_program_debug target)
  if(NOT VELMOR_SANITIZE AND NOT VELMOR_SANITIZE_THREAD)
    target_link_options(${target} PRIVATE -Wl,--strip-debug)
  endif()
endfunction()

# Precompiled headers (VELMOR_PRECOMPILED_HEADERS): parsing Qt's and
# GoogleTest's headers took most of the compile time of a Qt source file or a
# test file. Only these library headers go in, never our own, so that a change
# to ours rebuilds no precompiled header; ccache caches the files that use
# them (see CMakeLists.txt for its settings).
set(VELMOR_PCH_STD <algorithm> <cstdint> <functional> <map> <memory> <optional> <string> <vector>)
set(VELMOR_PCH_QT
  <QAction> <QApplication> <QByteArray> <QColor> <QComboBox> <QCoreApplication> <QDialog> <QDir>
  <QFile> <QFileInfo> <QImage> <QJsonArray> <QJsonDocument> <QJsonObject> <QLabel> <QLineEdit>
  <QMainWindow> <QMenu> <QMouseEvent> <QPainter> <QPainterPath> <QPointer> <QPushButton>
  <QSettings> <QString> <QStringList> <QTextDocument> <QTimer> <QWidget>)
set(VELMOR_PCH_GTEST <gtest/gtest.h> <gmock/gmock.h>)

# velmor_precompile_headers(target QT|TEST|TEST_QT): one of the lists above.
function(velmor_precompile_headers target kind)
  if(NOT VELMOR_PRECOMPILED_HEADERS)
    return()
  endif()
  if(kind STREQUAL "QT")
    set(headers ${VELMOR_PCH_QT} ${VELMOR_PCH_STD})
  elseif(kind STREQUAL "TEST")
    set(headers ${VELMOR_PCH_GTEST} ${VELMOR_PCH_STD})
  else()
    set(headers ${VELMOR_PCH_GTEST} ${VELMOR_PCH_QT} <QSignalSpy> <QTemporaryDir> <QTest> ${VELMOR_PCH_STD})
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# velmor_add_area(NAME [DIRS dir...]): one static library from every .cpp below
# the current folder, or below the listed subfolders of it. The sanitizer
# build makes them shared: a hundred test programs each holding its own
# sanitized copy of the libraries would take tens of gigabytes.
set(VELMOR_AREA_LIBRARY_TYPE STATIC CACHE STRING "STATIC or SHARED: how velmor_add_area builds its libraries")
set_property(CACHE VELMOR_AREA_LIBRARY_TYPE PROPERTY STRINGS STATIC SHARED)
function(velmor_add_area name)
  cmake_parse_arguments(ARG "" "" "DIRS" ${ARGN})
  set(patterns "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(ARG_DIRS)
    list(TRANSFORM ARG_DIRS PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/" OUTPUT_VARIABLE patterns)
    list(TRANSFORM patterns APPEND "/*.cpp")
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" ${patterns})
  # A program's entry lives in a program/ subfolder and stays out of the library.
  list(FILTER sources EXCLUDE REGEX "(^|/)program/")
  list(TRANSFORM sources PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/")
  if(NOT sources)
    # An area whose first code has not landed yet still links.
    set(sources "${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp")
    file(WRITE "${sources}" "")
  endif()
  add_library(${name} ${VELMOR_AREA_LIBRARY_TYPE} ${sources})
  # No <name>_EXPORTS definition: nothing reads it, and the objects stay those of the static build.
  set_target_properties(${name} PROPERTIES DEFINE_SYMBOL "")
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  velmor_target_defaults(${name})
endfunction()

# Test programs: one per folder, from the *_test.cpp files in it and in its
# subfolders (tests/<area> makes test_<area>, tests/<area>/canvas makes
# test_<area>_canvas, and tests/<area>/window/layers joins test_<area>_window).
# Each file is an object library of its own, named test_<area>_<file stem>, so
# that what one file needs (a definition, a library, a program it starts) is
# given to it by that name and reaches its program's link. CTest lists every
# test of a program and runs each in a process of its own; run by hand, a
# program runs all its tests in one process, in any order.
#
# velmor_add_tests(area [QT] LIBS ...): QT links the test main that makes the
# QApplication (tests/support/qt_test_main.cpp).
function(velmor_add_tests area)
  cmake_parse_arguments(ARG "QT" "" "LIBS" ${ARGN})
  if(ARG_QT)
    set(main velmor_test_main_qt)
    # Qt's test library defines the source and build folders of the target
    # that compiles, so a precompiled header serves only its own folder: each
    # area with Qt tests makes its own.
    set(pch velmor_pch_test_qt_${area})
    if(VELMOR_PRECOMPILED_HEADERS AND NOT TARGET ${pch})
      add_library(${pch} OBJECT "${PROJECT_SOURCE_DIR}/cmake/velmor_pch.cpp")
      # Compiled with the area's libraries' definitions (QT_NETWORK_LIB among
      # them), or the compiler refuses the header for the area's files.
      target_link_libraries(${pch} PRIVATE ${ARG_LIBS} velmor_test_main_qt GTest::gtest GTest::gmock)
      velmor_target_defaults(${pch})
      velmor_precompile_headers(${pch} TEST_QT)
    endif()
  else()
    set(main GTest::gtest_main)
    set(pch velmor_pch_test)
  endif()
  file(GLOB_RECURSE test_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
  foreach(source IN LISTS test_sources)
    get_filename_component(stem "${source}" NAME_WE)
    get_filename_component(folder "${source}" DIRECTORY)
    file(RELATIVE_PATH sub_folder "${CMAKE_CURRENT_SOURCE_DIR}" "${folder}")
    string(REGEX REPLACE "/.*$" "" sub_folder "${sub_folder}")
    set(program "test_${area}")
    if(sub_folder)
      string(APPEND program "_${sub_folder}")
    endif()
    set(target "test_${area}_${stem}")
    add_library(${target} OBJECT "${source}")
    velmor_target_defaults(${target})
    target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} ${main} GTest::gtest GTest::gmock)
    target_compile_definitions(${target} PRIVATE VELMOR_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
    if(VELMOR_PRECOMPILED_HEADERS)
      target_precompile_headers(${target} REUSE_FROM ${pch})
    endif()
    set_target_properties(${target} PROPERTIES VELMOR_TEST_PROGRAM ${program})
    set_property(DIRECTORY APPEND PROPERTY VELMOR_TEST_FILES ${target})
  endforeach()
  # The programs are linked once the folder's CMakeLists.txt has said what single files need.
  cmake_language(DEFER CALL velmor_link_test_programs)
endfunction()

# velmor_test_program_of_its_own(<file target>): the file's tests make a program
# of their own, <folder program>_<file stem>; say why where it is called.
function(velmor_test_program_of_its_own target)
  get_target_property(program ${target} VELMOR_TEST_PROGRAM)
  get_target_property(source ${target} SOURCES)
  get_filename_component(stem "${source}" NAME_WE)
  set_target_properties(${target} PROPERTIES VELMOR_TEST_PROGRAM "${program}_${stem}")
endfunction()

# velmor_test_environment(<file target> NAME=VALUE ...): CTest runs the tests of
# that file with these variables set. The tests are found by the suite names
# the file's TEST lines start.
function(velmor_test_environment target)
  set_property(TARGET ${target} APPEND PROPERTY VELMOR_TEST_ENVIRONMENT ${ARGN})
endfunction()

set(VELMOR_TEST_ENVIRONMENT "QT_QPA_PLATFORM=offscreen")

# The gtest filter that selects the tests of one file: every suite it starts,
# plain, value-parameterised (Prefix/Suite.Name) and typed (Suite/0.Name).
function(velmor_test_file_filter out source)
  file(STRINGS "${source}" lines REGEX "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)[ \t]*\\(")
  set(filter)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*[A-Z_]+[ \t]*\\([ \t]*([A-Za-z0-9_]+).*$" "\\1" suite "${line}")
    list(APPEND filter "${suite}.*" "*/${suite}.*" "${suite}/*")
  endforeach()
  list(REMOVE_DUPLICATES filter)
  list(JOIN filter ":" filter)
  set(${out} "${filter}" PARENT_SCOPE)
endfunction()

function(velmor_link_test_programs)
  get_property(files DIRECTORY PROPERTY VELMOR_TEST_FILES)
  set(programs)
  foreach(target IN LISTS files)
    get_target_property(program ${target} VELMOR_TEST_PROGRAM)
    list(APPEND programs ${program})
    list(APPEND files_of_${program} ${target})
  endforeach()
  list(REMOVE_DUPLICATES programs)
  foreach(program IN LISTS programs)
    add_executable(${program})
    target_link_libraries(${program} PRIVATE ${files_of_${program}})
    velmor_target_defaults(${program})
    velmor_strip_program_debug(${program})
    # Files with variables of their own are listed apart, the rest together.
    set(excluded)
    foreach(target IN LISTS files_of_${program})
      get_target_property(environment ${target} VELMOR_TEST_ENVIRONMENT)
      if(NOT environment)
        continue()
      endif()
      get_target_property(source ${target} SOURCES)
      velmor_test_file_filter(filter "${source}")
      list(APPEND excluded "${filter}")
      gtest_discover_tests(${program} DISCOVERY_TIMEOUT 60 TEST_FILTER "${filter}" TEST_LIST ${target}_TESTS)
      set(properties "${CMAKE_CURRENT_BINARY_DIR}/${target}_properties.cmake")
      file(WRITE "${properties}" "if(DEFINED ${target}_TESTS)\n  set_tests_properties(\${${target}_TESTS} PROPERTIES ENVIRONMENT \"${VELMOR_TEST_ENVIRONMENT};${environment}\")\nendif()\n")
      set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${properties}")
    endforeach()
    set(filter)
    if(excluded)
      list(JOIN excluded ":" filter)
      set(filter TEST_FILTER "-${filter}")
    endif()
    gtest_discover_tests(${program} DISCOVERY_TIMEOUT 60 ${filter}
      PROPERTIES ENVIRONMENT "${VELMOR_TEST_ENVIRONMENT}")
  endforeach()
endfunction()

# velmor_add_benchmarks(area LIBS ...): one benchmark program per folder, as the
# test programs are (bench/<folder> makes bench_<folder>); each file is an object
# library of its own, bench_<area>_<file stem>. --benchmark_filter picks one.
function(velmor_add_benchmarks area)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE bench_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_bench.cpp")
  set(programs)
  foreach(source IN LISTS bench_sources)
    get_filename_component(stem "${source}" NAME_WE)
    get_filename_component(folder "${source}" DIRECTORY)
    file(RELATIVE_PATH sub_folder "${CMAKE_CURRENT_SOURCE_DIR}" "${folder}")
    string(REPLACE "/" "_" sub_folder "${sub_folder}")
    if(NOT sub_folder)
      set(sub_folder "${area}")
    endif()
    set(program "bench_${sub_folder}")
    set(target "bench_${area}_${stem}")
    add_library(${target} OBJECT "${source}")
    velmor_target_defaults(${target})
    target_include_directories(${target} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} benchmark::benchmark_main)
    list(APPEND programs ${program})
    list(APPEND files_of_${program} ${target})
  endforeach()
  list(REMOVE_DUPLICATES programs)
  foreach(program IN LISTS programs)
    add_executable(${program})
    target_link_libraries(${program} PRIVATE ${files_of_${program}})
    velmor_target_defaults(${program})
    velmor_strip_program_debug(${program})
  endforeach()
endfunction()

# velmor_floors_of(<out> <area>): the libraries of src/floors.txt whose folders
# lie in src/<area>/, lowest floor first; for each library <lib>,
# <lib>_FOLDERS holds its folders relative to src/<area>/.
function(velmor_floors_of out area)
  set(table "${PROJECT_SOURCE_DIR}/src/floors.txt")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${table}")
  file(STRINGS "${table}" lines)
  set(libraries)
  set(library)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*$" "" line "${line}")
    if(line MATCHES "^[ \t]*$")
      continue()
    endif()
    string(REGEX MATCHALL "[^ \t]+" fields "${line}")
    if(line MATCHES "^[0-9]")
      list(POP_FRONT fields floor library)
    elseif(NOT library)
      message(FATAL_ERROR "${table}: a continued line before any library: ${line}")
    endif()
    foreach(folder IN LISTS fields)
      if(folder MATCHES "^${area}/(.+)$")
        if(NOT library IN_LIST libraries)
          list(APPEND libraries ${library})
        endif()
        list(APPEND ${library}_FOLDERS "${CMAKE_MATCH_1}")
      endif()
    endforeach()
  endforeach()
  foreach(library IN LISTS libraries)
    set(${library}_FOLDERS "${${library}_FOLDERS}" PARENT_SCOPE)
  endforeach()
  set(${out} "${libraries}" PARENT_SCOPE)
endfunction()
