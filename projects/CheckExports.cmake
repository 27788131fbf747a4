# Checks that a binary's dynamic symbol table defines exactly the expected
# symbols: by default a plug-in library's thirteen entry points.
#   cmake -DNM=<nm> -DLIB=<binary> [-DEXPECTED=<a;b;...>] [-DIGNORE_STD=ON] -P CheckExports.cmake
# IGNORE_STD skips what an executable re-exports of the C++ runtime (std::
# instantiations that shared libraries may bind to, copied runtime objects
# such as std::cout, the sanitizers' runtime switches) and the linker's own
# section markers (__bss_start, _edata, _end): those are not ours.
if(DEFINED EXPECTED)
  set(expected ${EXPECTED})
else()
  set(expected
    CreatePlugInfo CreateRetailPlug SSDownPayinfoCondition SSDownPayinfoPrint SSRetailPrint
    SSYBJXCLB SSYBJXCTJ SSYBRetailPtypeDZ SSYBRetailSale SSYBRetailSaleCanle SSYBRetailSaleMx
    SSYBRetailSaleTJ SSYBXFLXTJ)
endif()
execute_process(COMMAND ${NM} -D --defined-only ${LIB}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}: ${err}")
endif()
string(REPLACE "\n" ";" lines "${out}")
set(found)
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-fA-F]* *[A-Za-z] +([^@ ]+)(@.*)?$")
    set(name "${CMAKE_MATCH_1}")
    if(IGNORE_STD AND (CMAKE_MATCH_2 OR name MATCHES "^(_Z(N|NK)?St|__(asan|ubsan|lsan|sanitizer)_)"
                       OR name MATCHES "^(__bss_start|_edata|_end)$"))
      continue()
    endif()
    list(APPEND found "${name}")
  endif()
endforeach()
list(SORT found)
list(SORT expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "${LIB} defines\n  ${found}\nexpected exactly\n  ${expected}")
endif()
message(STATUS "${LIB}: exactly ${expected}")
