# The lines of sources that match a pattern, for the checks that only one
# place of the project does a thing: every line of the files that matches
# pattern (a CMake regular expression), but lines that are comments, as
# "file: line", in out. Files whose path matches exempt are left out.
#   include(source_scan.cmake); lf_scan_sources(found "${pattern}" "${exempt}" ${files})
function(lf_scan_sources out pattern exempt)
  set(found "")
  foreach(f ${ARGN})
    if(f MATCHES "${exempt}")
      continue()
    endif()
    file(STRINGS ${f} lines REGEX "${pattern}")
    foreach(line ${lines})
      string(STRIP "${line}" line)
      string(REPLACE ";" "," line "${line}")   # a semicolon would split the list
      if(NOT line MATCHES "^//")
        list(APPEND found "${f}: ${line}")
      endif()
    endforeach()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()
