# Header text walks over a long header block, at two sizes side by side.
add_executable(http_bench ${CMAKE_CURRENT_LIST_DIR}/http_bench.cpp)
target_link_libraries(http_bench PRIVATE yanming_http benchmark::benchmark)
