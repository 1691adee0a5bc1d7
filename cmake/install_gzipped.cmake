# Installs a file compressed with gzip -9n, as Debian has man pages and changelogs: without the
# name and time stamp in the header, so that the same file gives the same bytes.
#   kavro_install_gzipped(FILE SOURCE DESTINATION DIR [RENAME NAME])
# NAME is the installed name without the .gz.
function(kavro_install_gzipped)
    find_program(KAVRO_GZIP gzip REQUIRED)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "FILE;DESTINATION;RENAME" "")
    if(NOT arg_FILE OR NOT arg_DESTINATION)
        message(FATAL_ERROR "kavro_install_gzipped needs FILE and DESTINATION")
    endif()
    get_filename_component(source ${arg_FILE} ABSOLUTE)
    if(arg_RENAME)
        set(name ${arg_RENAME})
    else()
        get_filename_component(name ${arg_FILE} NAME)
    endif()
    # A folder and target named after the source, so that two files of the same name do not meet.
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
    string(MAKE_C_IDENTIFIER "${relative}" key)
    set(folder ${CMAKE_CURRENT_BINARY_DIR}/gzipped/${key})
    set(compressed ${folder}/${name}.gz)
    add_custom_command(
        OUTPUT ${compressed}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
        COMMAND ${CMAKE_COMMAND} -E copy ${source} ${folder}/${name}
        COMMAND ${KAVRO_GZIP} -9nf ${folder}/${name}
        DEPENDS ${source}
        COMMENT "Compressing ${relative}"
        VERBATIM)
    add_custom_target(gzip_${key} ALL DEPENDS ${compressed})
    install(FILES ${compressed} DESTINATION ${arg_DESTINATION})
endfunction()
