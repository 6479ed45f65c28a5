# The program's icon, drawn by res/make_icons.py from the pixel art in res/,
# one generator for every back end so that their icons cannot drift apart.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# quiz_icon(<kind> <size> <output>): a rule in the calling folder that draws
# <output>: kind ico is the Windows icon group (every size it has: give
# <size> as ALL), png a PNG and rgba the unencoded pixels of <size> x <size>.
function(quiz_icon kind size output)
    set(res ${PROJECT_SOURCE_DIR}/res)
    if(kind STREQUAL "ico")
        if(NOT size STREQUAL "ALL")
            message(FATAL_ERROR "quiz_icon: the Windows icon has every size; give ALL, not ${size}")
        endif()
        set(arguments ico)
        set(comment "Drawing the Windows icon")
    elseif(kind STREQUAL "png" OR kind STREQUAL "rgba")
        set(arguments ${kind} ${size})
        set(comment "Drawing the ${size} px icon (${kind})")
    else()
        message(FATAL_ERROR "quiz_icon: no icon of kind ${kind} (ico, png or rgba)")
    endif()
    get_filename_component(folder ${output} DIRECTORY)
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
        COMMAND Python3::Interpreter ${res}/make_icons.py ${arguments} ${output}
        DEPENDS ${res}/make_icons.py ${res}/icon-legend.txt ${res}/icon-16.txt ${res}/icon-32.txt
        COMMENT "${comment}"
        VERBATIM)
endfunction()
