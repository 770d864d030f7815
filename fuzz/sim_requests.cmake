pivlar_fuzz_target(sim_requests SOURCE ${CMAKE_CURRENT_LIST_DIR}/FuzzSimRequests.cpp LIBS pivlar_sim)
