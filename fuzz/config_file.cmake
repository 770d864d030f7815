pivlar_fuzz_target(config_file SOURCE ${CMAKE_CURRENT_LIST_DIR}/FuzzConfigFile.cpp LIBS pivlar_dppconfig pivlar_core)
