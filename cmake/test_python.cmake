# The tests' shared Python modules (the quiztest package in
# QUIZ_TEST_PYTHONPATH) on the path of the tests, set in one place.
set(QUIZ_TEST_PYTHONPATH ${PROJECT_SOURCE_DIR}/tests/support/python)
# The same for a build step's COMMAND, put before the Python program.
set(QUIZ_TEST_PYTHON_ENV ${CMAKE_COMMAND} -E env PYTHONPATH=${QUIZ_TEST_PYTHONPATH}
    PYTHONDONTWRITEBYTECODE=1)

# quiz_python_tests(): every test the calling folder defines finds the
# package. Deferred to the folder's end, so that it follows the folder's own
# set_tests_properties (which would replace the property, not add to it)
# and runs after a return() too.
function(quiz_python_tests)
    cmake_language(DEFER CALL quiz_python_tests_now)
endfunction()

function(quiz_python_tests_now)
    get_property(tests DIRECTORY PROPERTY TESTS)
    if(tests)
        # No __pycache__ written into the source tree.
        set_property(TEST ${tests} APPEND PROPERTY ENVIRONMENT_MODIFICATION
            "PYTHONPATH=path_list_prepend:${QUIZ_TEST_PYTHONPATH}" "PYTHONDONTWRITEBYTECODE=set:1")
    endif()
endfunction()
