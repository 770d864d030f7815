pivlar_fuzz_target(serial_settings SOURCE ${CMAKE_CURRENT_LIST_DIR}/FuzzSerialSettings.cpp LIBS pivlar_platform)
