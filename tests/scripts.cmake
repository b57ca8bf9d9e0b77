# The set-up scripts, run as a user runs them, against a package manager
# state of the test's own.
zephyra_test(test_deps_script SOURCES test_deps_script.cpp)
