// Writing a document as JSON text, and a number's text forms.

#include "json/json_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace json {
namespace {

// The characters the json2 serialiser writes as \u escapes besides the C0
// controls: invisible and format characters that would otherwise pass
// unnoticed or break a script that embeds the text.
bool needs_unicode_escape(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || (c >= 0x600 && c <= 0x604) ||
         c == 0x70F || c == 0x17B4 || c == 0x17B5 || (c >= 0x200C && c <= 0x200F) ||
         (c >= 0x2028 && c <= 0x202F) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF ||
         (c >= 0xFFF0 && c <= 0xFFFF);
}

// Decodes the UTF-8 character at `i` into `code` and returns its length. The
// document holds valid UTF-8 (the parser and the GBK conversion see to it); a
// stray byte is taken as itself.
std::size_t decode_utf8(std::string_view text, std::size_t i, char32_t& code) {
  const auto lead = static_cast<unsigned char>(text[i]);
  std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (lead >= 0x80 && lead < 0xC0) length = 1;
  if (i + length > text.size()) length = 1;
  if (length == 1) {
    code = lead;
    return 1;
  }
  code = lead & (0xFF >> (length + 1));
  for (std::size_t k = 1; k < length; ++k) {
    code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  }
  return length;
}

void write_quoted(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    char32_t code = 0;
    const std::size_t length = decode_utf8(text, i, code);
    switch (code) {
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (needs_unicode_escape(code)) {
          out += "\\u";
          for (int shift = 12; shift >= 0; shift -= 4) out += hex[(code >> shift) & 0xF];
        } else {
          out.append(text.substr(i, length));
        }
    }
    i += length;
  }
  out += '"';
}

void write_value(std::string& out, const Document& value) {
  switch (value.type()) {
    case Document::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.get_ref<const Document::object_t&>()) {
        if (!first) out += ',';
        first = false;
        write_quoted(out, key);
        out += ':';
        write_value(out, member);
      }
      out += '}';
      break;
    }
    case Document::value_t::array: {
      out += '[';
      for (std::size_t i = 0; i < value.size(); ++i) {
        if (i > 0) out += ',';
        write_value(out, value[i]);
      }
      out += ']';
      break;
    }
    case Document::value_t::string:
      write_quoted(out, value.get_ref<const std::string&>());
      break;
    case Document::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      break;
    case Document::value_t::number_integer:
    case Document::value_t::number_unsigned:
    case Document::value_t::number_float: {
      const double number = value.get<double>();
      out += std::isfinite(number) ? script_number_text(number) : "null";
      break;
    }
    default:
      out += "null";
  }
}

}  // namespace

std::string format_number(double number) {
  // to_chars rather than printf: printf follows LC_NUMERIC, which the UI
  // toolkit takes from the environment, and a German desktop would read 0.5
  // as "0,5". The general format with a precision is printf's %.13g.
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::general, 13);
  std::string text(buffer, result.ptr);
  const std::size_t e = text.find('e');
  if (e == std::string::npos) return text;
  // A number read as text has at least three exponent digits (1e+015), the
  // form its callers compare against; glibc writes two.
  const std::string_view sign_part = std::string_view(text).substr(0, e + 2);
  const std::string_view exponent = std::string_view(text).substr(e + 2);
  const std::string padding(exponent.size() < 3 ? 3 - exponent.size() : 0, '0');
  return std::string(sign_part) + padding + std::string(exponent);
}

std::string script_number_text(double number) {
  if (std::isnan(number)) return "NaN";
  if (std::isinf(number)) return number > 0 ? "Infinity" : "-Infinity";
  if (number == 0) return "0";  // -0 too
  // The shortest round-trip digits d1.d2d3...e±x, rearranged by the rules of
  // the script language's Number-to-String conversion.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(number),
                                    std::chars_format::scientific);
  const std::string_view scientific(buffer, result.ptr - buffer);
  const std::size_t e = scientific.find('e');
  std::string digits(scientific.substr(0, e));
  if (digits.size() > 1) digits.erase(1, 1);  // the decimal point
  int exponent = 0;
  std::from_chars(scientific.data() + e + 1 + (scientific[e + 1] == '+'),
                  scientific.data() + scientific.size(), exponent);
  const int k = static_cast<int>(digits.size());
  const int n = exponent + 1;  // the decimal point sits after n digits

  std::string text = number < 0 ? "-" : "";
  if (k <= n && n <= 21) {
    text.append(digits).append(n - k, '0');
  } else if (0 < n && n <= 21) {
    text.append(digits, 0, n).append(".").append(digits, n);
  } else if (-6 < n && n <= 0) {
    text.append("0.").append(-n, '0').append(digits);
  } else {
    text.append(digits, 0, 1);
    if (k > 1) text.append(".").append(digits, 1);
    text.append(n - 1 < 0 ? "e-" : "e+").append(std::to_string(std::abs(n - 1)));
  }
  return text;
}

std::string write_json_text(const Document& value) {
  std::string out;
  write_value(out, value);
  return out;
}

}  // namespace json
