# The HTTP layer on libcurl. OpenSSL is reached directly only to waive the
# certificate date check, which curl has no option for.
find_package(OpenSSL REQUIRED)

add_library(yanming_platform_http STATIC ${CMAKE_CURRENT_LIST_DIR}/curl/http_curl.cpp)
target_link_libraries(yanming_platform_http
  PUBLIC yanming_warnings
  PRIVATE CURL::libcurl OpenSSL::SSL OpenSSL::Crypto yanming_platform_files)
