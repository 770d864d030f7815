pivlar_bench(roi_statistics SOURCE ${CMAKE_CURRENT_LIST_DIR}/RoiStatisticsBench.cpp LIBS pivlar_spectrum pivlar_core)
