pivlar_bench(display_points SOURCE ${CMAKE_CURRENT_LIST_DIR}/DisplayPointsBench.cpp LIBS pivlar_hub)
