# Running the Windows programs of a cross build under wine: every run (test
# discovery, the tests, build-time tools) uses one wine prefix inside the
# build tree, made once here at configure time so parallel first runs do not
# race to create it. WINEDEBUG=-all keeps wine's own messages out of the
# tests' output; no Mono or Gecko is installed into the prefix.
include_guard(GLOBAL)

if(NOT CMAKE_CROSSCOMPILING OR NOT WIN32 OR NOT CMAKE_CROSSCOMPILING_EMULATOR)
    return()
endif()

set(TARVEX_WINE ${CMAKE_CROSSCOMPILING_EMULATOR})
list(GET TARVEX_WINE -1 TARVEX_WINE)
if(NOT EXISTS ${TARVEX_WINE})
    message(FATAL_ERROR "wine (${TARVEX_WINE}) not found: run scripts/setup.sh")
endif()
set(TARVEX_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(TARVEX_WINE_ENV WINEPREFIX=${TARVEX_WINEPREFIX} WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml=")
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env ${TARVEX_WINE_ENV} ${TARVEX_WINE})

if(NOT EXISTS ${TARVEX_WINEPREFIX}/system.reg)
    message(STATUS "Making the wine prefix ${TARVEX_WINEPREFIX}")
    get_filename_component(_tarvex_wine_dir ${TARVEX_WINE} DIRECTORY)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env ${TARVEX_WINE_ENV} ${TARVEX_WINE} wineboot -i
        RESULT_VARIABLE _result OUTPUT_QUIET ERROR_QUIET)
    # Windows open on a virtual desktop that wine manages itself: on a bare X
    # server, with no window manager to answer, every new window waits
    # seconds for one.
    foreach(_key "HKCU\\Software\\Wine\\Explorer;Desktop;Default"
                 "HKCU\\Software\\Wine\\Explorer\\Desktops;Default;1600x1200")
        list(GET _key 0 _path)
        list(GET _key 1 _name)
        list(GET _key 2 _value)
        execute_process(
            COMMAND ${CMAKE_COMMAND} -E env ${TARVEX_WINE_ENV} ${TARVEX_WINE} reg add ${_path} /v ${_name} /d ${_value} /f
            OUTPUT_QUIET ERROR_QUIET)
    endforeach()
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${TARVEX_WINEPREFIX} ${_tarvex_wine_dir}/wineserver -w
        OUTPUT_QUIET ERROR_QUIET)
    if(NOT EXISTS ${TARVEX_WINEPREFIX}/system.reg)
        message(FATAL_ERROR "wineboot could not make ${TARVEX_WINEPREFIX} (${_result})")
    endif()
endif()
