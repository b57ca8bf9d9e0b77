# Hostile run folders: links, taken names, named pipes, a folder removed
# during the run. Most cases run tools/zephyra-convert under a watchdog.
zephyra_test(test_safe_writing
  SOURCES test_safe_writing.cpp readers/PdfReaders.cpp readers/PdfReaders.h
          support/WriterFixture.cpp support/WriterFixture.h
          support/PdfParse.cpp support/PdfParse.h)
target_compile_definitions(test_safe_writing PRIVATE ZEPHYRA_CONVERT_TOOL="$<TARGET_FILE:zephyra-convert>")
add_dependencies(test_safe_writing zephyra-convert)
