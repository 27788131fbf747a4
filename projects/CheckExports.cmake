# Checks that a plug-in library's dynamic symbol table defines exactly the
# thirteen entry points.
#   cmake -DNM=<nm> -DLIB=<library> -P CheckExports.cmake
set(expected
  CreatePlugInfo CreateRetailPlug SSDownPayinfoCondition SSDownPayinfoPrint SSRetailPrint
  SSYBJXCLB SSYBJXCTJ SSYBRetailPtypeDZ SSYBRetailSale SSYBRetailSaleCanle SSYBRetailSaleMx
  SSYBRetailSaleTJ SSYBXFLXTJ)
execute_process(COMMAND ${NM} -D --defined-only ${LIB}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}: ${err}")
endif()
string(REPLACE "\n" ";" lines "${out}")
set(found)
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-fA-F]* *[A-Za-z] +([^@ ]+)")
    list(APPEND found "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(SORT found)
list(SORT expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "${LIB} defines\n  ${found}\nexpected exactly\n  ${expected}")
endif()
message(STATUS "${LIB}: the thirteen entry points and nothing else")
