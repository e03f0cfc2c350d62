# SPDX-License-Identifier: MIT
# Shared build helpers. Sources are gathered by glob so that adding a class
# means adding its files, nothing more.

set(VANTOR_WARNINGS -Wall -Wextra)

function(vantor_warnings target)
    target_compile_options(${target} PRIVATE ${VANTOR_WARNINGS})
endfunction()

# vantor_hide_internals(<library>): only what its headers mark with the
# library's export macro is visible to programs that link it.
# Calls inside the library bind to its own functions, not to a copy some
# other object might interpose, so that they can be inlined: the WAV
# writer's per-chunk accessors were each a call through the PLT.
include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-fno-semantic-interposition VANTOR_HAS_NO_INTERPOSITION)
function(vantor_hide_internals target)
    set_target_properties(${target} PROPERTIES
        CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    if(VANTOR_HAS_NO_INTERPOSITION)
        target_compile_options(${target} PRIVATE -fno-semantic-interposition)
    endif()
endfunction()

# vantor_collect_sources(<out-var> <dir>...): headers, sources and forms of
# the given folders (not recursive).
function(vantor_collect_sources out)
    set(files)
    foreach(dir IN LISTS ARGN)
        file(GLOB found CONFIGURE_DEPENDS
            ${dir}/*.h ${dir}/*.cpp ${dir}/*.ui)
        list(APPEND files ${found})
    endforeach()
    set(${out} ${files} PARENT_SCOPE)
endfunction()

set(VANTOR_QRC ${CMAKE_SOURCE_DIR}/pelqtcommon/resources/pelqtcommon.qrc)

# vantor_add_test(<name> SOURCES <files...> [LIBS <targets...>] [LAN]
#                 [LAN_ARGS <lan-run options...>] [TIMEOUT <s>] [ENV <k=v>...])
# Every test runs through tools/testnet/isolate, which gives it a fresh
# network namespace of its own: nothing a test sends can reach a real
# interface. LAN tests also get a private virtual LAN with a namespace
# for simulated recorders (see tools/testnet/README.md).
function(vantor_add_test name)
    cmake_parse_arguments(T "LAN" "TIMEOUT" "SOURCES;LIBS;ENV;LAN_ARGS" ${ARGN})
    add_executable(${name} ${T_SOURCES} ${CMAKE_SOURCE_DIR}/tests/isolationguard.cpp)
    target_link_libraries(${name} PRIVATE Qt::Test ${T_LIBS})
    vantor_warnings(${name})
    set_target_properties(${name} PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    if(T_LAN)
        set(runner ${CMAKE_SOURCE_DIR}/tools/testnet/isolate --lan ${T_LAN_ARGS})
    else()
        set(runner ${CMAKE_SOURCE_DIR}/tools/testnet/isolate)
    endif()
    add_test(NAME ${name} COMMAND ${runner} $<TARGET_FILE:${name}>)
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VANTOR_BIN_DIR=${CMAKE_BINARY_DIR}/bin;VANTOR_SOURCE_DIR=${CMAKE_SOURCE_DIR};${T_ENV}")
    if(T_LAN)
        set_tests_properties(${name} PROPERTIES LABELS lan)
    endif()
endfunction()

# vantor_add_subdirs(): add every direct subfolder that has a CMakeLists.txt,
# so that areas can be added without touching a shared list.
macro(vantor_add_subdirs)
    file(GLOB _vantor_dirs LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
    foreach(_d IN LISTS _vantor_dirs)
        if(IS_DIRECTORY ${_d} AND EXISTS ${_d}/CMakeLists.txt)
            add_subdirectory(${_d})
        endif()
    endforeach()
endmacro()

# vantor_add_scaled_run(<test>): runs the test a second time as <test>_scale2,
# at twice the scale (QT_SCALE_FACTOR=2) on a virtual 2732 x 1536 screen:
# the offscreen platform's screen would be a mere 400 x 300 at that scale.
function(vantor_add_scaled_run name)
    add_test(NAME ${name}_scale2 COMMAND ${CMAKE_SOURCE_DIR}/tools/testnet/isolate
        ${CMAKE_SOURCE_DIR}/tests/support/on-screen 2732x1536 $<TARGET_FILE:${name}>)
    get_test_property(${name} TIMEOUT timeout)
    get_test_property(${name} ENVIRONMENT environment)
    set_tests_properties(${name}_scale2 PROPERTIES TIMEOUT ${timeout}
        ENVIRONMENT "${environment};QT_SCALE_FACTOR=2")
endfunction()
