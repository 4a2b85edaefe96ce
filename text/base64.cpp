#include "text/base64.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace text {
namespace {

constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

unsigned byte_at(const char* bytes, std::size_t index) {
  return static_cast<unsigned char>(bytes[index]);
}

// Three bytes as four characters of six bits each, high bits first.
void encode_group(unsigned group, char* out) {
  out[0] = ALPHABET[(group >> 18) & 63];
  out[1] = ALPHABET[(group >> 12) & 63];
  out[2] = ALPHABET[(group >> 6) & 63];
  out[3] = ALPHABET[group & 63];
}

// All of `size` bytes, padding included, into 4 * ceil(size / 3) characters.
void encode_scalar(const char* bytes, std::size_t size, char* out) {
  const std::size_t whole_groups = size / 3;
  const std::size_t rest = size % 3;
  std::size_t index = 0;
  for (std::size_t g = 0; g < whole_groups; ++g, index += 3, out += 4) {
    encode_group(
        byte_at(bytes, index) << 16 | byte_at(bytes, index + 1) << 8 | byte_at(bytes, index + 2),
        out);
  }
  // The last one or two bytes are encoded as if zero bytes followed; the
  // characters that stand only for those zeros become "=".
  if (rest > 0) {
    const unsigned second = rest == 2 ? byte_at(bytes, index + 1) : 0;
    encode_group(byte_at(bytes, index) << 16 | second << 8, out);
    out[3] = '=';
    if (rest == 1) out[2] = '=';
  }
}

#if defined(__x86_64__)

// The picture is encoded once per recognition, and the scalar loop above runs
// at about a twentieth of memcpy's speed. Debian packages no fast Base64
// encoder, so this is the well-known vector method: 24 bytes become 32
// characters per step, bits moved by a shuffle and two multiplies, characters
// found by adding a per-range offset instead of indexing a table. Built for
// AVX2 in this function only and chosen at run time, so the program still runs
// on processors without it.
//
// Encodes whole steps from the start of `bytes` and returns how many bytes it
// consumed (a multiple of 24, so the rest starts on a group boundary).
__attribute__((target("avx2"))) std::size_t encode_avx2(const char* bytes, std::size_t size,
                                                        char* out) {
  // A step loads 32 bytes from 4 before its 24: the low 128-bit lane holds
  // its 12 bytes at bytes 4 to 15, the high lane at bytes 0 to 11. Each
  // lane's four groups a b c are laid out as the 32-bit words b a c b, so that
  // every six-bit field sits inside one 16-bit half.
  const __m256i spread =
      _mm256_setr_epi8(5, 4, 6, 5, 8, 7, 9, 8, 11, 10, 12, 11, 14, 13, 15, 14,  //
                       1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
  // Fields a and c by a high multiply (a right shift), b and d by a low
  // multiply (a left shift), each into the low six bits of its own byte.
  const __m256i mask_ac = _mm256_set1_epi32(0x0FC0FC00);
  const __m256i shift_ac = _mm256_set1_epi32(0x04000040);
  const __m256i mask_bd = _mm256_set1_epi32(0x003F03F0);
  const __m256i shift_bd = _mm256_set1_epi32(0x01000010);
  // Index ranges 0-25, 26-51, 52-61, 62 and 63 each map to their character by
  // one offset: the index is reduced to a number 0 to 13 that picks it here.
  const __m256i offsets =
      _mm256_setr_epi8('A', 'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                       '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 0, 0,  //
                       'A', 'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                       '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 0, 0);
  const __m256i last_letter = _mm256_set1_epi8(51);
  const __m256i last_upper_case = _mm256_set1_epi8(25);

  // A step reads 4 bytes beyond its 24, so it needs 28 bytes left; the first
  // step, with nothing before it, builds its low lane from a shifted load.
  if (size < 28) return 0;
  const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 12));
  __m256i input =
      _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_bslli_si128(first, 4)), second, 1);
  std::size_t done = 0;
  while (true) {
    input = _mm256_shuffle_epi8(input, spread);
    const __m256i indices =
        _mm256_or_si256(_mm256_mulhi_epu16(_mm256_and_si256(input, mask_ac), shift_ac),
                        _mm256_mullo_epi16(_mm256_and_si256(input, mask_bd), shift_bd));
    // 0-51 -> 0 and 52-63 -> 1 to 12; then one more from 26 up.
    const __m256i range = _mm256_sub_epi8(_mm256_subs_epu8(indices, last_letter),
                                          _mm256_cmpgt_epi8(indices, last_upper_case));
    const __m256i characters = _mm256_add_epi8(indices, _mm256_shuffle_epi8(offsets, range));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), characters);
    done += 24;
    out += 32;
    if (size - done < 28) break;
    input = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + done - 4));
  }
  return done;
}

bool has_avx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}

#endif

std::string encoded(std::string_view bytes, bool vector_path) {
  const std::size_t size = (bytes.size() + 2) / 3 * 4;
  const auto fill = [&](char* out) {
    std::size_t done = 0;
#if defined(__x86_64__)
    if (vector_path) done = encode_avx2(bytes.data(), bytes.size(), out);
#else
    (void)vector_path;
#endif
    encode_scalar(bytes.data() + done, bytes.size() - done, out + done / 3 * 4);
  };
  // Sized once: a picture is hundreds of kilobytes. Every character is then
  // written exactly once, so the string is not zero-filled first where the
  // library allows it (this file is built as C++23 for that; see
  // text/CMakeLists.txt).
  std::string out;
#if defined(__cpp_lib_string_resize_and_overwrite)
  // The length passed in is not used: libstdc++ 12 passes the grown capacity
  // there, not the size asked for, when a short string has to grow.
  out.resize_and_overwrite(size, [&](char* data, std::size_t) {
    fill(data);
    return size;
  });
#else
  out.resize(size);
  fill(out.data());
#endif
  return out;
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
#if defined(__x86_64__)
  return encoded(bytes, has_avx2());
#else
  return encoded(bytes, false);
#endif
}

namespace detail {

std::string base64_encode_scalar(std::string_view bytes) { return encoded(bytes, false); }

}  // namespace detail

}  // namespace text
