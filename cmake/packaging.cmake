# Release packages, made by cpack in a build folder: a .deb of the Linux programs and the user's
# guide, or on Windows a .zip of the .exe files, the user's guide and the README. Both take
# whatever the install rules install; the Windows build also makes an MSI of the same files
# (cmake/msi/msi.cmake).

set(CPACK_PACKAGE_NAME kavro-syntax-checker)
set(CPACK_PACKAGE_VENDOR Kavro)
set(CPACK_PACKAGE_CONTACT "Kavro Syntax Checker maintainers <packaging@kavro.com>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "checker of vehicle-inventory files for the Kavro import")
set(CPACK_PACKAGE_DESCRIPTION
    "The Kavro Syntax Checker decides for every record of a comma-separated
vehicle-inventory file whether the import would reject it, accept it with
warnings or accept it unchanged. It writes a report with record and line
numbers and splits the file into side files: the accepted records, the
rejected ones and those with warnings.

This package holds kavro-check, the checker for scripts and nightly feeds
(a text report or JSON Lines), kavro-convert, which turns a spreadsheet
program's CSV back into the import's format, and kavro-syntax-checker-gui,
the desktop window.")
set(CPACK_STRIP_FILES ON)

if(WIN32)
    set(CPACK_GENERATOR ZIP)
    install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)

    # The user's guide as one HTML page with its pictures inside, and the licence, in doc\ beside
    # bin\: the window opens the guide from there.
    find_program(KAVRO_PANDOC pandoc)
    if(NOT KAVRO_PANDOC)
        message(FATAL_ERROR "pandoc makes the user's guide of the Windows packages: install it "
                            "(scripts/install-deps windows)")
    endif()
    set(guide_source ${PROJECT_SOURCE_DIR}/docs/user-guide.md)
    set(KAVRO_USER_GUIDE_HTML ${CMAKE_BINARY_DIR}/doc/user-guide.html)
    file(GLOB guide_pictures CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.png)
    add_custom_command(
        OUTPUT ${KAVRO_USER_GUIDE_HTML}
        COMMAND ${KAVRO_PANDOC} --from markdown --to html5 --standalone --self-contained
                --resource-path ${PROJECT_SOURCE_DIR}/docs --metadata lang=en
                --metadata "pagetitle=Kavro Syntax Checker: user's guide"
                --output ${KAVRO_USER_GUIDE_HTML}.part ${guide_source}
        COMMAND ${CMAKE_COMMAND} -E rename ${KAVRO_USER_GUIDE_HTML}.part ${KAVRO_USER_GUIDE_HTML}
        DEPENDS ${guide_source} ${guide_pictures}
        COMMENT "Making the user's guide's HTML page with pandoc"
        VERBATIM)
    add_custom_target(kavro_user_guide_html ALL DEPENDS ${KAVRO_USER_GUIDE_HTML})
    install(FILES ${KAVRO_USER_GUIDE_HTML} DESTINATION doc)
    install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright DESTINATION doc RENAME licence.txt)
    if(KAVRO_BUILD_MSI)
        include(${CMAKE_CURRENT_LIST_DIR}/msi/msi.cmake)
    endif()
elseif(UNIX AND NOT APPLE)
    set(CPACK_GENERATOR DEB)
    set(debian_folder ${PROJECT_SOURCE_DIR}/cmake/debian)
    set(doc_folder ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})

    # The changelog's latest entry names the Debian revision; its upstream part has to be the
    # project's version, or the package would claim a release it is not.
    file(STRINGS ${debian_folder}/changelog latest_entry LIMIT_COUNT 1)
    if(NOT latest_entry MATCHES "^${CPACK_PACKAGE_NAME} \\(([^)]+)-([^-)]+)\\) ")
        message(FATAL_ERROR "${debian_folder}/changelog: no version in its first line")
    endif()
    if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
        message(WARNING "${debian_folder}/changelog: latest entry is for ${CMAKE_MATCH_1}, "
                        "the project is ${PROJECT_VERSION}: add an entry before packaging")
    endif()
    set(CPACK_DEBIAN_PACKAGE_RELEASE ${CMAKE_MATCH_2})

    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION utils)
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    # Dependencies as dpkg-shlibdeps finds them from the binaries' shared libraries.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

    set(CPACK_KAVRO_STRIP ${CMAKE_STRIP})
    set(CPACK_PRE_BUILD_SCRIPTS ${debian_folder}/strip-notes.cmake)

    install(FILES ${debian_folder}/copyright DESTINATION ${doc_folder})
    # The window's Help menu opens the guide here, as ../share/doc/... from /usr/bin.
    install(FILES ${PROJECT_SOURCE_DIR}/docs/user-guide.md DESTINATION ${doc_folder})
    install(FILES ${debian_folder}/lintian-overrides
            DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${CPACK_PACKAGE_NAME})
    kavro_install_gzipped(FILE ${debian_folder}/changelog DESTINATION ${doc_folder}
                          RENAME changelog.Debian)
endif()

include(CPack)
