# The conversion page and its worker, driven through the wizard as a user does.
zephyra_test(test_output_page MAIN gui
  SOURCES test_output_page.cpp support/PdfParse.cpp support/PdfParse.h
  LIBS zephyra_image_samples)
