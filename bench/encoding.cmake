# From picture to form field: Base64 and URL encoding beside memcpy, and the
# re-encoding of card-sized pictures to JPEG. The pictures come from the
# synthetic identity cards beside the repository.
set(YANMING_CARDS_DIR "${CMAKE_SOURCE_DIR}/../shared/cards" CACHE PATH
  "folder of the synthetic card pictures the benchmarks use")
find_package(ZLIB REQUIRED)
add_executable(encoding_bench ${CMAKE_CURRENT_SOURCE_DIR}/encoding_bench.cpp)
target_link_libraries(encoding_bench PRIVATE
  yanming_text yanming_recognition yanming_platform_imaging yanming_platform_files
  ZLIB::ZLIB benchmark::benchmark)
target_compile_definitions(encoding_bench PRIVATE YANMING_CARDS_DIR="${YANMING_CARDS_DIR}")
