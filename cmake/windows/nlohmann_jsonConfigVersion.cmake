# The version of the staged headers is Debian's, whatever the build asks for within 3.x.
set(PACKAGE_VERSION 3.11)
if(PACKAGE_FIND_VERSION_MAJOR EQUAL 3)
    set(PACKAGE_VERSION_COMPATIBLE TRUE)
endif()
