pivlar_bench(expression SOURCE ${CMAKE_CURRENT_LIST_DIR}/ExpressionBench.cpp LIBS pivlar_spectrum pivlar_core)
