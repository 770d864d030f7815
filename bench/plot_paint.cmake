pivlar_bench(plot_paint SOURCE ${CMAKE_CURRENT_LIST_DIR}/PlotPaintBench.cpp LIBS pivlar_app)
