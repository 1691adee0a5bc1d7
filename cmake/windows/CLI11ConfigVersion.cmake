# The version of the staged headers is Debian's, whatever the build asks for within 2.x.
set(PACKAGE_VERSION 2.1)
if(PACKAGE_FIND_VERSION_MAJOR EQUAL 2)
    set(PACKAGE_VERSION_COMPATIBLE TRUE)
endif()
