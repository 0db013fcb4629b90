# One folder, one library, one test binary. Sources are picked up by glob so
# that adding a unit means adding its two files and nothing else.

include(ZxTests)

# zx_unity(<target>...): with ZX_UNITY, the target's sources are compiled in
# batches, each batch one translation unit: the Qt, gtest and sanitizer-heavy
# headers every file includes are then parsed and instantiated once per batch
# instead of once per file. Names with internal linkage (anonymous namespaces,
# static functions, file-local macros) share a batch with those of the other
# files, so they must not repeat within a target; a file that cannot share
# sets SKIP_UNITY_BUILD_INCLUSION.
function(zx_unity)
  if(NOT ZX_UNITY)
    return()
  endif()
  foreach(_target IN LISTS ARGN)
    set_target_properties(${_target} PROPERTIES
      UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ZX_UNITY_BATCH_SIZE})
    # Included into a batch, a source file looks like a header to GCC, which
    # then warns about every test fixture kept in an anonymous namespace.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${_target} PRIVATE -Wno-subobject-linkage)
    endif()
  endforeach()
endfunction()

# zx_add_library(NAME <target> [GUI] [DEPS <targets...>])
# GUI: the tests run under a QApplication (offscreen) instead of a QCoreApplication.
function(zx_add_library)
  cmake_parse_arguments(ARG "GUI" "NAME" "DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  file(GLOB _qrc CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.qrc")
  if(NOT _src)
    return()
  endif()
  add_library(${ARG_NAME} STATIC ${_src} ${_qrc})
  zx_unity(${ARG_NAME})
  target_include_directories(${ARG_NAME} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${ARG_NAME} PUBLIC ${ARG_DEPS})
  if(ZX_TESTS AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/tests")
    file(GLOB _tsrc CONFIGURE_DEPENDS
         "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.h")
    if(_tsrc)
      add_executable(${ARG_NAME}_tests ${_tsrc})
      zx_unity(${ARG_NAME}_tests)
      if(ARG_GUI)
        target_link_libraries(${ARG_NAME}_tests PRIVATE ${ARG_NAME} zxtestmain_gui)
      else()
        target_link_libraries(${ARG_NAME}_tests PRIVATE ${ARG_NAME} zxtestmain_core)
      endif()
      target_compile_options(${ARG_NAME}_tests PRIVATE
        -include "${PROJECT_SOURCE_DIR}/testsupport/QtPrinters.h")
      # The undefined-behaviour checks watch the code under test, which the
      # libraries carry; on the test files themselves (gtest's assertion
      # macros, fixtures) they doubled the compile time for nothing they could
      # find. Address checks stay: a test's own buffer overrun is a finding.
      # A failing assertion names its file and line by itself, so the test
      # files go without line tables too (a third of what is left of their
      # compile time); a sanitizer's report still names their functions.
      if(ZX_SANITIZE)
        target_compile_options(${ARG_NAME}_tests PRIVATE -fno-sanitize=undefined -g0)
      endif()
      target_compile_definitions(${ARG_NAME}_tests PRIVATE
        ZX_SOURCE_DIR="${PROJECT_SOURCE_DIR}" ZX_BINARY_DIR="${PROJECT_BINARY_DIR}")
      if(ARG_GUI)
        zx_add_test_suites(${ARG_NAME}_tests LABELS gui)
      else()
        zx_add_test_suites(${ARG_NAME}_tests)
      endif()
    endif()
  endif()
endfunction()

# zx_widget_pch(<target>...): the widget headers nearly every form, page and
# their tests include, parsed once per target instead of once per file (it
# takes about a third off the compile time of the big widget libraries).
function(zx_widget_pch)
  foreach(_target IN LISTS ARGN)
    if(TARGET ${_target})
      target_precompile_headers(${_target} PRIVATE
        <QAction> <QApplication> <QHBoxLayout> <QLabel> <QLineEdit> <QMenu> <QPushButton> <QString>
        <QToolBar> <QVBoxLayout> <QWidget> <vector> <functional> <memory>)
    endif()
  endforeach()
endfunction()
