# A folder of cards read as one batch by the program's own wiring, beside the
# same cards posted to the bundled service one by one (bench/batch_recognition).
add_executable(batch_bench ${CMAKE_CURRENT_LIST_DIR}/batch_bench.cpp)
target_link_libraries(batch_bench PRIVATE
  yanming_program yanming_recognition yanming_shell yanming_http yanming_text
  yanming_platform_files yanming_gbk_literals)
