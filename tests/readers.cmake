# The writers' files read back by real PDF readers (qpdf, poppler-utils), the
# golden file and a real disk-full run. Most cases run tools/zephyra-convert.
zephyra_test(test_readers
  SOURCES test_pdf_readers.cpp test_golden.cpp test_disk_full.cpp
          readers/PdfReaders.cpp readers/PdfReaders.h
  LIBS zephyra_convert_command)
target_compile_definitions(test_readers PRIVATE ZEPHYRA_CONVERT_TOOL="$<TARGET_FILE:zephyra-convert>")
add_dependencies(test_readers zephyra-convert)
