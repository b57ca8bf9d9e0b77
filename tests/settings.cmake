zephyra_test(test_output_settings MAIN gui SOURCES test_output_settings.cpp)
