# Comparators built with gfortran: small Fortran programs that format fields and
# read free-format input, against which the C++ writer and reader are checked
# byte for byte. Without gfortran the comparison tests skip themselves.
find_program(LF_GFORTRAN NAMES gfortran gfortran-12)
set(lf_fortran_dir ${CMAKE_CURRENT_BINARY_DIR}/fortran)
set(lf_format_fields "")
set(lf_read_free "")
if(LF_GFORTRAN AND TARGET test_common)
  file(MAKE_DIRECTORY ${lf_fortran_dir})
  file(GLOB lf_fortran_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/common/fortran/*.f90)
  set(lf_fortran_exes "")
  foreach(f90 ${lf_fortran_srcs})
    get_filename_component(name ${f90} NAME_WE)
    set(exe ${lf_fortran_dir}/${name})
    # Each program in its own module directory, so that parallel builds never meet.
    add_custom_command(OUTPUT ${exe}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${lf_fortran_dir}/${name}.mod
      COMMAND ${LF_GFORTRAN} -O1 -J ${lf_fortran_dir}/${name}.mod -o ${exe} ${f90}
      DEPENDS ${f90}
      COMMENT "Building the Fortran comparator ${name}"
      VERBATIM)
    list(APPEND lf_fortran_exes ${exe})
  endforeach()
  add_custom_target(lf_fortran_comparators DEPENDS ${lf_fortran_exes})
  add_dependencies(test_common lf_fortran_comparators)
  set(lf_format_fields ${lf_fortran_dir}/format_fields)
  set(lf_read_free ${lf_fortran_dir}/read_free)
endif()
if(TARGET test_common)
  target_compile_definitions(test_common PRIVATE
    LF_FORTRAN_FORMAT_FIELDS="${lf_format_fields}"
    LF_FORTRAN_READ_FREE="${lf_read_free}")
endif()
