add_executable(pivlar_bare_window ${CMAKE_CURRENT_LIST_DIR}/BareWindow.cpp)
target_link_libraries(pivlar_bare_window PRIVATE pivlar_platform Qt6::Widgets)
pivlar_bench(app_startup SOURCE ${CMAKE_CURRENT_LIST_DIR}/AppStartupBench.cpp LIBS pivlar_platform Qt6::Core)
target_compile_definitions(bench_app_startup PRIVATE PIVLAR_PATH="$<TARGET_FILE:pivlar>"
                                                     BARE_WINDOW_PATH="$<TARGET_FILE:pivlar_bare_window>")
add_dependencies(bench_app_startup pivlar pivlar_bare_window)
