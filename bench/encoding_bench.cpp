// From picture to form field. Base64 and URL encoding are measured beside a
// memcpy of the same 400 KB in the same run, so that their speed reads as a
// ratio that holds on any machine; re-encoding is measured on a 400 KB PNG
// screenshot and a 400 KB JPEG photo of a card, the largest pictures a user
// drops. Targets: Base64 at least a quarter of memcpy's speed; either
// re-encoding under 30 ms.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/imaging.h"
#include "recognition/reencode_image.h"
#include "text/base64.h"
#include "text/url_encode.h"

namespace {

constexpr std::size_t BUFFER_BYTES = 400'000;

// Incompressible bytes, like the JPEG that gets encoded.
const std::string& random_bytes() {
  static const std::string bytes = [] {
    std::string out(BUFFER_BYTES, '\0');
    unsigned state = 2463534242u;
    for (char& byte : out) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      byte = static_cast<char>(state);
    }
    return out;
  }();
  return bytes;
}

// What the recognition job URL-encodes: 400 KB of Base64 text.
const std::string& base64_text() {
  static const std::string text = text::base64_encode(random_bytes()).substr(0, BUFFER_BYTES);
  return text;
}

std::string card(const char* name) {
  return platform::read_whole_file(std::string(YANMING_CARDS_DIR) + "/" + name).value_or("");
}

std::string encoded(std::string_view picture, platform::ImageFormat format, int quality = -1) {
  platform::ImageEncoding encoding;
  encoding.format = format;
  encoding.jpeg_quality = quality;
  return platform::reencode_picture(picture, encoding).value_or("");
}

// A card in a window-like screenshot, 1267 x 746, saved as a PNG with alpha
// as screenshot tools do: 400,065 bytes.
const std::string& png_screenshot() {
  static const std::string png = [] {
    const auto picture = platform::decode_picture(card("back_000.jpg"));
    if (!picture) return std::string();
    platform::ImageEncoding encoding;
    encoding.format = platform::ImageFormat::png;
    return platform::encode_picture(*picture, encoding).value_or("");
  }();
  return png;
}

// The largest photo among the cards, 1546 x 1121, saved again at the quality
// that brings it closest to 400 KB.
const std::string& jpeg_photo() {
  static const std::string jpeg = [] {
    const std::string photo = card("front_010.jpg");
    std::string best;
    for (int quality = 90; quality <= 100; ++quality) {
      std::string candidate = encoded(photo, platform::ImageFormat::jpeg, quality);
      const auto distance = [](const std::string& s) {
        return std::abs(static_cast<long>(s.size()) - static_cast<long>(BUFFER_BYTES));
      };
      if (best.empty() || distance(candidate) < distance(best)) best = std::move(candidate);
    }
    return best;
  }();
  return jpeg;
}

std::string big_endian(std::uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16 & 0xFF),
          static_cast<char>(value >> 8 & 0xFF), static_cast<char>(value & 0xFF)};
}

// The screenshot with its header claiming 50000 x 50000 pixels (and the
// header's checksum made right again, so the decoder believes it).
const std::string& hostile_png() {
  static const std::string png = [] {
    std::string bytes = png_screenshot();
    if (bytes.size() < 33) return bytes;
    bytes.replace(16, 8, big_endian(50000) + big_endian(50000));
    const auto crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + 12), 17);
    bytes.replace(29, 4, big_endian(static_cast<std::uint32_t>(crc)));
    return bytes;
  }();
  return png;
}

void BM_memcpy(benchmark::State& state) {
  const std::string& source = random_bytes();
  std::string target(source.size(), '\0');
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), source.size());
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}
BENCHMARK(BM_memcpy);

void BM_base64_encode(benchmark::State& state) {
  const std::string& source = random_bytes();
  for (auto _ : state) benchmark::DoNotOptimize(text::base64_encode(source));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}
BENCHMARK(BM_base64_encode);

// As the recognition job calls it (safe characters kept, UTF-8), and without
// the conversion to UTF-8, to show what that step costs.
void BM_url_encode(benchmark::State& state) {
  const std::string& source = base64_text();
  const bool as_utf8 = state.range(0) != 0;
  for (auto _ : state) benchmark::DoNotOptimize(text::url_encode(source, true, as_utf8));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}
BENCHMARK(BM_url_encode)->ArgName("as_utf8")->Arg(1)->Arg(0);

void reencode_to_jpeg(benchmark::State& state, const std::string& picture) {
  if (picture.empty()) {
    state.SkipWithError("card pictures not found; set YANMING_CARDS_DIR");
    return;
  }
  std::string output;
  for (auto _ : state) {
    output.clear();
    if (!recognition::reencode_image(picture, recognition::FORMAT_JPEG, output)) {
      state.SkipWithError("re-encoding failed");
      return;
    }
  }
  state.counters["input_bytes"] = static_cast<double>(picture.size());
  state.counters["jpeg_bytes"] = static_cast<double>(output.size());
  // What goes into the request's image field.
  state.counters["field_bytes"] =
      static_cast<double>(text::url_encode(text::base64_encode(output), true, true).size());
}

void BM_reencode_png_screenshot(benchmark::State& state) {
  reencode_to_jpeg(state, png_screenshot());
}
BENCHMARK(BM_reencode_png_screenshot)->Unit(benchmark::kMillisecond);

void BM_reencode_jpeg_photo(benchmark::State& state) { reencode_to_jpeg(state, jpeg_photo()); }
BENCHMARK(BM_reencode_jpeg_photo)->Unit(benchmark::kMillisecond);

// A picture that claims 50000 x 50000 pixels is refused from its header.
void BM_refuse_hostile_png(benchmark::State& state) {
  std::string output;
  for (auto _ : state) {
    if (recognition::reencode_image(hostile_png(), recognition::FORMAT_JPEG, output)) {
      state.SkipWithError("the hostile picture was accepted");
      return;
    }
  }
}
BENCHMARK(BM_refuse_hostile_png)->Unit(benchmark::kMillisecond);

// The choice of JPEG quality: time and request size for the screenshot at
// several qualities (recognition reads all of them alike; see the note beside
// the program's quality).
void BM_jpeg_quality(benchmark::State& state) {
  const std::string& picture = png_screenshot();
  const int quality = static_cast<int>(state.range(0));
  std::string output;
  for (auto _ : state) output = encoded(picture, platform::ImageFormat::jpeg, quality);
  state.counters["jpeg_bytes"] = static_cast<double>(output.size());
  state.counters["field_bytes"] =
      static_cast<double>(text::url_encode(text::base64_encode(output), true, true).size());
}
BENCHMARK(BM_jpeg_quality)
    ->ArgName("quality")
    ->Arg(50)
    ->Arg(75)
    ->Arg(85)
    ->Arg(90)
    ->Arg(95)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
