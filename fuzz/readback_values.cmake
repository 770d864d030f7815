pivlar_fuzz_target(readback_values SOURCE ${CMAKE_CURRENT_LIST_DIR}/FuzzReadbackValues.cpp LIBS pivlar_dppconfig pivlar_core)
