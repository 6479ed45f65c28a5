# conformance_row(<row> [TIMED_ALONE] [TIMEOUT <s>] [ENVIRONMENT_MODIFICATION <op>...]
#                 COMMAND <command>...)
# One back end's row of the conformance table: a test for each case of
# cases.py, conformance.<row>.<case>, so that the cases run side by side and
# a failure names its case. A new case is a cases.py change only: the names
# are read from it here, at configure time. TIMED_ALONE: the row's input is
# real time, and the cases whose outcome depends on how soon one input
# follows another run alone, so that other tests' load does not decide where
# their input lands. The row's test names are left in CONFORMANCE_TESTS for
# further properties (never ENVIRONMENT_MODIFICATION: pass it here).
set(QUIZ_CONFORMANCE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(QUIZ_CONFORMANCE ${QUIZ_CONFORMANCE_DIR}/conformance.py)

function(conformance_cases out_untimed out_timed)
    get_property(known GLOBAL PROPERTY QUIZ_CONFORMANCE_LISTED SET)
    if(NOT known)
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
            ${QUIZ_CONFORMANCE_DIR}/cases.py ${QUIZ_CONFORMANCE})
        execute_process(COMMAND ${QUIZ_TEST_PYTHON_ENV} /usr/bin/python3 ${QUIZ_CONFORMANCE} --list
            OUTPUT_VARIABLE listed OUTPUT_STRIP_TRAILING_WHITESPACE
            RESULT_VARIABLE status ERROR_VARIABLE error)
        if(NOT status EQUAL 0 OR listed STREQUAL "")
            message(FATAL_ERROR "conformance.py --list: ${status} ${error}")
        endif()
        string(REPLACE "\n" ";" listed "${listed}")
        set(untimed)
        set(timed)
        foreach(line IN LISTS listed)
            if(NOT line MATCHES "^([A-Za-z0-9_]+) (timed|untimed)$")
                message(FATAL_ERROR "conformance.py --list: a case named '${line}'")
            endif()
            list(APPEND ${CMAKE_MATCH_2} ${CMAKE_MATCH_1})
        endforeach()
        set_property(GLOBAL PROPERTY QUIZ_CONFORMANCE_UNTIMED ${untimed})
        set_property(GLOBAL PROPERTY QUIZ_CONFORMANCE_TIMED ${timed})
        set_property(GLOBAL PROPERTY QUIZ_CONFORMANCE_LISTED TRUE)
    else()
        # Another directory listed them: this one reconfigures on a change too.
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
            ${QUIZ_CONFORMANCE_DIR}/cases.py ${QUIZ_CONFORMANCE})
    endif()
    get_property(untimed GLOBAL PROPERTY QUIZ_CONFORMANCE_UNTIMED)
    get_property(timed GLOBAL PROPERTY QUIZ_CONFORMANCE_TIMED)
    set(${out_untimed} ${untimed} PARENT_SCOPE)
    set(${out_timed} ${timed} PARENT_SCOPE)
endfunction()

function(conformance_row row)
    cmake_parse_arguments(PARSE_ARGV 1 arg "TIMED_ALONE" "TIMEOUT"
        "ENVIRONMENT_MODIFICATION;COMMAND")
    if(NOT arg_COMMAND)
        message(FATAL_ERROR "conformance_row(${row}): no COMMAND")
    endif()
    if(NOT arg_TIMEOUT)
        set(arg_TIMEOUT 300)
    endif()
    conformance_cases(untimed timed)
    set(tests)
    foreach(case IN LISTS untimed timed)
        set(name conformance.${row}.${case})
        set(environment "QUIZ_CONFORMANCE_CASES=set:^${case}$" ${arg_ENVIRONMENT_MODIFICATION})
        add_test(NAME ${name} COMMAND ${arg_COMMAND})
        set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT ${arg_TIMEOUT}
            LABELS conformance ENVIRONMENT_MODIFICATION "${environment}")
        if(arg_TIMED_ALONE AND case IN_LIST timed)
            set_tests_properties(${name} PROPERTIES RUN_SERIAL ON)
        endif()
        list(APPEND tests ${name})
    endforeach()
    set(CONFORMANCE_TESTS ${tests} PARENT_SCOPE)
endfunction()
