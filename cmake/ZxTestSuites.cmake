# Included by ctest for every test program (see ZxTests.cmake): lists the
# program's suites when the program is newer than the last listing and adds
# one test per suite. Runs inside ctest, so only script commands are usable.

if(NOT EXISTS "${ZX_SUITES_EXECUTABLE}")
  # Not built: a test that fails and says so, rather than tests silently missing.
  add_test("${ZX_SUITES_PREFIX}:NOT_BUILT" "${ZX_SUITES_EXECUTABLE}")
  set_tests_properties("${ZX_SUITES_PREFIX}:NOT_BUILT" PROPERTIES LABELS "${ZX_SUITES_LABELS}")
  return()
endif()

if(NOT EXISTS "${ZX_SUITES_LIST}"
   OR NOT "${ZX_SUITES_LIST}" IS_NEWER_THAN "${ZX_SUITES_EXECUTABLE}"
   OR NOT "${ZX_SUITES_LIST}" IS_NEWER_THAN "${ZX_SUITES_INCLUDE}"
   OR NOT "${ZX_SUITES_LIST}" IS_NEWER_THAN "${CMAKE_CURRENT_LIST_FILE}")
  set(_zx_env "")
  foreach(_zx_entry IN LISTS ZX_SUITES_ENV)
    # VAR=set:VALUE and VAR=string_prepend:VALUE are the only forms used.
    string(REGEX REPLACE "^([^=]+)=[a-z_]+:(.*)$" "\\1=\\2" _zx_entry "${_zx_entry}")
    list(APPEND _zx_env "${_zx_entry}")
  endforeach()
  execute_process(
    COMMAND "${ZX_SUITES_CMAKE}" -E env ${_zx_env} "${ZX_SUITES_EXECUTABLE}" --zx_list_suites
    WORKING_DIRECTORY "${ZX_SUITES_WORKDIR}"
    TIMEOUT 120
    OUTPUT_VARIABLE _zx_out
    ERROR_VARIABLE _zx_err
    RESULT_VARIABLE _zx_rc)

  set(_zx_script "")
  if(NOT _zx_rc EQUAL 0)
    # The listing itself failed: one failing test that runs it again, so the
    # failure and its output show in the run instead of tests going missing.
    # Not kept: the next run lists again.
    file(REMOVE "${ZX_SUITES_LIST}")
    string(APPEND _zx_script
      "add_test([==[${ZX_SUITES_PREFIX}:LIST_FAILED]==] [==[${ZX_SUITES_EXECUTABLE}]==] --zx_list_suites)\n"
      "set_tests_properties([==[${ZX_SUITES_PREFIX}:LIST_FAILED]==] PROPERTIES"
      " WORKING_DIRECTORY [==[${ZX_SUITES_WORKDIR}]==] LABELS [==[${ZX_SUITES_LABELS}]==]"
      " ENVIRONMENT_MODIFICATION [==[${ZX_SUITES_ENV}]==] FIXTURES_REQUIRED zx_test_home)\n")
  else()
    string(REPLACE ";" "\\;" _zx_out "${_zx_out}")
    string(REPLACE "\n" ";" _zx_lines "${_zx_out}")
    foreach(_zx_line IN LISTS _zx_lines)
      # "zx-suite <name> [labels,...]"
      if(NOT _zx_line MATCHES "^zx-suite ([^ ]+)( ([^ ]*))?$")
        continue()
      endif()
      set(_zx_suite "${CMAKE_MATCH_1}")
      string(REPLACE "," ";" _zx_more "${CMAKE_MATCH_3}")
      set(_zx_labels ${ZX_SUITES_LABELS} ${_zx_more})
      list(REMOVE_DUPLICATES _zx_labels)
      list(REMOVE_ITEM _zx_labels "")
      set(_zx_name "${ZX_SUITES_PREFIX}:${_zx_suite}")
      # Without timings of an earlier run, the suites with a server go first
      # so that the slowest do not start last.
      set(_zx_cost 1)
      list(FIND _zx_labels e2e _zx_e2e)
      if(_zx_e2e GREATER -1)
        set(_zx_cost 100)
      endif()
      string(APPEND _zx_script
        "add_test([==[${_zx_name}]==] [==[${ZX_SUITES_EXECUTABLE}]==] [==[--gtest_filter=${_zx_suite}.*]==])\n"
        "set_tests_properties([==[${_zx_name}]==] PROPERTIES"
        " WORKING_DIRECTORY [==[${ZX_SUITES_WORKDIR}]==]"
        " LABELS [==[${_zx_labels}]==]"
        " TIMEOUT ${ZX_SUITES_TIMEOUT} COST ${_zx_cost}"
        " ENVIRONMENT_MODIFICATION [==[${ZX_SUITES_ENV}]==]"
        " FIXTURES_REQUIRED zx_test_home)\n")
    endforeach()
    file(WRITE "${ZX_SUITES_LIST}" "${_zx_script}")
  endif()
  if(NOT _zx_rc EQUAL 0)
    file(WRITE "${ZX_SUITES_LIST}.failed" "${_zx_script}")
    include("${ZX_SUITES_LIST}.failed")
    return()
  endif()
endif()

include("${ZX_SUITES_LIST}")
