# Only the system layer's worker pool starts threads: no other source of the
# program, the module, the tools or the benchmarks names std::thread (nor
# std::jthread, std::async or pthread_create), so that every worker blocks the
# signals, holds the traps when asked, and is joined on every path.
#   cmake -DSOURCE=<project> -P thread_starters.cmake
cmake_minimum_required(VERSION 3.25)
file(GLOB_RECURSE sources ${SOURCE}/src/*.cpp ${SOURCE}/src/*.h ${SOURCE}/python/src/*.cpp ${SOURCE}/python/src/*.h
     ${SOURCE}/tools/*.cpp ${SOURCE}/tools/*.h ${SOURCE}/bench/*.cpp ${SOURCE}/bench/*.h)
set(start "(std::(j?thread|async)([^A-Za-z0-9_]|$)|(^|[^A-Za-z0-9_])pthread_create[ \t]*\\()")
include(${CMAKE_CURRENT_LIST_DIR}/source_scan.cmake)
lf_scan_sources(found "${start}" "^${SOURCE}/src/sys/" ${sources})
if(found)
  list(JOIN found "\n" text)
  message(FATAL_ERROR "threads started outside src/sys (use lf::sys::WorkerPool or lf::sys::runOnThreads):\n${text}")
endif()
