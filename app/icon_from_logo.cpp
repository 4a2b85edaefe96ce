// Build tool: the program's icon, made from the logo of the About window.
//   icon_from_logo LOGO.jpg SIZE OUT.png
// Scaled down by averaging the logo's pixels that each icon pixel covers, so
// small sizes stay crisp.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/files.h"
#include "platform/imaging.h"

namespace {

std::uint32_t channel(std::uint32_t pixel, int shift) { return (pixel >> shift) & 0xff; }

// The average of the source pixels under each target pixel, weighting the
// edge pixels by how much of them lies inside.
platform::Picture scaled(const platform::Picture& source, int size) {
  platform::Picture target{size, size, std::vector<std::uint32_t>(std::size_t(size) * size)};
  const double step_x = double(source.width) / size;
  const double step_y = double(source.height) / size;
  for (int ty = 0; ty < size; ++ty) {
    for (int tx = 0; tx < size; ++tx) {
      double sums[4] = {0, 0, 0, 0};
      double total = 0;
      const double x0 = tx * step_x, x1 = x0 + step_x, y0 = ty * step_y, y1 = y0 + step_y;
      for (int sy = int(y0); sy < std::min(source.height, int(y1) + 1); ++sy) {
        const double wy = std::min<double>(sy + 1, y1) - std::max<double>(sy, y0);
        for (int sx = int(x0); sx < std::min(source.width, int(x1) + 1); ++sx) {
          const double w = wy * (std::min<double>(sx + 1, x1) - std::max<double>(sx, x0));
          if (w <= 0) continue;
          const std::uint32_t p = source.pixels[std::size_t(sy) * source.width + sx];
          for (int c = 0; c < 4; ++c) sums[c] += w * channel(p, 24 - 8 * c);
          total += w;
        }
      }
      std::uint32_t pixel = 0;
      for (int c = 0; c < 4; ++c) pixel |= std::uint32_t(sums[c] / total + 0.5) << (24 - 8 * c);
      target.pixels[std::size_t(ty) * size + tx] = pixel;
    }
  }
  return target;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: icon_from_logo LOGO SIZE OUT.png\n");
    return 2;
  }
  const auto logo = platform::read_whole_file(argv[1]);
  const auto picture = logo ? platform::decode_picture(*logo) : std::nullopt;
  const int size = std::atoi(argv[2]);
  if (!picture || size <= 0) {
    std::fprintf(stderr, "icon_from_logo: cannot read %s\n", argv[1]);
    return 1;
  }
  const auto png = platform::encode_picture(scaled(*picture, size), {platform::ImageFormat::png});
  if (!png || !platform::write_file_replacing(argv[3], *png)) {
    std::fprintf(stderr, "icon_from_logo: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
