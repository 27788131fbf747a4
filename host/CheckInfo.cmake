# Checks every line that `kelohost info` prints for the plug-in library, in
# order, and that nothing else is printed.
#   cmake -DKELOHOST=<kelohost> -DLIB=<libKeloPlug.so> [-DEDITION=retail] -P CheckInfo.cmake
# Each expected line is a regular expression matched against the whole line;
# the data folder's path depends on where the tree is built.
set(expected
  "GetKeyName: Retail"
  "GetPlugProcName: CreateRetailPlug"
  "GetPlugName: 澄星开票导出接口"
  "GetPlugType: 1"
  "GetPlugText: 开票软件接口插件"
  "GetPlugDate: 2017-06-28"
  "GetPlugVersion: 1\\.2"
  "GetPlugIsAuto: True"
  "PlugAutoRun: 8"
  "GetPlugIsConfig: False"
  "GetUpdateSQLFilePath: /.*/PlugData/PeltPlug\\.SQL"
  "PlunParentMenuInfo: 10001=972,1,开票软件接口"
  "PlunMenuInfo: 10001=澄星开票导出接口,SSYBRetailPtypeDZ"
  "PlugConfig: True \\(no retail plug object yet\\)")
# The retail edition (-DEDITION=retail) differs in its name and menu line only.
if(EDITION STREQUAL "retail")
  list(TRANSFORM expected REPLACE "^GetPlugName: .*" "GetPlugName: 澄星开票导出接口（零售）")
  list(TRANSFORM expected REPLACE "^PlunMenuInfo: .*" "PlunMenuInfo: 10001=澄星开票导出接口（零售）,SSYBRetailPtypeDZ")
endif()

execute_process(COMMAND ${KELOHOST} info ${LIB}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "kelohost info exited with ${rc}: ${err}")
endif()
string(REGEX REPLACE "\n$" "" out "${out}")
string(REPLACE "\n" ";" lines "${out}")
list(LENGTH expected nExpected)
list(LENGTH lines nLines)
set(failures "")
math(EXPR last "${nExpected} - 1")
foreach(i RANGE ${last})
  list(GET expected ${i} want)
  if(i LESS nLines)
    list(GET lines ${i} got)
  else()
    set(got "<missing>")
  endif()
  if(NOT got MATCHES "^${want}$")
    string(APPEND failures "  line ${i}: expected \"${want}\", got \"${got}\"\n")
  endif()
endforeach()
if(NOT nLines EQUAL nExpected)
  string(APPEND failures "  ${nLines} lines printed, ${nExpected} expected\n")
endif()
if(failures)
  message(FATAL_ERROR "kelohost info answered otherwise:\n${failures}")
endif()
