pivlar_fuzz_target(bmp_file SOURCE ${CMAKE_CURRENT_LIST_DIR}/FuzzBmpFile.cpp LIBS pivlar_ui)
