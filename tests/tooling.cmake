# Headless conversion tooling: the zephyra-convert command line and the row loop.
zephyra_test(test_convert_command SOURCES test_convert_command.cpp LIBS zephyra_convert_command)
zephyra_test(test_run_rows SOURCES test_run_rows.cpp LIBS zephyra_convert_command)
