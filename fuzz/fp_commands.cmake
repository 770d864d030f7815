pivlar_fuzz_target(fp_commands SOURCE ${CMAKE_CURRENT_LIST_DIR}/FuzzFpCommands.cpp LIBS pivlar_external pivlar_hub)
