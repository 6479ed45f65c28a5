# The web build: Debian's emscripten toolchain, plus what its tools need on a
# machine whose node is not Debian's.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

# emscripten's JavaScript tools load acorn and other modules that Debian keeps
# in /usr/share/nodejs; another node on PATH does not look there.
set(QUIZ_NODE_MODULES /usr/share/nodejs)
if(EXISTS ${QUIZ_NODE_MODULES})
    if("$ENV{NODE_PATH}" MATCHES "(^|:)${QUIZ_NODE_MODULES}(:|$)")
        set(QUIZ_NODE_PATH "$ENV{NODE_PATH}")
    elseif(NOT "$ENV{NODE_PATH}" STREQUAL "")
        set(QUIZ_NODE_PATH "${QUIZ_NODE_MODULES}:$ENV{NODE_PATH}")
    else()
        set(QUIZ_NODE_PATH "${QUIZ_NODE_MODULES}")
    endif()
    set(ENV{NODE_PATH} "${QUIZ_NODE_PATH}")  # for the checks at configure time
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${QUIZ_NODE_PATH})
    set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${QUIZ_NODE_PATH})
endif()

# Small output: -Oz with link-time optimisation; exceptions carry run-time
# errors to the back end's event boundary.
set(CMAKE_CXX_FLAGS_INIT "-fexceptions")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fexceptions")
set(CMAKE_CXX_FLAGS_MINSIZEREL "-Oz -flto -DNDEBUG" CACHE STRING "")
set(CMAKE_EXE_LINKER_FLAGS_MINSIZEREL "-Oz -flto" CACHE STRING "")
