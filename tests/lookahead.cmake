# Preparing the images of a run ahead of their turn, on helper threads.
zephyra_test(test_look_ahead MAIN core SOURCES test_look_ahead.cpp LIBS zephyra_image_samples)
# A run prepared ahead against the same run one image at a time.
zephyra_test(test_look_ahead_run MAIN core SOURCES test_look_ahead_run.cpp
  LIBS zephyra_image_samples zephyra_convert_command)
# Runs under an address-space limit, each in a child process. The sanitizers
# reserve terabytes of address space, under which no such limit can work:
# these tests are left out of their builds.
if(NOT ZEPHYRA_SANITIZE AND NOT ZEPHYRA_TSAN)
  zephyra_test(test_memory_limit MAIN core SOURCES test_memory_limit.cpp
    LIBS zephyra_image_samples zephyra_convert_command)
endif()
