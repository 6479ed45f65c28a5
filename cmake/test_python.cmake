# The tests' shared Python modules (the quiztest package in
# QUIZ_TEST_PYTHONPATH) on the path of the tests, set in one place.
set(QUIZ_TEST_PYTHONPATH ${PROJECT_SOURCE_DIR}/tests/support/python)
# The same for a build step's COMMAND, put before the Python program.
set(QUIZ_TEST_PYTHON_ENV ${CMAKE_COMMAND} -E env PYTHONPATH=${QUIZ_TEST_PYTHONPATH}
    PYTHONDONTWRITEBYTECODE=1)

# quiz_python_tests(): every test defined so far in the calling folder finds
# the package. Called last in a folder, after its own set_tests_properties,
# which would replace the property rather than add to it.
function(quiz_python_tests)
    get_property(tests DIRECTORY PROPERTY TESTS)
    if(tests)
        # No __pycache__ written into the source tree.
        set_property(TEST ${tests} APPEND PROPERTY ENVIRONMENT_MODIFICATION
            "PYTHONPATH=path_list_prepend:${QUIZ_TEST_PYTHONPATH}" "PYTHONDONTWRITEBYTECODE=set:1")
    endif()
endfunction()
