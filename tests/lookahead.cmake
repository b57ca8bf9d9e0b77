# Preparing the images of a run ahead of their turn, on helper threads.
zephyra_test(test_look_ahead MAIN core SOURCES test_look_ahead.cpp LIBS zephyra_image_samples)
# A run prepared ahead against the same run one image at a time.
zephyra_test(test_look_ahead_run MAIN core SOURCES test_look_ahead_run.cpp
  LIBS zephyra_image_samples zephyra_convert_command)
