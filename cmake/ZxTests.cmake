# How test programs become ctest tests.
#
# A test program runs one ctest test per gtest suite (--gtest_filter=Suite.*):
# starting a sanitized process costs more than most cases, and the suites that
# need a zx-server start it once for all their cases. The suites are listed at
# ctest time, when the program is newer than the last listing, by the script
# cmake/ZxTestSuites.cmake; a suite of a new test file needs no re-configure.
#
# Every test carries the environment a test run needs (offscreen Qt, the
# sanitizer options with the leak suppressions, its own XDG folders and the
# database template cache), so a bare `ctest` behaves as scripts/test does.

set(ZX_TEST_HOME "${PROJECT_BINARY_DIR}/test-home")

# The environment of every test, as ENVIRONMENT_MODIFICATION entries: the
# sanitizer defaults go first so that options the caller exported win.
function(zx_test_environment_entries out)
  set(_env
    "QT_QPA_PLATFORM=set:offscreen"
    # The leak check at exit walks the dynamic TLS blocks it saw handed out;
    # once Firebird has unloaded a module of its own (it loads and drops its
    # UDF helper library), a stale block can crash that walk and fail a test
    # that passed. Those blocks belong to the loader, not to us.
    #
    # A small quarantine and no fill of fresh blocks: with the defaults every
    # allocation of a GUI test and its zx-server touched new pages (a quarter
    # of a suite's time went to page faults and memset); a use after free is
    # still caught while the block sits in the last 8 MB freed.
    #
    # Freed pages stay with the process: handing them back to the system
    # flushed the page tables of every processor the process ran on, a third
    # of an end-to-end suite's system time; a test program lives for a minute.
    "ASAN_OPTIONS=string_prepend:detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0:quarantine_size_mb=8:max_malloc_fill_size=0:allocator_release_to_os_interval_ms=-1:"
    "LSAN_OPTIONS=string_prepend:suppressions=${PROJECT_SOURCE_DIR}/lsan.supp:print_suppressions=0:"
    "UBSAN_OPTIONS=string_prepend:print_stacktrace=1:halt_on_error=1:"
    # The same fonts whatever the machine has (testsupport/fonts.conf).
    "FONTCONFIG_FILE=set:${PROJECT_SOURCE_DIR}/testsupport/fonts.conf"
    # Tests must not read or write the user's own folders.
    "XDG_DATA_HOME=set:${ZX_TEST_HOME}/data"
    "XDG_CONFIG_HOME=set:${ZX_TEST_HOME}/config"
    "XDG_CACHE_HOME=set:${ZX_TEST_HOME}/cache"
    # Databases built from the same scripts are copied from the first one of the run.
    "ZX_DB_TEMPLATE_CACHE=set:${ZX_TEST_HOME}/db-templates"
    # The run's databases leave their writes to the system's cache instead of
    # waiting for the disk at every commit (zx-server's own databases wait).
    "ZX_TEST_UNSYNCED_WRITES=set:1"
    # Where each test program keeps the lock folder of its embedded engine
    # (testsupport/TestMain.cpp).
    "ZX_TEST_LOCK_HOME=set:${ZX_TEST_HOME}/engine-lock")
  set(${out} "${_env}" PARENT_SCOPE)
endfunction()

# Every run starts from empty folders, so that a changed server never reuses
# an old database template and no test sees what an earlier run left.
function(_zx_add_test_home_fixture)
  get_property(_done GLOBAL PROPERTY ZX_TEST_HOME_FIXTURE)
  if(_done)
    return()
  endif()
  set_property(GLOBAL PROPERTY ZX_TEST_HOME_FIXTURE ON)
  add_test(NAME zx.fresh-test-home
    COMMAND "${CMAKE_COMMAND}" -DHOME=${ZX_TEST_HOME} -P "${PROJECT_SOURCE_DIR}/cmake/ZxTestHome.cmake")
  set_tests_properties(zx.fresh-test-home PROPERTIES FIXTURES_SETUP zx_test_home LABELS setup)
endfunction()

# zx_test_environment(<tests...>): gives tests added with add_test the
# environment and the fresh folders of the test run.
function(zx_test_environment)
  _zx_add_test_home_fixture()
  zx_test_environment_entries(_env)
  set_tests_properties(${ARGN} PROPERTIES
    ENVIRONMENT_MODIFICATION "${_env}"
    FIXTURES_REQUIRED zx_test_home)
endfunction()

# zx_add_test_suites(<target> [LABELS <labels...>] [TIMEOUT <seconds>])
# Registers the gtest program <target> as one ctest test per suite, named
# <prefix>:<Suite> where the prefix is the target without "_tests". Each test
# is labelled with the prefix, the LABELS given and the labels the program
# declares for the suite (ZX_SUITE_LABELS, such as e2e).
function(zx_add_test_suites target)
  cmake_parse_arguments(ARG "" "TIMEOUT" "LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  string(REGEX REPLACE "_tests$" "" _prefix "${target}")
  # A test program starts once per suite. As a position-independent executable
  # the loader spends about 40 % of a sanitized start on its 1.9 million
  # relative relocations; linked at a fixed address it has none.
  target_link_options(${target} PRIVATE -no-pie)
  _zx_add_test_home_fixture()
  zx_test_environment_entries(_env)

  set(_base "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  # Each value as a bracket argument: paths and lists pass unchanged.
  set(_content "")
  foreach(_pair
      "ZX_SUITES_CMAKE|${CMAKE_COMMAND}"
      "ZX_SUITES_EXECUTABLE|$<TARGET_FILE:${target}>"
      "ZX_SUITES_LIST|${_base}_suites.cmake"
      "ZX_SUITES_INCLUDE|${_base}_include.cmake"
      "ZX_SUITES_PREFIX|${_prefix}"
      "ZX_SUITES_WORKDIR|${CMAKE_CURRENT_BINARY_DIR}"
      "ZX_SUITES_LABELS|${_prefix};${ARG_LABELS}"
      "ZX_SUITES_TIMEOUT|${ARG_TIMEOUT}"
      "ZX_SUITES_ENV|${_env}")
    string(FIND "${_pair}" "|" _bar)
    string(SUBSTRING "${_pair}" 0 ${_bar} _var)
    math(EXPR _from "${_bar} + 1")
    string(SUBSTRING "${_pair}" ${_from} -1 _value)
    string(APPEND _content "set(${_var} [==[${_value}]==])\n")
  endforeach()
  string(APPEND _content "include([==[${PROJECT_SOURCE_DIR}/cmake/ZxTestSuites.cmake]==])\n")
  file(GENERATE OUTPUT "${_base}_include.cmake" CONTENT "${_content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_base}_include.cmake")
endfunction()
