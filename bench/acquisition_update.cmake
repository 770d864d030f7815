# The operator that the acquisition benchmark loads into the program.
add_library(pivlar_bench_operator MODULE ${CMAKE_CURRENT_LIST_DIR}/OperatorShim.cpp)
target_link_libraries(pivlar_bench_operator PRIVATE Qt6::Widgets)
pivlar_bench(acquisition_update SOURCE ${CMAKE_CURRENT_LIST_DIR}/AcquisitionBench.cpp LIBS pivlar_platform Qt6::Core)
target_compile_definitions(bench_acquisition_update PRIVATE
  PIVLAR_PATH="$<TARGET_FILE:pivlar>" DEVSIM_PATH="$<TARGET_FILE:pivlar-devsim>"
  OPERATOR_SHIM_PATH="$<TARGET_FILE:pivlar_bench_operator>")
add_dependencies(bench_acquisition_update pivlar pivlar-devsim pivlar_bench_operator)
# Its peer: a plain Qt program acquiring and showing the same spectrum.
add_executable(plain_acquirer ${CMAKE_CURRENT_LIST_DIR}/PlainAcquirer.cpp)
target_link_libraries(plain_acquirer PRIVATE Qt6::Widgets)
target_compile_definitions(bench_acquisition_update PRIVATE PLAIN_ACQUIRER_PATH="$<TARGET_FILE:plain_acquirer>")
add_dependencies(bench_acquisition_update plain_acquirer)
