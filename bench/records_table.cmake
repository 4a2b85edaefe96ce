# Filing 1,000 records into MainWindow's table: as the table files them now
# (each record checked once, the view following the model), beside the same
# filings with the whole table re-checked after each, the cost that checking
# only the changed record avoids.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
add_executable(records_table_bench ${CMAKE_CURRENT_LIST_DIR}/records_table_bench.cpp)
target_link_libraries(records_table_bench PRIVATE
  yanming_shell yanming_platform_files yanming_gbk_literals Qt6::Widgets benchmark::benchmark)
