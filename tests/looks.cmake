zephyra_test(test_looks MAIN gui SOURCES test_looks.cpp)

# What depends on the scale of the screen runs again at 1.25 and 1.5 times,
# on the offscreen platform and in an X server of its own.
foreach(scale 1.25 1.5)
  set(name test_looks.scaled@${scale})
  add_test(NAME ${name} COMMAND test_looks --gtest_filter=TextRoom.*:ControlContrast.*)
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_SCALE_FACTOR=${scale}")
  if(ZEPHYRA_X11_TESTS)
    add_test(NAME ${name}.x11
      COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/support/run-in-x.sh $<TARGET_FILE:test_looks>
        --gtest_filter=TextRoom.*:ControlContrast.*)
    set_tests_properties(${name}.x11 PROPERTIES ENVIRONMENT "QT_SCALE_FACTOR=${scale}" LABELS x11)
  endif()
endforeach()
