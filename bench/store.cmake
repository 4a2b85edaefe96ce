# Filing a record with its picture in the records store, against the model
# alone; opening a store of 10,000 records as the program does at start.
add_executable(store_bench ${CMAKE_CURRENT_LIST_DIR}/store_bench.cpp)
target_link_libraries(store_bench PRIVATE
  yanming_store yanming_shell yanming_gbk_literals benchmark::benchmark)
