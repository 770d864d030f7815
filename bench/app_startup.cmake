pivlar_bench(app_startup SOURCE ${CMAKE_CURRENT_LIST_DIR}/AppStartupBench.cpp LIBS pivlar_platform Qt6::Core)
target_compile_definitions(bench_app_startup PRIVATE PIVLAR_PATH="$<TARGET_FILE:pivlar>")
add_dependencies(bench_app_startup pivlar)
