pivlar_fuzz_target(private_profile SOURCE ${CMAKE_CURRENT_LIST_DIR}/FuzzPrivateProfile.cpp LIBS pivlar_platform)
