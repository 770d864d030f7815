pivlar_fuzz_target(spectrum_file SOURCE ${CMAKE_CURRENT_LIST_DIR}/FuzzSpectrumFile.cpp LIBS pivlar_hub)
