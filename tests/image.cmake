# Image engine: sample files made on the spot, and the engine's tests.
pkg_check_modules(LIBJPEG REQUIRED IMPORTED_TARGET libjpeg)
add_library(zephyra_image_samples STATIC ImageSamples.cpp ImageSamples.h)
target_include_directories(zephyra_image_samples PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(zephyra_image_samples PUBLIC zephyra_core PRIVATE PkgConfig::LIBJPEG)

zephyra_test(test_ax_image MAIN core SOURCES test_ax_image.cpp LIBS zephyra_image_samples)
zephyra_test(test_image_pixels MAIN core SOURCES test_image_pixels.cpp)
zephyra_test(test_tiff_kinds MAIN core SOURCES test_tiff_kinds.cpp LIBS zephyra_image_samples)
target_link_libraries(test_tiff_kinds PRIVATE PkgConfig::TURBOJPEG PkgConfig::LIBTIFF)
