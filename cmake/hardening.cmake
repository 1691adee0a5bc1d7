# The hardening that Debian builds its own packages with: fortified libc calls where the
# optimiser can check their sizes, stack protectors, and a read-only relocation table bound at
# start. On by default for Linux builds, so that the tests run the programs as they are packaged;
# off under the sanitizers (the sanitizer presets and the fuzzers' build), which bring their own
# checks and do not mix with fortified calls.
if(UNIX AND NOT APPLE)
    option(KAVRO_HARDENING "Build with fortified libc calls, stack protectors and full RELRO" ON)
endif()

if(KAVRO_HARDENING AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize" AND NOT KAVRO_BUILD_FUZZ)
    # _FORTIFY_SOURCE needs optimisation: only the optimised build types get it.
    add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
    add_compile_options(-fstack-protector-strong)
    add_link_options(LINKER:-z,relro,-z,now)
endif()
