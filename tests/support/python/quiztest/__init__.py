"""The modules the tests and benchmarks share: the quiz as the tests expect
it (fixture, pages), the walks through the accessibility tree
(accessibility) and by Orca's speech (orca), the X11 desktop's record
(desktop), and the browsers (browser, firefox_driver). On the path as
tests/support/python: CTest sets it (cmake/test_python.cmake), the scripts
export it."""
