# The map tests draw with the built program and decode its pictures.
find_package(PNG REQUIRED)
if(TARGET test_map)
  target_link_libraries(test_map PRIVATE lf_map PNG::PNG)
  target_compile_definitions(test_map PRIVATE LF_MAP_EXE="$<TARGET_FILE:lithfill-map>")
  add_dependencies(test_map lithfill-map lithfill2023)
endif()
