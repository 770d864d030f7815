pivlar_bench(line_library SOURCE ${CMAKE_CURRENT_LIST_DIR}/LineLibraryBench.cpp LIBS pivlar_spectrum pivlar_core)
