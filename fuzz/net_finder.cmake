pivlar_fuzz_target(net_finder SOURCE ${CMAKE_CURRENT_LIST_DIR}/FuzzNetFinder.cpp
                   LIBS pivlar_device)
