pivlar_fuzz_target(csv_reader SOURCE ${CMAKE_CURRENT_LIST_DIR}/FuzzCsvReader.cpp LIBS pivlar_external)
