pivlar_fuzz_target(settings_table SOURCE ${CMAKE_CURRENT_LIST_DIR}/FuzzSettingsTable.cpp LIBS pivlar_core)
