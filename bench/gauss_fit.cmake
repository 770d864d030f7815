pivlar_bench(gauss_fit SOURCE ${CMAKE_CURRENT_LIST_DIR}/GaussFitBench.cpp LIBS pivlar_spectrum pivlar_core)
