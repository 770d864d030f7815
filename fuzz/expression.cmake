pivlar_fuzz_target(expression SOURCE ${CMAKE_CURRENT_LIST_DIR}/FuzzExpression.cpp LIBS pivlar_spectrum pivlar_core)
