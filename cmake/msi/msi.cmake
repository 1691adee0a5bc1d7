# The Windows installer: wixl packs the Windows build's install tree, the one cpack zips, into a
# per-user MSI.
#   kavro_add_msi(TARGET NAME VERSION X.Y.Z.W OUTPUT FILE)
# builds FILE from the staged tree with VERSION as the product's version; the build's own
# package is the target kavro_msi, at the project's version.

find_program(KAVRO_WIXL wixl)
if(NOT KAVRO_WIXL)
    message(FATAL_ERROR "wixl (Debian's package wixl) builds the Windows installer: install it "
                        "(scripts/install-deps windows) or configure with -DKAVRO_BUILD_MSI=OFF")
endif()

# Windows Installer compares three fields only, so that 1.0.0.12 and 1.0.0.13 would count as
# one version: an upgrade would install beside the older one instead of replacing it, and a
# downgrade would not be refused. The project's patch and tweak share the third field.
function(kavro_msi_version full_version out)
    if(NOT full_version MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
        message(FATAL_ERROR "MSI: ${full_version} is not a four-field version")
    endif()
    set(major ${CMAKE_MATCH_1})
    set(minor ${CMAKE_MATCH_2})
    set(patch ${CMAKE_MATCH_3})
    set(tweak ${CMAKE_MATCH_4})
    if(major GREATER 255 OR minor GREATER 255 OR patch GREATER 64 OR tweak GREATER 999)
        message(FATAL_ERROR "MSI: ${full_version} does not fit the installer's version "
                            "(major and minor at most 255, patch 64, tweak 999)")
    endif()
    math(EXPR build "${patch} * 1000 + ${tweak}")
    set(${out} ${major}.${minor}.${build} PARENT_SCOPE)
endfunction()

set(KAVRO_MSI_STAGE ${CMAKE_BINARY_DIR}/msi/stage)
set(kavro_msi_staged ${CMAKE_BINARY_DIR}/msi/staged.stamp)
# Installed afresh, stripped, as cpack does for the zip: the MSI holds the zip's files.
add_custom_command(
    OUTPUT ${kavro_msi_staged}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${KAVRO_MSI_STAGE}
    COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --prefix ${KAVRO_MSI_STAGE} --strip
    COMMAND ${CMAKE_COMMAND} -E touch ${kavro_msi_staged}
    DEPENDS kavro_win_gui kavro-check kavro-convert ${KAVRO_USER_GUIDE_HTML}
            ${PROJECT_SOURCE_DIR}/cmake/debian/copyright
    COMMENT "Staging the Windows install tree for the MSI"
    VERBATIM)
add_custom_target(kavro_msi_stage DEPENDS ${kavro_msi_staged})

function(kavro_add_msi)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "TARGET;VERSION;OUTPUT" "")
    kavro_msi_version(${arg_VERSION} MSI_VERSION)
    set(MSI_FULL_VERSION ${arg_VERSION})
    # wixl takes its files' paths relative to the source's folder only.
    set(icon ${PROJECT_SOURCE_DIR}/app/resources/kavro_icon.ico)
    file(RELATIVE_PATH MSI_STAGE_DIR ${CMAKE_CURRENT_BINARY_DIR} ${KAVRO_MSI_STAGE})
    file(RELATIVE_PATH MSI_ICON_FILE ${CMAKE_CURRENT_BINARY_DIR} ${icon})
    # The window started on the file, as the Explorer puts the file's path for %1.
    set(MSI_CHECK_COMMAND "&quot;[#GuiExe]&quot; &quot;%1&quot;")
    set(MSI_FILE_TYPE_KEYS "")
    foreach(extension csv txt xlsx ods)
        string(APPEND MSI_FILE_TYPE_KEYS [[
        <RegistryValue Root="HKCU" Key="$(var.Classes)\.@ext@\OpenWithProgids"
                       Name="$(var.ProgId)" Type="string" Value="" />
        <RegistryValue Root="HKCU" Key="$(var.Application)\SupportedTypes"
                       Name=".@ext@" Type="string" Value="" />
        <RegistryValue Root="HKCU" Key="$(var.TypeVerbs)\.@ext@\shell\$(var.CheckVerb)"
                       Type="string" Value="Check for import" />
        <RegistryValue Root="HKCU" Key="$(var.TypeVerbs)\.@ext@\shell\$(var.CheckVerb)"
                       Name="Icon" Type="string" Value="[#GuiExe],0" />
        <RegistryValue Root="HKCU" Key="$(var.TypeVerbs)\.@ext@\shell\$(var.CheckVerb)\command"
                       Type="string" Value="@MSI_CHECK_COMMAND@" />
]])
        string(REPLACE "@ext@" ${extension} MSI_FILE_TYPE_KEYS "${MSI_FILE_TYPE_KEYS}")
    endforeach()
    string(CONFIGURE "${MSI_FILE_TYPE_KEYS}" MSI_FILE_TYPE_KEYS @ONLY)

    set(source ${CMAKE_CURRENT_BINARY_DIR}/${arg_TARGET}.wxs)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/msi/kavro-syntax-checker.wxs.in ${source} @ONLY)
    add_custom_command(
        OUTPUT ${arg_OUTPUT}
        COMMAND ${KAVRO_WIXL} --arch x64 --output ${arg_OUTPUT}.part ${source}
        COMMAND ${CMAKE_COMMAND} -E rename ${arg_OUTPUT}.part ${arg_OUTPUT}
        DEPENDS ${source} ${kavro_msi_staged} ${icon}
        COMMENT "Building ${arg_OUTPUT} with wixl"
        VERBATIM)
    add_custom_target(${arg_TARGET} ALL DEPENDS ${arg_OUTPUT})
    add_dependencies(${arg_TARGET} kavro_msi_stage)
endfunction()

set(KAVRO_MSI ${CMAKE_BINARY_DIR}/${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-win64.msi)
kavro_add_msi(TARGET kavro_msi VERSION ${PROJECT_VERSION} OUTPUT ${KAVRO_MSI})
