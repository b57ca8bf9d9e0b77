zephyra_test(test_page_geometry SOURCES test_page_geometry.cpp)
set(pdf_writer_support support/PdfParse.cpp support/PdfParse.h
  support/WriterFixture.cpp support/WriterFixture.h)
zephyra_test(test_pdf_per_image SOURCES test_pdf_per_image.cpp ${pdf_writer_support})
zephyra_test(test_pdf_combined SOURCES test_pdf_combined.cpp ${pdf_writer_support})
