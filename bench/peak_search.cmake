pivlar_bench(peak_search SOURCE ${CMAKE_CURRENT_LIST_DIR}/PeakSearchBench.cpp LIBS pivlar_hub)
