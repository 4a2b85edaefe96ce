# Stacks of both sides read as batches by the program, beside the same
# pictures posted to the bundled service directly (bench/stacks_bench.cpp).
add_executable(stacks_bench ${CMAKE_CURRENT_LIST_DIR}/stacks_bench.cpp)
target_link_libraries(stacks_bench PRIVATE
  yanming_program yanming_recognition yanming_shell yanming_http yanming_text
  yanming_platform_files yanming_gbk_literals)
