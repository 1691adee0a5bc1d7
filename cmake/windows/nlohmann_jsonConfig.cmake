# Debian's nlohmann-json is header-only but installed among the Linux headers, which must not
# reach a Windows build: its folder alone is staged as an include folder of its own.
if(NOT TARGET nlohmann_json::nlohmann_json)
    set(_kavro_json_include ${CMAKE_BINARY_DIR}/nlohmann-include)
    file(MAKE_DIRECTORY ${_kavro_json_include})
    file(CREATE_LINK /usr/include/nlohmann ${_kavro_json_include}/nlohmann SYMBOLIC)
    add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
    set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES ${_kavro_json_include})
endif()
