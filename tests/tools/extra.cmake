# The end-to-end tests of the tools run make_chunked_elevation.
if(TARGET test_tools AND TARGET make_chunked_elevation)
  add_dependencies(test_tools make_chunked_elevation)
endif()
