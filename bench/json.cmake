# The JSON reads of one recognition against a bare parse of the same answer.
add_executable(json_bench ${CMAKE_CURRENT_LIST_DIR}/json_bench.cpp)
target_link_libraries(json_bench PRIVATE
  yanming_json yanming_platform_codepage yanming_gbk_literals
  nlohmann_json::nlohmann_json benchmark::benchmark)
