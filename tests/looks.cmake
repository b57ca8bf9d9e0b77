zephyra_test(test_looks MAIN gui SOURCES test_looks.cpp)
