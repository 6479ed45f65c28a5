# The quiz as a Linux desktop program: what `cmake --install` puts where, and
# the Debian package that CPack makes of it. Included from the top level after
# the programs are defined; each part waits for the target it needs.
include(GNUInstallDirs)

set(QUIZ_RES ${PROJECT_SOURCE_DIR}/res)
set(QUIZ_ICON_SIZES 16 32 48 64 128)

# The programs' targets; each is installed under its file name, beside its
# man page of the same name (quiz_qt is the program quiz).
set(programs)
foreach(target IN ITEMS quiz_qt quiz-text)
    if(TARGET ${target})
        get_target_property(name ${target} OUTPUT_NAME)
        if(NOT name)
            set(name ${target})
        endif()
        install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
        list(APPEND programs ${name})
    endif()
endforeach()

install(FILES ${QUIZ_RES}/${QUIZ_APP_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${QUIZ_RES}/${QUIZ_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The icons, and the same pixels unencoded for the window's own icon.
set(QUIZ_ICON_PNGS)
set(QUIZ_ICON_PIXELS)
foreach(size IN LISTS QUIZ_ICON_SIZES)
    set(png ${CMAKE_BINARY_DIR}/icons/hicolor/${size}x${size}/apps/${QUIZ_APP_ID}.png)
    quiz_icon(png ${size} ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    list(APPEND QUIZ_ICON_PNGS ${png})
    set(rgba ${CMAKE_BINARY_DIR}/icons/rgba/${size}.rgba)
    quiz_icon(rgba ${size} ${rgba})
    set_source_files_properties(${rgba} PROPERTIES QT_RESOURCE_ALIAS ${size}.rgba)
    list(APPEND QUIZ_ICON_PIXELS ${rgba})
endforeach()
add_custom_target(quiz_icons ALL DEPENDS ${QUIZ_ICON_PNGS})
# Built into the Qt back end as raw pixels: decoding a PNG would make Qt load
# its image-format plugins at every start. The resource is compiled here,
# where the pixels are made, and its object linked into each program of the
# back end itself: from inside a static library the linker would drop it, as
# nothing refers to it by name.
if(TARGET winsys_qt)
    find_package(Qt6 REQUIRED COMPONENTS Core)
    add_library(quiz_icon_resource OBJECT)
    qt_add_resources(quiz_icon_resource quiz_icons PREFIX /program-icon FILES ${QUIZ_ICON_PIXELS})
    target_sources(winsys_qt INTERFACE $<TARGET_OBJECTS:quiz_icon_resource>)
endif()

# Man pages, compressed without name or time stamp so that every build of the
# package is the same.
find_program(GZIP gzip REQUIRED)
set(manpages)
foreach(program IN LISTS programs)
    set(page ${CMAKE_BINARY_DIR}/man/${program}.1)
    add_custom_command(OUTPUT ${page}.gz
        COMMAND ${CMAKE_COMMAND} -E copy ${QUIZ_RES}/man/${program}.1 ${page}
        COMMAND ${GZIP} -9 -n -f ${page}
        DEPENDS ${QUIZ_RES}/man/${program}.1
        VERBATIM)
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    list(APPEND manpages ${page}.gz)
endforeach()
set(changelog ${CMAKE_BINARY_DIR}/doc/changelog)
add_custom_command(OUTPUT ${changelog}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${QUIZ_RES}/debian/changelog ${changelog}
    COMMAND ${GZIP} -9 -n -f ${changelog}
    DEPENDS ${QUIZ_RES}/debian/changelog
    VERBATIM)
add_custom_target(quiz_docs ALL DEPENDS ${manpages} ${changelog}.gz)
install(FILES ${QUIZ_RES}/debian/copyright ${changelog}.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package. The file name follows Debian's rule, quiz_1.0.0_amd64.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quiz)
set(CPACK_PACKAGE_VENDOR "The Quiz developers")
set(CPACK_PACKAGE_CONTACT "The Quiz developers <quiz@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ten-question quiz on Dream of the Red Chamber")
set(CPACK_PACKAGE_DESCRIPTION
    "One window leads you through ten multiple-choice questions on the classical\n"
    "Chinese novel Dream of the Red Chamber, in Simplified Chinese, and reports a\n"
    "score from 0 to 100. quiz-text asks the same questions in a terminal.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
execute_process(COMMAND dpkg --print-architecture
    OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries' packages come from dpkg-shlibdeps; the rest are loaded at
# run time and so not seen by it: Qt's platform plugins, a font that has the
# Chinese characters, and Qt's own translations for its message boxes.
# The Wayland plugin is recommended, not required: without it the window
# still opens in a Wayland session, through Xwayland and the X11 plugin, and
# apt installs recommended packages unless told not to.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, fonts-noto-cjk | fonts-wqy-microhei | fonts-wqy-zenhei")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, qt6-wayland")
set(CPACK_STRIP_FILES ON)
# Directories in the package are 0755 whatever the builder's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
include(CPack)
