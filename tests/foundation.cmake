zephyra_test(test_pdf_text SOURCES test_pdf_text.cpp)
zephyra_test(test_run_state SOURCES test_run_state.cpp)
