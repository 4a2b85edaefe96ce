#include "json/json_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <unordered_map>
#include <vector>

namespace json {
namespace {

// A number token that no double can hold (1e400): where it stands in the
// text, and which of the text's numbers it is, counted from 0. The parser
// refuses such a number, while the script engine the program grew up with
// read it as an infinity, so the parse sees a stand-in and the infinity is
// put back afterwards.
struct HugeNumber {
  std::size_t offset;
  std::size_t length;
  std::size_t ordinal;
  bool negative;
};

struct Survey {
  bool within_depth = true;
  std::vector<HugeNumber> huge_numbers;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_word_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' || c == '-' ||
         c == '.';
}

// A whole JSON number: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool is_json_number(std::string_view token) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t start = i;
    while (i < token.size() && is_digit(token[i])) ++i;
    return i > start;
  };
  if (i < token.size() && token[i] == '-') ++i;
  if (i < token.size() && token[i] == '0') {
    ++i;
  } else if (!digits()) {
    return false;
  }
  if (i < token.size() && token[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
    ++i;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == token.size();
}

// Whether a JSON number lies beyond the largest double. from_chars reports
// overflow and underflow alike, and the parser takes an underflow as 0, so
// the decimal exponent of the first significant digit tells them apart.
bool beyond_double_range(std::string_view number) {
  // The common case costs no conversion: without an exponent it takes 309
  // digits to pass the largest double.
  const std::size_t e = number.find_first_of("eE");
  if (e == std::string_view::npos && number.size() < 309) return false;
  double value = 0;
  const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
  if (result.ec != std::errc::result_out_of_range) return false;
  const std::string_view mantissa = number.substr(0, e);
  long long exponent = 0;
  if (e != std::string_view::npos) {
    std::size_t i = e + 1;
    const bool negative = number[i] == '-';
    if (number[i] == '+' || number[i] == '-') ++i;
    for (; i < number.size(); ++i) {
      exponent = std::min(exponent * 10 + (number[i] - '0'), 1'000'000'000LL);
    }
    if (negative) exponent = -exponent;
  }
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  const std::size_t first = mantissa.find_first_of("123456789");
  if (first == std::string_view::npos) return false;  // zero never overflows
  const long long position = first < point ? static_cast<long long>(point - first) - 1
                                           : -static_cast<long long>(first - point);
  return exponent + position > 0;
}

// One pass over JSON text, strings aside: the deepest bracket nesting, checked
// before parsing so that no later walk over the document (copying it, writing
// it) can run out of stack, and the numbers beyond the double range.
Survey survey(std::string_view text, int depth_limit) {
  Survey result;
  int depth = 0;
  std::size_t ordinal = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > depth_limit) {
        result.within_depth = false;
        return result;
      }
    } else if (c == ']' || c == '}') {
      --depth;
    } else if (is_word_char(c)) {
      // A whole run of letters, digits and signs, so that a number glued to
      // other text stays as invalid as it was.
      std::size_t end = i + 1;
      while (end < text.size() && is_word_char(text[end])) ++end;
      const std::string_view token = text.substr(i, end - i);
      if (is_json_number(token)) {
        if (beyond_double_range(token)) {
          result.huge_numbers.push_back({i, token.size(), ordinal, c == '-'});
        }
        ++ordinal;
      }
      i = end - 1;
    }
  }
  return result;
}

// Builds the document from the parser's events. The library's own builder
// finds each member name by a linear search of the members so far (the
// ordered map keeps member order in a plain vector), which makes an object
// of n members cost n² comparisons: a 4 MB answer of short members took
// minutes. Here an object past a few members gets a name index beside the
// ordered members while it is being read, so reading stays linear and member
// order is kept. A repeated name keeps its first place and takes the last
// value, as the library's builder does.
//
// Huge numbers arrive as the stand-in 0 (see HugeNumber) and are put back as
// infinities: numbers come in text order, one event for each number token,
// so counting them finds them.
class DocumentBuilder : public nlohmann::json_sax<Document> {
 public:
  explicit DocumentBuilder(const std::vector<HugeNumber>& huge_numbers)
      : huge_numbers_(huge_numbers) {}

  Document take() { return std::move(root_); }

