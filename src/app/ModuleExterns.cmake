# Writes a linker script of EXTERN lines: every C++ symbol (and C++ runtime
# entry) the module leaves undefined, which the program must define and
# export. GTK's and glibc's C symbols are the module's own NEEDED's business.
execute_process(COMMAND ${NM} -D --undefined-only ${MODULE} OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${MODULE}")
endif()
string(REGEX MATCHALL "U [^\n]+" lines "${listing}")
set(out "/* Generated from ${MODULE}. */\n")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^U ([^@ ]+).*" "\\1" sym "${line}")
  if(sym MATCHES "^(_Z|__cxa_|__gxx_|__dynamic_cast)")
    string(APPEND out "EXTERN(${sym})\n")
  endif()
endforeach()
file(WRITE ${OUT} "${out}")
