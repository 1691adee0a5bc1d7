# Debian's CLI11 is header-only but installed among the Linux headers, which must not reach a
# Windows build: its folder alone is staged as an include folder of its own.
if(NOT TARGET CLI11::CLI11)
    set(_kavro_cli11_include ${CMAKE_BINARY_DIR}/cli11-include)
    file(MAKE_DIRECTORY ${_kavro_cli11_include})
    file(CREATE_LINK /usr/include/CLI ${_kavro_cli11_include}/CLI SYMBOLIC)
    add_library(CLI11::CLI11 INTERFACE IMPORTED)
    set_target_properties(CLI11::CLI11 PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES ${_kavro_cli11_include})
endif()
