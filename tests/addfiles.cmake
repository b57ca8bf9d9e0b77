zephyra_test(test_shell_icons SOURCES test_shell_icons.cpp)
zephyra_test(test_add_files MAIN gui
  SOURCES test_add_files.cpp test_add_files_list.cpp test_add_files_next.cpp test_open_file_dialog.cpp
  add_files_fixture.h)
