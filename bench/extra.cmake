# The Fortran yardstick of bench_datasets: a list-directed READ of a whole
# gridded dataset, built with gfortran -O2. Without gfortran the benchmark
# leaves that timing out.
find_program(LF_BENCH_GFORTRAN NAMES gfortran gfortran-12)
if(LF_BENCH_GFORTRAN AND TARGET bench_datasets)
  set(lf_fortran_read_grid ${CMAKE_CURRENT_BINARY_DIR}/fortran_read_grid)
  add_custom_command(OUTPUT ${lf_fortran_read_grid}
    COMMAND ${LF_BENCH_GFORTRAN} -O2 -o ${lf_fortran_read_grid} ${CMAKE_CURRENT_SOURCE_DIR}/fortran_read_grid.f90
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fortran_read_grid.f90
    COMMENT "Building the Fortran yardstick fortran_read_grid"
    VERBATIM)
  add_custom_target(lf_fortran_read_grid DEPENDS ${lf_fortran_read_grid})
  add_dependencies(bench_datasets lf_fortran_read_grid)
  target_compile_definitions(bench_datasets PRIVATE LF_FORTRAN_READ_GRID="${lf_fortran_read_grid}")
endif()

# bench_verify times the plain-scan reference verification of the tests as well.
if(TARGET bench_verify)
  target_sources(bench_verify PRIVATE ${CMAKE_SOURCE_DIR}/tests/verify/literal_verify.cpp)
  target_include_directories(bench_verify PRIVATE ${CMAKE_SOURCE_DIR}/tests)
endif()

# bench_map draws maps with the map subsystem and gmt.
if(TARGET bench_map)
  target_link_libraries(bench_map PRIVATE lf_map)
endif()
