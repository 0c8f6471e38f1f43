# From the module's dynamic symbols, two files for linking the program:
# OUT, a linker script of EXTERN lines, so every C++ symbol (and C++ runtime
# entry) the module leaves undefined is kept in the program; LIST, the
# program's dynamic list: those, the C++ symbols the module defines weakly
# (inline and template code both have, so one copy serves both), and EXPORTS
# (names separated by commas).
# Nothing else is exported, so GTK's libraries and their plug-ins never bind
# to the program's own zlib, curl or C++ runtime.
execute_process(COMMAND ${NM} -D ${MODULE} OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${MODULE}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(externs "/* Generated from ${MODULE}. */\n")
set(list "{\n")
string(REPLACE "," ";" EXPORTS "${EXPORTS}")
foreach(name IN LISTS EXPORTS)
  string(APPEND list "  ${name};\n")
endforeach()
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^[0-9a-f ]* ([UWVu]) ([^@ ]+)")
    continue()
  endif()
  set(kind ${CMAKE_MATCH_1})
  set(sym ${CMAKE_MATCH_2})
  if(NOT sym MATCHES "^(_Z|__cxa_|__gxx_|__dynamic_cast)")
    continue()
  endif()
  if(kind STREQUAL "U")
    string(APPEND externs "EXTERN(${sym})\n")
  endif()
  string(APPEND list "  ${sym};\n")
endforeach()
string(APPEND list "};\n")
file(WRITE ${OUT} "${externs}")
file(WRITE ${LIST} "${list}")
