pivlar_bench(peak_search SOURCE ${CMAKE_CURRENT_LIST_DIR}/PeakSearchBench.cpp LIBS pivlar_hub Qt6::Core)
target_compile_definitions(bench_peak_search PRIVATE PIVLAR_BENCH_DIR="${CMAKE_CURRENT_LIST_DIR}")
