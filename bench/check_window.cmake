# Checking records against their cards, in a 500-record table kept in the
# records store: selecting a row as the table does when the record has no
# picture (what selecting cost before the picture followed the row), against
# selecting one whose cards follow it, opening the check window, and moving
# on to the next flagged record in it.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
add_executable(check_window_bench ${CMAKE_CURRENT_LIST_DIR}/check_window_bench.cpp)
target_link_libraries(check_window_bench PRIVATE
  yanming_shell yanming_store yanming_platform_files yanming_gbk_literals Qt6::Widgets
  benchmark::benchmark)
