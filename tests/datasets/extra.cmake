# The dataset reader's tests run the program on datasets it must refuse.
add_dependencies(test_datasets lithfill2023)
