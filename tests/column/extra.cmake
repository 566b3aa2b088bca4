# The age-table test regenerates the thickness table with the generator and
# compares it with the committed source.
if(TARGET test_column AND TARGET make_age_table)
  add_dependencies(test_column make_age_table)
  target_compile_definitions(test_column PRIVATE LF_MAKE_AGE_TABLE="$<TARGET_FILE:make_age_table>")
endif()
