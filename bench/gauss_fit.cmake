pivlar_bench(gauss_fit SOURCE ${CMAKE_CURRENT_LIST_DIR}/GaussFitBench.cpp LIBS pivlar_spectrum pivlar_core Qt6::Core)
target_compile_definitions(bench_gauss_fit PRIVATE PIVLAR_BENCH_DIR="${CMAKE_CURRENT_LIST_DIR}")
