pivlar_fuzz_target(ini_commands SOURCE ${CMAKE_CURRENT_LIST_DIR}/FuzzIniCommands.cpp LIBS pivlar_core)
