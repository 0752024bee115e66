# Reads a plug-in DLL as a host's loader does: every DLL it imports must come with Windows (the C and C++
# runtimes are linked in, so users copy one file), and it exports plugMain and SetLogCallback by those
# undecorated names and nothing else.
# Usage: cmake -DOBJDUMP=<objdump> -DDLL=<file.dll> -P CheckDll.cmake
cmake_policy(VERSION 3.22)

set(system_dlls kernel32.dll opengl32.dll msvcrt.dll ucrtbase.dll)
set(wanted_exports SetLogCallback plugMain)

execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${DLL} failed")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" import_lines "${dump}")
set(imports)
foreach(line IN LISTS import_lines)
  string(REGEX REPLACE "DLL Name: *" "" name "${line}")
  string(STRIP "${name}" name)
  string(TOLOWER "${name}" name)
  list(APPEND imports ${name})
endforeach()
if(NOT imports)
  message(FATAL_ERROR "no import table found in ${DLL}")
endif()
foreach(name IN LISTS imports)
  if(NOT name IN_LIST system_dlls AND NOT name MATCHES "^api-ms-win-crt-.*\\.dll$")
    message(FATAL_ERROR "${DLL} imports ${name}, which is not one of the system DLLs it may use (imports: ${imports})")
  endif()
endforeach()

# The names follow the "[Ordinal/Name Pointer] Table" heading, up to the next blank line.
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n([^\n]+\n)*" export_table "${dump}")
string(REGEX MATCHALL "\t\\[ *[0-9]+\\] [^\n]+" export_lines "${export_table}")
set(exports)
foreach(line IN LISTS export_lines)
  string(REGEX REPLACE "^\t\\[ *[0-9]+\\] " "" name "${line}")
  string(STRIP "${name}" name)
  list(APPEND exports ${name})
endforeach()
list(SORT exports)
if(NOT exports STREQUAL wanted_exports)
  message(FATAL_ERROR "${DLL} exports '${exports}', not exactly '${wanted_exports}'")
endif()
message(STATUS "${DLL}: imports ${imports}; exports ${exports}")
