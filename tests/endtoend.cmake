# The whole program in a real X display, driven from outside with xdotool as
# a user drives it (needs Xvfb, openbox, xdotool, xprop, qpdf and pdfinfo).
# The X server is the test's own, and so is the network namespace where the
# system allows one: there the program's single-instance marker is the
# test's alone (tests/support/in-own-network.sh).
if(ZEPHYRA_X11_TESTS)
  add_executable(test_end_to_end test_end_to_end.cpp support/gui_main.cpp)
  target_link_libraries(test_end_to_end PRIVATE zephyra_test_support zephyra_image_samples
    zephyra_widgets)
  target_compile_definitions(test_end_to_end PRIVATE ZEPHYRA_PROGRAM="$<TARGET_FILE:zephyra>")
  add_dependencies(test_end_to_end zephyra)
  add_test(NAME test_end_to_end.x11
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/support/in-own-network.sh
            ${CMAKE_CURRENT_SOURCE_DIR}/support/run-in-x.sh $<TARGET_FILE:test_end_to_end>)
  set_tests_properties(test_end_to_end.x11 PROPERTIES LABELS x11)
endif()
