pivlar_fuzz_target(endpoint_frames SOURCE ${CMAKE_CURRENT_LIST_DIR}/FuzzEndpointFrames.cpp LIBS pivlar_platform)
