# Build check of a Windows module's export table (run with cmake -P):
#   -DOBJDUMP=<objdump> -DMODULE=<dll> -DEXPECTED=<name,name,...>
# Fails unless the DLL exports exactly the expected names, undecorated.
execute_process(COMMAND ${OBJDUMP} -p ${MODULE}
    OUTPUT_VARIABLE _dump RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} cannot read ${MODULE}")
endif()
# The name table: the lines "[ <ordinal>] <name>" after
# "[Ordinal/Name Pointer] Table", up to the next blank line.
string(REPLACE ";" "," _dump "${_dump}")
string(REPLACE "\n" ";" _lines "${_dump}")
set(_names)
set(_in_table FALSE)
foreach(_line IN LISTS _lines)
    if(_line MATCHES "Ordinal/Name Pointer\\] Table")
        set(_in_table TRUE)
    elseif(_in_table AND _line MATCHES "^[ \t]*\\[[ 0-9]+\\][ \t]+([^ \t]+)[ \t]*$")
        list(APPEND _names ${CMAKE_MATCH_1})
    elseif(_in_table)
        break()
    endif()
endforeach()
list(SORT _names)
string(REPLACE "," ";" _expected "${EXPECTED}")
list(SORT _expected)
if(NOT _names STREQUAL _expected)
    message(FATAL_ERROR "${MODULE} exports [${_names}], expected exactly [${_expected}]")
endif()
