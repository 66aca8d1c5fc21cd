# The framework: Debian's JUCE package, compiled from a copy of its modules
# made in the build tree, with the project's fixes (cmake/juce-patches/*.patch)
# applied there. The package's own config is not used: it points every module
# at /usr/share/juce and its version file refuses 32-bit targets.
#
# Settings every target that compiles the framework shares: features this
# product does not use are off, and GCC 12's false dangling-pointer warnings
# on the framework's listener iterators are silenced.
include_guard(GLOBAL)

set(TARVEX_JUCE_MODULES_SOURCE "/usr/share/juce/modules" CACHE PATH
    "The framework's modules as the package installs them")
if(NOT TARVEX_JUCE_CMAKE_DIR)
    # The package's CMake helpers (juce_add_plugin and friends) and its native
    # juceaide, which keeps working when cross-compiling.
    file(GLOB _tarvex_juce_cmake_dirs /usr/lib/*/cmake/JUCE-*)
    foreach(_dir ${_tarvex_juce_cmake_dirs})
        if(EXISTS ${_dir}/JUCEModuleSupport.cmake)
            set(TARVEX_JUCE_CMAKE_DIR ${_dir})
            break()
        endif()
    endforeach()
endif()
if(NOT EXISTS "${TARVEX_JUCE_CMAKE_DIR}/JUCEModuleSupport.cmake"
        OR NOT EXISTS "${TARVEX_JUCE_MODULES_SOURCE}/juce_core/juce_core.h")
    message(FATAL_ERROR "JUCE not found (juce-modules-source): run scripts/setup.sh")
endif()
set(TARVEX_JUCE_CMAKE_DIR ${TARVEX_JUCE_CMAKE_DIR} CACHE PATH "The framework's CMake helpers")

# The patched copy is made again whenever a patch or the package changes.
file(GLOB TARVEX_JUCE_PATCHES ${CMAKE_CURRENT_LIST_DIR}/juce-patches/*.patch)
list(SORT TARVEX_JUCE_PATCHES)
set(_tarvex_juce_stamp_text "${TARVEX_JUCE_MODULES_SOURCE}")
file(READ "${TARVEX_JUCE_MODULES_SOURCE}/juce_core/juce_core.h" _tarvex_juce_core_header)
string(SHA256 _tarvex_juce_core_hash "${_tarvex_juce_core_header}")
string(APPEND _tarvex_juce_stamp_text " ${_tarvex_juce_core_hash}")
foreach(_patch ${TARVEX_JUCE_PATCHES})
    file(SHA256 ${_patch} _hash)
    string(APPEND _tarvex_juce_stamp_text " ${_hash}")
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_patch})
endforeach()

set(TARVEX_JUCE_MODULES_DIR ${CMAKE_BINARY_DIR}/juce/modules)
set(_tarvex_juce_stamp ${CMAKE_BINARY_DIR}/juce/patched.stamp)
set(_tarvex_juce_old_stamp "")
if(EXISTS ${_tarvex_juce_stamp})
    file(READ ${_tarvex_juce_stamp} _tarvex_juce_old_stamp)
endif()
if(NOT _tarvex_juce_old_stamp STREQUAL _tarvex_juce_stamp_text)
    message(STATUS "Copying the JUCE modules and applying ${CMAKE_CURRENT_LIST_DIR}/juce-patches")
    file(REMOVE_RECURSE ${CMAKE_BINARY_DIR}/juce)
    file(COPY ${TARVEX_JUCE_MODULES_SOURCE}/ DESTINATION ${TARVEX_JUCE_MODULES_DIR})
    find_program(TARVEX_PATCH_PROGRAM patch REQUIRED)
    foreach(_patch ${TARVEX_JUCE_PATCHES})
        execute_process(
            COMMAND ${TARVEX_PATCH_PROGRAM} -p1 --forward --batch --quiet -i ${_patch}
            WORKING_DIRECTORY ${TARVEX_JUCE_MODULES_DIR}
            RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
        if(NOT _result EQUAL 0)
            file(REMOVE_RECURSE ${CMAKE_BINARY_DIR}/juce)
            message(FATAL_ERROR "JUCE patch ${_patch} does not apply:\n${_out}")
        endif()
    endforeach()
    file(WRITE ${_tarvex_juce_stamp} "${_tarvex_juce_stamp_text}")
endif()

# What the package's config does, with the copy in place of /usr/share/juce.
if(NOT TARGET juce::juceaide)
    add_executable(juce::juceaide IMPORTED GLOBAL)
    file(GLOB _tarvex_juceaide /usr/lib/*/juce/juceaide)
    list(GET _tarvex_juceaide 0 _tarvex_juceaide)
    set_target_properties(juce::juceaide PROPERTIES IMPORTED_LOCATION "${_tarvex_juceaide}")
endif()
set(JUCE_MODULES_DIR ${TARVEX_JUCE_MODULES_DIR} CACHE INTERNAL "The path to JUCE modules")
include(${TARVEX_JUCE_CMAKE_DIR}/JUCEModuleSupport.cmake)
include(${TARVEX_JUCE_CMAKE_DIR}/JUCEUtils.cmake)
foreach(_module
        juce_audio_basics juce_audio_devices juce_audio_formats juce_audio_plugin_client
        juce_audio_processors juce_audio_utils juce_core juce_cryptography
        juce_data_structures juce_dsp juce_events juce_graphics juce_gui_basics
        juce_gui_extra juce_opengl)
    juce_add_module(${TARVEX_JUCE_MODULES_DIR}/${_module} ALIAS_NAMESPACE juce)
endforeach()

# Debian's modules use the system's zlib, libpng and libjpeg in place of the
# bundled copies. On Linux the package's helpers link them; for Windows they
# are the static MinGW libraries of scripts/mingw-deps.sh.
if(WIN32)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(TARVEX_MINGW_ZLIB REQUIRED IMPORTED_TARGET GLOBAL zlib)
    pkg_check_modules(TARVEX_MINGW_IMAGE_LIBS REQUIRED IMPORTED_TARGET GLOBAL libpng libjpeg)
    target_link_libraries(juce_core INTERFACE PkgConfig::TARVEX_MINGW_ZLIB)
    target_link_libraries(juce_graphics INTERFACE PkgConfig::TARVEX_MINGW_IMAGE_LIBS PkgConfig::TARVEX_MINGW_ZLIB)
endif()

# tarvex_juce_settings (target PUBLIC|PRIVATE): the shared definitions, with
# the given scope, and the warning option on the target itself.
function(tarvex_juce_settings target scope)
    target_compile_definitions(${target} ${scope}
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0)
    if(MINGW)
        # The framework draws text with GDI under MinGW (it has no DirectWrite
        # there); saying so keeps it from warning in every build.
        target_compile_definitions(${target} ${scope} JUCE_USE_DIRECTWRITE=0)
    endif()
    tarvex_juce_warnings(${target} PRIVATE)
endfunction()

# tarvex_juce_warnings (target PUBLIC|PRIVATE): only the warning option.
function(tarvex_juce_warnings target scope)
    target_compile_options(${target} ${scope} $<$<CXX_COMPILER_ID:GNU>:-Wno-dangling-pointer>)
endfunction()
