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
    # One ctest test for the suites given: named after them all (joined by
    # ",", so that ctest -R finds a suite in its group), running their cases.
    macro(_zx_add_suites_test _zx_suites _zx_test_labels _zx_cost)
      string(REPLACE ";" "," _zx_name "${_zx_suites}")
      set(_zx_name "${ZX_SUITES_PREFIX}:${_zx_name}")
      string(REPLACE ";" ".*:" _zx_filter "${_zx_suites}")
      set(_zx_filter "${_zx_filter}.*")
      set(_zx_all_labels ${_zx_test_labels})
      list(REMOVE_DUPLICATES _zx_all_labels)
      string(APPEND _zx_script
        "add_test([==[${_zx_name}]==] [==[${ZX_SUITES_EXECUTABLE}]==] [==[--gtest_filter=${_zx_filter}]==])\n"
        "set_tests_properties([==[${_zx_name}]==] PROPERTIES"
        " WORKING_DIRECTORY [==[${ZX_SUITES_WORKDIR}]==]"
        " LABELS [==[${_zx_all_labels}]==]"
        " TIMEOUT ${ZX_SUITES_TIMEOUT} COST ${_zx_cost}"
        " ENVIRONMENT_MODIFICATION [==[${ZX_SUITES_ENV}]==]"
        " FIXTURES_REQUIRED zx_test_home)\n")
    endmacro()
    macro(_zx_flush_group)
      if(_zx_group)
        _zx_add_suites_test("${_zx_group}" "${_zx_group_labels}" 1)
      endif()
      set(_zx_group "")
      set(_zx_group_labels "")
    endmacro()
    set(_zx_group "")
    set(_zx_group_labels "")
    set(_zx_group_max 8)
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
      list(FIND _zx_labels e2e _zx_e2e)
      if(_zx_e2e GREATER -1)
        # Without timings of an earlier run, the suites with a server go
        # first so that the slowest do not start last.
        _zx_add_suites_test("${_zx_suite}" "${_zx_labels}" 100)
      else()
        # Suites without a server take less than starting their sanitized
        # program: a few of them share one start.
        list(APPEND _zx_group "${_zx_suite}")
        list(APPEND _zx_group_labels ${_zx_labels})
        list(LENGTH _zx_group _zx_group_size)
        if(_zx_group_size EQUAL ${_zx_group_max})
          _zx_flush_group()
        endif()
      endif()
    endforeach()
    _zx_flush_group()
    file(WRITE "${ZX_SUITES_LIST}" "${_zx_script}")
  endif()
  if(NOT _zx_rc EQUAL 0)
    file(WRITE "${ZX_SUITES_LIST}.failed" "${_zx_script}")
    include("${ZX_SUITES_LIST}.failed")
    return()
  endif()
endif()

include("${ZX_SUITES_LIST}")
