cmake_minimum_required(VERSION 3.25)
# Fails when a source in DIR includes anything but a C++ standard header or a
# header of DIR itself; with ROOT and ALLOW (a ,-list of folders under ROOT),
# also the headers directly in those folders ("winsys/form.h"), never one of
# a folder below them ("winsys/qt/...": a toolkit's back end).
set(standard
    algorithm any array atomic bit bitset cassert cctype cerrno cfloat charconv chrono cinttypes
    climits cmath compare concepts cstddef cstdint cstdio cstdlib cstring exception expected
    format functional initializer_list iomanip ios iosfwd iostream istream iterator limits list
    map memory new numeric optional ostream queue ranges ratio set source_location span sstream
    stack stdexcept string string_view system_error tuple type_traits typeinfo unordered_map
    unordered_set utility variant vector)
string(REPLACE "," ";" ALLOW "${ALLOW}")
file(GLOB sources "${DIR}/*.h" "${DIR}/*.cpp")
set(bad "")
foreach(source IN LISTS sources)
    file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS lines)
        if(line MATCHES "<([^>]+)>")
            if(NOT CMAKE_MATCH_1 IN_LIST standard)
                list(APPEND bad "${source}: ${line}")
            endif()
        elseif(line MATCHES "\"([^\"]+)\"")
            set(header "${CMAKE_MATCH_1}")
            set(allowed FALSE)
            if(EXISTS "${DIR}/${header}")
                set(allowed TRUE)
            endif()
            foreach(folder IN LISTS ALLOW)
                if(header MATCHES "^${folder}/[^/]+$" AND EXISTS "${ROOT}/${header}")
                    set(allowed TRUE)
                endif()
            endforeach()
            if(NOT allowed)
                list(APPEND bad "${source}: ${line}")
            endif()
        else()
            list(APPEND bad "${source}: ${line}")
        endif()
    endforeach()
endforeach()
list(LENGTH sources count)
if(count EQUAL 0)
    message(FATAL_ERROR "no sources found in ${DIR}")
endif()
if(bad)
    list(JOIN bad "\n" report)
    message(FATAL_ERROR "includes outside the standard library:\n${report}")
endif()
message(STATUS "${count} files include only the standard library")
