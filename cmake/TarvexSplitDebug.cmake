# Run after the plug-in module is linked (cmake -P): moves the module's debug
# info into a separate file in the build tree and strips the module, so what
# is installed is small while crash reports from it can still be symbolised.
#
#   -DMODULE=<linked module> -DDEBUG_DIR=<folder for the debug files>
#   -DOBJCOPY=... -DSTRIP=... -DREADELF=...
#
# The debug file is written as DEBUG_DIR/.build-id/xx/yyyy.debug, the layout
# gdb and the other debuggers look up by the module's build ID (gdb:
# "set debug-file-directory DEBUG_DIR"), and DEBUG_DIR/<module name>.debug
# links to it; the module names that file in its .gnu_debuglink section.
foreach(_var MODULE DEBUG_DIR OBJCOPY STRIP READELF)
    if(NOT ${_var})
        message(FATAL_ERROR "TarvexSplitDebug: ${_var} not given")
    endif()
endforeach()

function(_tarvex_run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
    if(NOT _result EQUAL 0)
        message(FATAL_ERROR "TarvexSplitDebug: ${ARGN} failed:\n${_out}")
    endif()
endfunction()

execute_process(COMMAND ${READELF} -n ${MODULE} RESULT_VARIABLE _result OUTPUT_VARIABLE _notes)
string(REGEX MATCH "Build ID: ([0-9a-f]+)" _match "${_notes}")
if(NOT _result EQUAL 0 OR NOT CMAKE_MATCH_1)
    message(FATAL_ERROR "TarvexSplitDebug: ${MODULE} has no build ID")
endif()
string(SUBSTRING ${CMAKE_MATCH_1} 0 2 _head)
string(SUBSTRING ${CMAKE_MATCH_1} 2 -1 _tail)
set(_debug_file ${DEBUG_DIR}/.build-id/${_head}/${_tail}.debug)
get_filename_component(_module_name ${MODULE} NAME)
set(_debug_link ${DEBUG_DIR}/${_module_name}.debug)

file(MAKE_DIRECTORY ${DEBUG_DIR}/.build-id/${_head})
_tarvex_run(${OBJCOPY} --only-keep-debug ${MODULE} ${_debug_file})
file(REMOVE ${_debug_link})
file(CREATE_LINK .build-id/${_head}/${_tail}.debug ${_debug_link} SYMBOLIC)
# What Debian strips from its shared libraries; the dynamic symbols (the three
# entry points) and the build ID stay.
_tarvex_run(${STRIP} --strip-unneeded --remove-section=.comment ${MODULE})
_tarvex_run(${OBJCOPY} --add-gnu-debuglink=${_debug_link} ${MODULE})
