pivlar_bench(expression SOURCE ${CMAKE_CURRENT_LIST_DIR}/ExpressionBench.cpp LIBS pivlar_spectrum pivlar_core)
# The peer library is optional: without it the benchmark still builds, and
# reports the comparison with it as not measured.
find_package(muparser CONFIG QUIET)
if(muparser_FOUND)
  target_link_libraries(bench_expression PRIVATE muparser::muparser)
  target_compile_definitions(bench_expression PRIVATE PIVLAR_HAVE_MUPARSER)
endif()
