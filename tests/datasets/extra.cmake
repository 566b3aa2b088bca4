# The dataset reader's tests run the program on datasets it must refuse.
add_dependencies(test_datasets lithfill2023)
# The chunk filters' tests make zlib streams with zlib itself.
find_package(ZLIB REQUIRED)
target_link_libraries(test_datasets PRIVATE ZLIB::ZLIB)
