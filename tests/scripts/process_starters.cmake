# Only the system layer's process runner starts processes: no other source of
# the project forks, executes, spawns, waits for a child or asks a shell.
#   cmake -DSOURCE=<project> -P process_starters.cmake
cmake_minimum_required(VERSION 3.25)
set(runner ${SOURCE}/src/sys/child_process.cpp)
file(GLOB_RECURSE sources ${SOURCE}/src/*.cpp ${SOURCE}/src/*.h ${SOURCE}/tools/*.cpp ${SOURCE}/tools/*.h
     ${SOURCE}/bench/*.cpp ${SOURCE}/bench/*.h ${SOURCE}/tests/*.cpp ${SOURCE}/tests/*.h ${SOURCE}/python/*.cpp
     ${SOURCE}/python/*.h)
set(call "(^|[^A-Za-z0-9_])(fork|vfork|clone|posix_spawnp?|execl[ep]?|execv[pe]?|execvpe|fexecve|system|popen|waitpid|wait4|waitid)[ \t]*\\(")
include(${CMAKE_CURRENT_LIST_DIR}/source_scan.cmake)
lf_scan_sources(found "${call}" "^${runner}$" ${sources})
if(found)
  list(JOIN found "\n" text)
  message(FATAL_ERROR "processes started outside ${runner} (use lf::sys::runChild):\n${text}")
endif()
