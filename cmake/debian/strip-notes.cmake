# Run by cpack on its staging folder before it makes the .deb: CPACK_STRIP_FILES strips the
# symbols but keeps the compilers' .comment and the .note section, which Debian's packages drop.
file(GLOB_RECURSE programs LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/*")
foreach(program IN LISTS programs)
    execute_process(COMMAND "${CPACK_KAVRO_STRIP}" --remove-section=.comment
                            --remove-section=.note "${program}"
                    RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "strip-notes: could not strip ${program}")
    endif()
endforeach()
