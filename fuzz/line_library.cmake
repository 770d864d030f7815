pivlar_fuzz_target(line_library SOURCE ${CMAKE_CURRENT_LIST_DIR}/FuzzLineLibrary.cpp LIBS pivlar_spectrum pivlar_core)
