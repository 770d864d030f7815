pivlar_fuzz_target(config_readback SOURCE ${CMAKE_CURRENT_LIST_DIR}/FuzzConfigReadback.cpp LIBS pivlar_hub)
