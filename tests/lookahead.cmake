# Preparing the images of a run ahead of their turn, on helper threads.
zephyra_test(test_look_ahead MAIN core SOURCES test_look_ahead.cpp LIBS zephyra_image_samples)
