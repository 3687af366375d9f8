# Registers one CTest test per GoogleTest suite of a test program, run by CTest before it tests.
# A test process per case would start a sanitized program over a thousand times; one per suite keeps
# failures apart by subject at a fraction of that cost.
#
# Called from the include file that zt_add_test writes; regenerates the list only when the program
# or that file (the suites' properties) is newer than it.

function(zt_suite_tests executable working_dir ctest_file properties serial busy launcher)
  if(EXISTS "${ctest_file}" AND "${ctest_file}" IS_NEWER_THAN "${executable}"
     AND "${ctest_file}" IS_NEWER_THAN "${CMAKE_CURRENT_LIST_FILE}")
    return()
  endif()
  execute_process(COMMAND "${executable}" --gtest_list_tests
    WORKING_DIRECTORY "${working_dir}"
    TIMEOUT 60
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    # A program that cannot list its tests still shows up, as one failing test.
    get_filename_component(name "${executable}" NAME)
    file(WRITE "${ctest_file}"
      "add_test([==[${name}_LIST_FAILED]==] [==[${executable}]==] --gtest_list_tests)\n")
    return()
  endif()

  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites "")
  set(suite "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.")
      set(suite "${CMAKE_MATCH_1}")
      list(APPEND suites "${suite}")
      set(count_${suite} 0)
    elseif(line MATCHES "^  [^ ]" AND suite)
      math(EXPR count_${suite} "${count_${suite}} + 1")
    endif()
  endforeach()

  # A launcher (the display's) runs the program.
  set(command "[==[${executable}]==]")
  if(launcher)
    set(command "[==[${launcher}]==] ${command}")
  endif()
  set(script "")
  foreach(suite IN LISTS suites)
    set(suite_properties "${properties}")
    # CTest reads this file under old policies: no IN_LIST.
    list(FIND serial "${suite}" serial_index)
    if(NOT serial_index EQUAL -1)
      string(APPEND suite_properties " RUN_SERIAL TRUE")
    endif()
    set(cost ${count_${suite}})
    list(FIND busy "${suite}" busy_index)
    if(NOT busy_index EQUAL -1)
      # Started first, so that their one-at-a-time chain runs beside the other tests rather than after them.
      string(APPEND suite_properties " RESOURCE_LOCK busy-processors")
      set(cost 1000)
    endif()
    # The count lets CTest start the larger suites first on a machine with no timing history.
    string(APPEND script
      "add_test([==[${suite}]==] ${command} [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${working_dir}]==] "
      "COST ${cost} ${suite_properties})\n")
  endforeach()
  file(WRITE "${ctest_file}" "${script}")
endfunction()
