pivlar_fuzz_target(printer_settings SOURCE ${CMAKE_CURRENT_LIST_DIR}/FuzzPrinterSettings.cpp LIBS pivlar_core)
