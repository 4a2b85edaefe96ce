# HTTPS requests per second to nginx on 127.0.0.1, with connections kept
# between requests and with a new connection (and TLS handshake) for each.
if(TARGET yanming_testsupport)
  add_executable(connection_reuse_bench ${CMAKE_CURRENT_LIST_DIR}/connection_reuse_bench.cpp)
  target_link_libraries(connection_reuse_bench PRIVATE
    yanming_platform_http yanming_platform_files yanming_testsupport)
endif()
