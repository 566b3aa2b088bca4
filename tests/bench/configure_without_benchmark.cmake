# Configures the project as on a machine without Google Benchmark: the configure
# step must say so, and the build must hold the plain benchmark programs but
# none of those that need Google Benchmark.
#   cmake -DSOURCE=<project> -DWORK=<scratch directory> -P configure_without_benchmark.cmake
file(REMOVE_RECURSE ${WORK})
execute_process(
  COMMAND ${CMAKE_COMMAND} -G "Unix Makefiles" -S ${SOURCE} -B ${WORK} -DLF_BUILD_TESTS=OFF
          -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configure failed:\n${out}\n${err}")
endif()
string(FIND "${out}" "Google Benchmark not found" said)
if(said EQUAL -1)
  message(FATAL_ERROR "the configure output does not say that Google Benchmark was not found:\n${out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK} --target help
                OUTPUT_VARIABLE targets RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot list the targets")
endif()
file(GLOB benches ${SOURCE}/bench/*.cpp)
foreach(src ${benches})
  get_filename_component(b ${src} NAME_WE)
  file(READ ${src} text)
  string(FIND "${text}" "benchmark/benchmark.h" needs)
  string(REGEX MATCH "(^|\n)\\.\\.\\. ${b}(\n|$)" listed "${targets}")
  if(NOT needs EQUAL -1 AND listed)
    message(FATAL_ERROR "${b} needs Google Benchmark and is built all the same")
  elseif(needs EQUAL -1 AND NOT listed)
    message(FATAL_ERROR "the plain benchmark ${b} is not built")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
