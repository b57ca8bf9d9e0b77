# The wizard sheet, the About box and start-up with one instance.
add_executable(test_sheet_child test_sheet_child.cpp)
target_link_libraries(test_sheet_child PRIVATE zephyra_test_gui_support)

zephyra_test(test_sheet MAIN gui SOURCES test_sheet.cpp test_sheet_about.cpp test_sheet_instance.cpp)
target_compile_definitions(test_sheet PRIVATE
  ZEPHYRA_SHEET_CHILD="$<TARGET_FILE:test_sheet_child>")
add_dependencies(test_sheet test_sheet_child)
