# Build check of a Windows module's export table (run with cmake -P):
#   -DOBJDUMP=<objdump> -DMODULE=<dll> -DEXPECTED=<name,name,...>
# Fails unless the DLL exports exactly the expected names, undecorated.
execute_process(COMMAND ${OBJDUMP} -p ${MODULE}
    OUTPUT_VARIABLE _dump RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} cannot read ${MODULE}")
endif()
# The name table follows "[Ordinal/Name Pointer] Table" up to a blank line.
string(FIND "${_dump}" "[Ordinal/Name Pointer] Table" _start)
set(_names)
if(_start GREATER -1)
    string(SUBSTRING "${_dump}" ${_start} -1 _table)
    string(REGEX REPLACE "\n[ \t]*\n.*" "" _table "${_table}")
    string(REGEX MATCHALL "\\][ \t]+[^ \t\n]+" _entries "${_table}")
    foreach(_entry ${_entries})
        string(REGEX REPLACE "^\\][ \t]+" "" _name "${_entry}")
        if(NOT _name STREQUAL "Table")
            list(APPEND _names ${_name})
        endif()
    endforeach()
endif()
list(SORT _names)
string(REPLACE "," ";" _expected "${EXPECTED}")
list(SORT _expected)
if(NOT _names STREQUAL _expected)
    message(FATAL_ERROR "${MODULE} exports [${_names}], expected exactly [${_expected}]")
endif()
