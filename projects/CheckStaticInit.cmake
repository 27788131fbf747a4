# Checks that a plug-in library constructs no global at load time.
#   cmake -DNM=<nm> -DOBJDUMP=<objdump> -DLIB=<library> -P CheckStaticInit.cmake
# The library's unit initialisations run from an ELF constructor whose place
# among the C++ initialisers is not fixed; a global that a C++ initialiser
# constructs after a unit has set it loses that value and leaks its memory.
# So every global must be constant-initialised (constinit): the only thing a
# C++ initialiser of the library may do is register a destructor.
execute_process(COMMAND ${NM} ${LIB} OUTPUT_VARIABLE syms RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()
string(REGEX MATCHALL "[^\n]*_GLOBAL__sub_I_[^\n]*" inits "${syms}")
set(bad)
foreach(line IN LISTS inits)
  if(NOT line MATCHES "^([0-9a-fA-F]+) +[tT] +(_GLOBAL__sub_I_[^ ]+)$")
    continue()
  endif()
  set(name "${CMAKE_MATCH_2}")
  math(EXPR start "0x${CMAKE_MATCH_1}" OUTPUT_FORMAT HEXADECIMAL)
  math(EXPR stop "${start} + 0x400" OUTPUT_FORMAT HEXADECIMAL)
  execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn --start-address=${start} --stop-address=${stop} ${LIB}
                  OUTPUT_VARIABLE code)
  # The function runs from its label to its first return or tail jump.
  string(REGEX REPLACE ".*<${name}>:\n" "" code "${code}")
  string(REGEX REPLACE "\n[^\n]*(ret|jmp +[0-9a-f]+ <[^>]*>)[^\n]*\n.*" "\n\\1" code "${code}")
  # Registering a destructor is loads of addresses and a call to
  # __cxa_atexit; constructing writes to memory (a last operand in
  # parentheses) or calls a constructor.
  string(REPLACE "\n" ";" lines "${code}")
  foreach(l IN LISTS lines)
    if(NOT l MATCHES ":\t([a-z0-9]+) *(.*)$")
      continue()
    endif()
    set(op "${CMAKE_MATCH_1}")
    set(args "${CMAKE_MATCH_2}")
    string(REGEX REPLACE " *#.*$" "" args "${args}")
    if(op MATCHES "^(call|jmp)" AND NOT args MATCHES "<__(cxa_atexit|asan_before_dynamic_init|asan_after_dynamic_init)@plt>")
      list(APPEND bad "${name}: ${op} ${args}")
    elseif(NOT op STREQUAL "lea" AND args MATCHES "\\)$")
      list(APPEND bad "${name}: ${op} ${args}")
    endif()
  endforeach()
endforeach()
if(bad)
  string(REPLACE ";" "\n  " text "${bad}")
  message(FATAL_ERROR "${LIB} constructs globals at load time (make them constinit):\n  ${text}")
endif()
message(STATUS "no global of ${LIB} is constructed at load time")
