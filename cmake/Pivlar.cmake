# Build helpers shared by every folder.

if(PIVLAR_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(PIVLAR_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-Wall -Wextra -Wno-unused-parameter)
  if(PIVLAR_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # A batch includes its sources, and GCC then takes each for a header:
    # a class of a source that uses the source's own unnamed namespace is
    # reported as if every file including it had its own copy of the class.
    # Only the batch includes a source, once.
    add_compile_options(-Wno-subobject-linkage)
  endif()
  if(PIVLAR_WERROR)
    add_compile_options(-Werror)
    # GCC 12 reports -Wrestrict inside the standard library's string code
    # where nothing overlaps; other compilers and versions do not.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
       AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
      add_compile_options(-Wno-restrict)
    endif()
  endif()
endif()

# Precompiled headers. Most of the compile time of a source goes to parsing
# headers it shares with its neighbours: Qt's widget headers in the window
# folders and their tests, the standard library's thread, memory and
# container headers and QtCore's string and file headers everywhere else.
# One target parses each set once for all of them. Only headers of Qt's and
# the compiler's own go in, never one of ours, so that a change of ours
# rebuilds no more than before; no widget header reaches a folder without
# windows this way.
set(PIVLAR_PCH_WIDGETS
  <QString> <QObject> <QTimer> <QPointer> <QImage> <QFont> <QFontMetrics> <QPainter>
  <QKeyEvent> <QMouseEvent> <QApplication> <QStyle> <QWidget> <QDialog> <QFrame> <QLabel>
  <QPushButton> <QCheckBox> <QRadioButton> <QLineEdit> <QComboBox> <QGroupBox> <QListWidget>
  <QPlainTextEdit> <QVBoxLayout> <QHBoxLayout> <QGridLayout>
  <algorithm> <functional> <memory> <string> <vector>)
set(PIVLAR_PCH_MODELS
  <algorithm> <array> <atomic> <chrono> <cmath> <condition_variable> <cstdint> <cstdio>
  <cstdlib> <cstring> <functional> <map> <memory> <mutex> <optional> <string> <string_view>
  <thread> <unordered_map> <utility> <vector>
  <QString> <QDir> <QFileInfo>)

# pivlar_pch(<name> LIBS <targets>... HEADERS <headers>...)
# A target that only compiles a precompiled header for others to reuse. It
# links what its users link that changes the compile (Qt's and GoogleTest's
# definitions), so that the compiler accepts the header for them.
function(pivlar_pch name)
  cmake_parse_arguments(ARG "" "" "LIBS;HEADERS" ${ARGN})
  set(src ${CMAKE_BINARY_DIR}/pch/${name}.cpp)
  file(CONFIGURE OUTPUT ${src} CONTENT "// Compiles the precompiled header that other targets reuse.\n")
  add_library(${name} OBJECT ${src})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTORCC OFF)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
endfunction()

# The window folders, the only ones that may use QtWidgets.
function(pivlar_is_window_folder name out)
  if(name MATCHES "^(ui|app)$" OR name MATCHES "_(dialogs|pages)$")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# pivlar_library(<name> [SUBDIRS <folders>...] [DEPS <targets>...] [ALONE <files>...])
# One static library per source folder: every .cpp/.h/.qrc directly in the folder.
# A folder with no sources yet becomes an interface library, so that the
# dependency graph is the same before and after its code lands. SUBDIRS names
# sub-folders whose files belong to the same library (app/ and ui/ keep their
# files in sub-folders by concern and stay one library each; a sub-folder
# that is a library of its own, such as spectrum/dialogs, is not named).
# With PIVLAR_UNITY_BUILD (every preset) the sources are compiled in batches,
# each batch one compile of its files one after the other: the headers they
# share (Qt's above all) are parsed once per batch instead of once per file,
# and every inline function and template they use is compiled once per batch.
# A batch parses its headers itself: a precompiled header would save a few
# seconds of it and cost more than that in loading the header's image for
# each batch, besides a compile of its own that every library would wait for.
# Every preset joins the same files in the same batches, so that what the
# tests build is what users build; scripts/check-batches holds every file to
# the rules of sharing one translation unit with any other file of its
# library, so that a file added or renamed, which moves the batches, breaks
# nothing. The files named after ALONE are compiled on their own: those that
# include a system header whose macros must not reach a neighbour (Xlib's).
function(pivlar_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;ALONE;SUBDIRS" ${ARGN})
  set(dirs ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(sub IN LISTS ARG_SUBDIRS)
    if(NOT IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${sub})
      message(FATAL_ERROR "pivlar_library(${name}): no sub-folder ${sub}")
    endif()
    list(APPEND dirs ${CMAKE_CURRENT_SOURCE_DIR}/${sub})
  endforeach()
  set(srcs)
  set(cpps)
  foreach(dir IN LISTS dirs)
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h ${dir}/*.qrc)
    list(APPEND srcs ${found})
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND cpps ${found})
  endforeach()
  set(target pivlar_${name})
  if(cpps)
    add_library(${target} STATIC ${srcs})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    if(PIVLAR_UNITY_BUILD)
      pivlar_batch(${target} ALONE ${ARG_ALONE})
    else()
      pivlar_is_window_folder(${name} windows)
      if(windows)
        target_precompile_headers(${target} REUSE_FROM pivlar_pch_widgets)
      else()
        target_precompile_headers(${target} REUSE_FROM pivlar_pch_models)
      endif()
    endif()
  else()
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# Sources of a target compiled in batches as pivlar_library's are, but for
# those named in <alone>, relative to the current source folder.
function(pivlar_batch target)
  cmake_parse_arguments(ARG "" "" "ALONE" ${ARGN})
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${PIVLAR_UNITY_BATCH_SIZE})
  foreach(alone ${ARG_ALONE})
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${alone})
      message(FATAL_ERROR "${target}: ALONE names ${alone}, which is not in the folder")
    endif()
    set_source_files_properties(${alone} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
endfunction()

# Test code (test programs, their helpers and probes) is compiled without
# optimisation: its own run time is small beside the code under test, which
# keeps its configuration's optimisation, and unoptimised it compiles in a
# fraction of the time. The sanitizers check it all the same.
function(pivlar_test_code target)
  target_compile_options(${target} PRIVATE -O0)
endfunction()

# pivlar_test_dir(<name> LABEL <label> [GUI] LIBS <targets>... [ALONE <files>...])
# One test program per tests/ folder, from every .cpp in it, compiled in
# batches as the libraries are (ALONE as there).
function(pivlar_test_dir name)
  cmake_parse_arguments(ARG "GUI" "LABEL" "LIBS;ALONE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT srcs)
    return()
  endif()
  set(target test_${name})
  add_executable(${target} ${srcs})
  if(ARG_GUI)
    target_link_libraries(${target} PRIVATE pivlar_testmain_gui)
  else()
    target_link_libraries(${target} PRIVATE pivlar_testmain_core)
  endif()
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} pivlar_testsupport GTest::gtest GTest::gmock)
  pivlar_test_code(${target})
  if(PIVLAR_UNITY_BUILD)
    pivlar_batch(${target} ALONE ${ARG_ALONE})
  endif()
  # No shared precompiled header here: Qt's test module defines the test's
  # own build folder on each test program's command line, and a header
  # compiled with another value is refused.
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${ARG_LABEL} TIMEOUT 300)
endfunction()

# pivlar_fuzz_target(<name> SOURCE <file> LIBS <targets>...)
# With the fuzz preset: a libFuzzer program. Otherwise: a program that runs
# every file of fuzz/corpus/<name> through the same entry point, as a test
# that also fails when the run leaves files in its temporary folder.
function(pivlar_fuzz_target name)
  cmake_parse_arguments(ARG "" "SOURCE" "LIBS" ${ARGN})
  set(target fuzz_${name})
  if(PIVLAR_FUZZ)
    add_executable(${target} ${ARG_SOURCE} ${PROJECT_SOURCE_DIR}/fuzz/FuzzSanitizerOptions.cpp)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
  else()
    # One driver, compiled once, for every target's entry point.
    if(NOT TARGET pivlar_fuzz_corpus_driver)
      add_library(pivlar_fuzz_corpus_driver STATIC ${PROJECT_SOURCE_DIR}/fuzz/CorpusDriver.cpp)
      set_target_properties(pivlar_fuzz_corpus_driver PROPERTIES AUTOMOC OFF)
      pivlar_test_code(pivlar_fuzz_corpus_driver)
    endif()
    add_executable(${target} ${ARG_SOURCE})
    target_link_libraries(${target} PRIVATE pivlar_fuzz_corpus_driver)
    pivlar_test_code(${target})
    if(PIVLAR_TESTS)
      add_test(NAME fuzz_corpus_${name}
               COMMAND ${CMAKE_COMMAND} -DDRIVER=$<TARGET_FILE:${target}>
                       -DCORPUS=${PROJECT_SOURCE_DIR}/fuzz/corpus/${name}
                       -DSCRATCH=${CMAKE_CURRENT_BINARY_DIR}/scratch_${name}
                       -P ${PROJECT_SOURCE_DIR}/cmake/RunFuzzCorpus.cmake)
      set_tests_properties(fuzz_corpus_${name} PROPERTIES LABELS unit TIMEOUT 300)
    endif()
  endif()
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
endfunction()

# pivlar_bench(<name> SOURCE <file> LIBS <targets>...)
function(pivlar_bench name)
  cmake_parse_arguments(ARG "" "SOURCE" "LIBS" ${ARGN})
  add_executable(bench_${name} ${ARG_SOURCE})
  target_link_libraries(bench_${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
endfunction()

if(PIVLAR_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