  bool null() override { return place(nullptr); }
  bool boolean(bool value) override { return place(value); }
  bool number_integer(number_integer_t value) override { return place_number(Document(value)); }
  bool number_unsigned(number_unsigned_t value) override { return place_number(Document(value)); }
  bool number_float(number_float_t value, const string_t&) override {
    return place_number(Document(value));
  }
  bool string(string_t& value) override { return place(std::move(value)); }
  bool binary(binary_t&) override { return false; }  // JSON text has none

  bool start_object(std::size_t) override { return open(Document::object()); }
  bool key(string_t& name) override;
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Document::array()); }
  bool end_array() override { return close(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  using Members = Document::object_t;
  // Below this many members a search is cheaper than an index.
  static constexpr std::size_t INDEX_FROM = 8;

  struct Open {
    Document* container;
    std::unordered_map<std::string, std::size_t> index;  // objects: name to position
  };

  Document* place_value(Document value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Document& container = *open_.back().container;
    if (container.is_array()) {
      auto& elements = container.get_ref<Document::array_t&>();
      elements.push_back(std::move(value));
      return &elements.back();
    }
    *member_value_ = std::move(value);
    return member_value_;
  }
  bool place(Document value) {
    place_value(std::move(value));
    return true;
  }
  bool place_number(Document value) {
    if (next_huge_ < huge_numbers_.size() && huge_numbers_[next_huge_].ordinal == ordinal_) {
      const double infinity = std::numeric_limits<double>::infinity();
      value = huge_numbers_[next_huge_].negative ? -infinity : infinity;
      ++next_huge_;
    }
    ++ordinal_;
    return place(std::move(value));
  }
  bool open(Document container) {
    open_.push_back({place_value(std::move(container)), {}});
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }

  const std::vector<HugeNumber>& huge_numbers_;
  std::size_t next_huge_ = 0;
  std::size_t ordinal_ = 0;
  Document root_;
  // The containers being read, outermost first. Each lives as the last
  // element of the one before, which grows only once it has been closed, so
  // these pointers stay valid.
  std::vector<Open> open_;
  Document* member_value_ = nullptr;  // where the value after a member name goes
};

bool DocumentBuilder::key(string_t& name) {
  Open& object = open_.back();
  // The ordered storage itself: the map's own operations search it.
  auto& members = static_cast<Members::Container&>(object.container->get_ref<Members&>());
  std::size_t position = members.size();
  if (members.size() < INDEX_FROM) {
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (members[i].first == name) position = i;
    }
  } else {
    if (object.index.empty()) {
      for (std::size_t i = 0; i < members.size(); ++i) object.index.emplace(members[i].first, i);
    }
    position = object.index.try_emplace(name, members.size()).first->second;
  }
  if (position == members.size()) members.emplace_back(std::move(name), nullptr);
  member_value_ = &members[position].second;
  return true;
}

// Parses the text with its huge numbers replaced by 0 and put back as
// infinities by the builder.
std::optional<Document> parse_document(std::string_view text,
                                       const std::vector<HugeNumber>& huge_numbers) {
  std::string stand_in;
  if (!huge_numbers.empty()) {
    stand_in.reserve(text.size());
    std::size_t copied = 0;
    for (const HugeNumber& number : huge_numbers) {
      stand_in.append(text.substr(copied, number.offset - copied)).append("0");
      copied = number.offset + number.length;
    }
    stand_in.append(text.substr(copied));
    text = stand_in;
  }
  DocumentBuilder builder(huge_numbers);
  if (!Document::sax_parse(text.begin(), text.end(), &builder)) return std::nullopt;
  return builder.take();
}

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
  // The C runtime the program grew up with writes at least three exponent
  // digits (1e+015); glibc writes two.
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

std::optional<Document> parse_json_text(std::string_view utf8) {
  if (utf8.size() > MAX_JSON_TEXT_BYTES) return std::nullopt;
  // The parser takes a NUL byte for the end of the text, which would accept
  // a document followed by a NUL and anything at all.
  if (utf8.find('\0') != std::string_view::npos) return std::nullopt;
  const Survey found = survey(utf8, MAX_JSON_DEPTH);
  if (!found.within_depth) return std::nullopt;
  return parse_document(utf8, found.huge_numbers);
}

std::string write_json_text(const Document& value) {
  std::string out;
  write_value(out, value);
  return out;
}

}  // namespace json
