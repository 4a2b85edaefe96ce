// Picture re-encoding over any bytes: a dropped file or a pasted picture may
// be anything, and it is decoded before it is sent. Decoding either fails or
// gives a JPEG, never a crash, a hang or undefined behaviour.

#include "recognition/reencode_image.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view picture(reinterpret_cast<const char*>(data), size);
  std::string output;
  if (recognition::reencode_image(picture, recognition::FORMAT_JPEG, output, "", true) &&
      !output.starts_with("\xFF\xD8")) {
    std::abort();
  }
  return 0;
}
