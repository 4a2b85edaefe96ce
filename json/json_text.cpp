// Reading JSON text into a document: depth and size checked first, numbers
// beyond the double range kept as infinities, member order kept.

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
// refuses such a number, which would lose the whole answer to one field out
// of range; a document reads it as an infinity, as the script language's JSON
// reading does, so the parse sees a stand-in and the infinity is put back
// afterwards.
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

}  // namespace

std::optional<Document> parse_json_text(std::string_view utf8) {
  if (utf8.size() > MAX_JSON_TEXT_BYTES) return std::nullopt;
  // The parser takes a NUL byte for the end of the text, which would accept
  // a document followed by a NUL and anything at all.
  if (utf8.find('\0') != std::string_view::npos) return std::nullopt;
  const Survey found = survey(utf8, MAX_JSON_DEPTH);
  if (!found.within_depth) return std::nullopt;
  return parse_document(utf8, found.huge_numbers);
}

}  // namespace json
