pivlar_fuzz_target(procedure_file SOURCE ${CMAKE_CURRENT_LIST_DIR}/FuzzProcedureFile.cpp LIBS pivlar_procedures)
