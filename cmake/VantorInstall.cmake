# SPDX-License-Identifier: MIT
# Installation: the finder, the client and the simulator, the three libraries
# with their headers, a CMake package, pkg-config files, a desktop entry and
# manual pages. debian/ splits them into packages.

set(VANTOR_INCLUDE_SUBDIR vantor${VANTOR_QT_SUFFIX})
set(VANTOR_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Vantor${VANTOR_QT_SUFFIX})

# Programs find the libraries next to them wherever the tree is installed.
set(VANTOR_PROGRAM_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")

# Each library finds its siblings beside it, so a client's own runpath
# (which covers only its direct dependencies) is enough.
set_target_properties(PelCommon NvIface PelQtCommon PROPERTIES INSTALL_RPATH "$ORIGIN")

install(TARGETS PelCommon NvIface PelQtCommon EXPORT VantorTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)

foreach(program Vantor vantorctl recsim vantor-console)
    if(TARGET ${program} AND VANTOR_INSTALL_PROGRAMS)
        set_target_properties(${program} PROPERTIES INSTALL_RPATH "${VANTOR_PROGRAM_RPATH}")
        install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
    endif()
endforeach()

# Public headers, one folder per library (include/vantor/<library>), each
# flat as the tree itself includes them: what a client program needs to find
# and talk to recorders, and what those headers include. State machines, the
# frame cutter, ring buffers and processors stay private, so that they can
# change without breaking anybody's build.
set(_vantor_public_headers
    "pelcommon:pelcommon/pelcommonexport.h pelcommon/iserializable.h pelcommon/nevutil.h
        pelcommon/peladdressmode.h pelcommon/pelipaddr.h pelcommon/pelmacaddr.h
        pelcommon/pelnethostinfo.h"
    "nviface:nviface/nvifaceexport.h nviface/nevcommand.h nviface/nevdevice.h
        nviface/nevdevicecodes.h nviface/nevdeviceinfo.h nviface/nevjobsettingstag.h nviface/nevnetworkstatus.h
        nviface/nevport.h nviface/nevtagkey.h nviface/nevvantorcommand.h
        nviface/nevvantorcommandpayload.h"
    "pelqtcommon:pelqtcommon/control/pelqtcommonexport.h pelqtcommon/discovery/nevvantorcontroller.h
        pelqtcommon/discovery/pelmetatypes.h")
foreach(entry IN LISTS _vantor_public_headers)
    string(REPLACE ":" ";" entry "${entry}")
    list(GET entry 0 _lib)
    list(GET entry 1 _headers)
    string(REGEX REPLACE "[ \n]+" ";" _headers "${_headers}")
    list(TRANSFORM _headers PREPEND ${CMAKE_SOURCE_DIR}/)
    install(FILES ${_headers}
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${VANTOR_INCLUDE_SUBDIR}/${_lib}
        COMPONENT development)
endforeach()

include(CMakePackageConfigHelpers)
install(EXPORT VantorTargets NAMESPACE Vantor:: DESTINATION ${VANTOR_CMAKE_DIR}
    COMPONENT development)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/VantorConfig.cmake.in
    ${CMAKE_BINARY_DIR}/VantorConfig.cmake
    INSTALL_DESTINATION ${VANTOR_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/VantorConfigVersionBase.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
file(READ ${CMAKE_BINARY_DIR}/VantorConfigVersionBase.cmake VANTOR_VERSION_BASE)
configure_file(${CMAKE_SOURCE_DIR}/cmake/VantorConfigVersion.cmake.in
    ${CMAKE_BINARY_DIR}/VantorConfigVersion.cmake @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/VantorConfig.cmake ${CMAKE_BINARY_DIR}/VantorConfigVersion.cmake
    DESTINATION ${VANTOR_CMAKE_DIR} COMPONENT development)

# Relative to the .pc file, so that an install moved elsewhere (or made with
# --prefix) still describes itself.
file(RELATIVE_PATH _pc_to_prefix /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" _pc_to_prefix "${_pc_to_prefix}")
set(VANTOR_PC_PREFIX "\${pcfiledir}/${_pc_to_prefix}")
foreach(pc pelcommon nviface pelqtcommon)
    configure_file(${CMAKE_SOURCE_DIR}/packaging/${pc}.pc.in
        ${CMAKE_BINARY_DIR}/pkgconfig/${pc}${VANTOR_QT_SUFFIX}.pc @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/pkgconfig/${pc}${VANTOR_QT_SUFFIX}.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
endforeach()

if(VANTOR_INSTALL_PROGRAMS)
    install(FILES ${CMAKE_SOURCE_DIR}/packaging/vantor.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT runtime)
    install(FILES ${CMAKE_SOURCE_DIR}/packaging/vantor-console.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT runtime)
    install(FILES ${CMAKE_SOURCE_DIR}/pelqtcommon/resources/img/PL-icon-256.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps
        RENAME vantor.png COMPONENT runtime OPTIONAL)
    install(FILES ${CMAKE_SOURCE_DIR}/packaging/completions/Vantor ${CMAKE_SOURCE_DIR}/packaging/completions/vantorctl
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT runtime)
endif()

# Manual pages come from the programs' own --help and --version, so the two
# cannot drift apart.
find_program(HELP2MAN help2man)
if(HELP2MAN AND TARGET Vantor AND TARGET vantorctl AND VANTOR_INSTALL_PROGRAMS)
    set(_man_dir ${CMAKE_BINARY_DIR}/man)
    set(_man_pages ${_man_dir}/Vantor.1 ${_man_dir}/vantorctl.1)
    set(_man_recsim)
    if(TARGET recsim)
        list(APPEND _man_pages ${_man_dir}/recsim.1)
        # It has no --version of its own.
        set(_man_recsim
            COMMAND ${HELP2MAN} --no-info --section 1 --source "Vantor ${PROJECT_VERSION}"
                --version-string "${PROJECT_VERSION}"
                --name "play networked acoustic recorders for scripts and tests"
                --output ${_man_dir}/recsim.1 $<TARGET_FILE:recsim>)
    endif()
    add_custom_command(OUTPUT ${_man_pages}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${_man_dir}
        COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
            ${HELP2MAN} --no-info --section 1 --source "Vantor ${PROJECT_VERSION}"
            --name "find and configure networked acoustic recorders"
            --include ${CMAKE_SOURCE_DIR}/packaging/Vantor.h2m
            --output ${_man_dir}/Vantor.1 $<TARGET_FILE:Vantor>
        COMMAND ${HELP2MAN} --no-info --section 1 --source "Vantor ${PROJECT_VERSION}"
            --name "talk to networked acoustic recorders from the command line"
            --output ${_man_dir}/vantorctl.1 $<TARGET_FILE:vantorctl>
        ${_man_recsim}
        DEPENDS Vantor vantorctl $<TARGET_NAME_IF_EXISTS:recsim> ${CMAKE_SOURCE_DIR}/packaging/Vantor.h2m
        COMMENT "Generating manual pages from --help")
    add_custom_target(manpages ALL DEPENDS ${_man_pages})
    install(FILES ${_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)
endif()
if(HELP2MAN AND TARGET vantor-console AND VANTOR_INSTALL_PROGRAMS)
    set(_man_dir ${CMAKE_BINARY_DIR}/man)
    add_custom_command(OUTPUT ${_man_dir}/vantor-console.1
        COMMAND ${CMAKE_COMMAND} -E make_directory ${_man_dir}
        COMMAND ${HELP2MAN} --no-info --section 1 --source "Vantor ${PROJECT_VERSION}"
            --name "set up networked acoustic recorders, log, fetch and merge their sound"
            --include ${CMAKE_SOURCE_DIR}/packaging/vantor-console.h2m
            --output ${_man_dir}/vantor-console.1 $<TARGET_FILE:vantor-console>
        DEPENDS vantor-console ${CMAKE_SOURCE_DIR}/packaging/vantor-console.h2m
        COMMENT "Generating the console's manual page from --help")
    add_custom_target(manpage-console ALL DEPENDS ${_man_dir}/vantor-console.1)
    install(FILES ${_man_dir}/vantor-console.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)
endif()

