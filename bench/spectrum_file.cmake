pivlar_bench(spectrum_file SOURCE ${CMAKE_CURRENT_LIST_DIR}/SpectrumFileBench.cpp LIBS pivlar_hub)
