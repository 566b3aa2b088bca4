# The module takes the run's steps from the driver's run pieces: its fill
# holds no loop of its own over the dataset table, no text of a step of the
# run (those are the run place's), and no source of the module names a unit's
# file by a FORTn variable (the module binds its files to the units).
#   cmake -DSOURCE=<project> -P module_run_sequence.cmake
cmake_minimum_required(VERSION 3.25)
set(fill ${SOURCE}/python/src/fill.cpp)
set(found "")

# The texts of the run's steps, from the run place's table, and any literal
# that begins as one of them does.
file(READ ${SOURCE}/src/driver/run_place.cpp place)
string(REGEX MATCH "phaseTexts\\[runPhaseCount\\] = {[^;]*};" table "${place}")
if(NOT table)
  message(FATAL_ERROR "no table of phase texts found in src/driver/run_place.cpp")
endif()
string(REGEX MATCHALL "\"[^\"]+ [^\"]*\"" texts "${table}")
file(READ ${fill} text)
foreach(t ${texts})
  string(FIND "${text}" "${t}" at)
  if(NOT at EQUAL -1)
    list(APPEND found "${fill}: the phase text ${t}")
  endif()
endforeach()

file(STRINGS ${fill} lines)
set(step "\"(reading|verifying|taking|building|starting|computing|writing|ending)[ \"]")
foreach(line ${lines})
  string(STRIP "${line}" line)
  string(REPLACE ";" "," line "${line}")
  if(line MATCHES "^//")
    continue()
  endif()
  if(line MATCHES "datasetTable|datasetInfoOfUnit")
    list(APPEND found "${fill}: the dataset table: ${line}")
  endif()
  if(line MATCHES "${step}")
    list(APPEND found "${fill}: a step's text: ${line}")
  endif()
endforeach()

file(GLOB_RECURSE sources ${SOURCE}/python/src/*.cpp ${SOURCE}/python/src/*.h)
foreach(f ${sources})
  file(STRINGS ${f} named REGEX "FORT|fortVar")
  foreach(line ${named})
    string(STRIP "${line}" line)
    string(REPLACE ";" "," line "${line}")
    list(APPEND found "${f}: a FORTn name: ${line}")
  endforeach()
endforeach()

if(found)
  list(JOIN found "\n" out)
  message(FATAL_ERROR "the module's fill repeats the run's sequence (use driver/run_pieces.h):\n${out}")
endif()
