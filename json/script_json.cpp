#include "json/script_json.h"

#include "json/json_text.h"
#include "json/member_path.h"
#include "platform/codepage.h"
#include "text/gb18030_char.h"
#include "text/marker_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <span>

namespace json {

// The document behind one or more ScriptJson handles (see clone).
struct Engine {
  Document root = Document::object();
};

namespace {

// A write past the end of an array fills the gap with nulls (how JSON text
// shows the holes); a gap wider than this is refused instead of allocated.
constexpr std::size_t MAX_ARRAY_GAP = 65536;

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Paths, values and JSON text arrive as GBK; the document holds UTF-8.
std::string to_utf8(std::string_view gbk) {
  return is_ascii(gbk) ? std::string(gbk) : platform::gb18030_to_utf8(gbk);
}

std::string to_gbk(std::string_view utf8) {
  return is_ascii(utf8) ? std::string(utf8) : platform::utf8_to_gb18030(utf8);
}

// Where a path leads: to a value, to nothing (an absent member: `value` is
// null), or nowhere at all (`failed`: the path is not valid member access or
// runs through a member that is absent or null, which a script engine reports
// as an error).
struct Found {
  bool failed = false;
  Document* value = nullptr;

  bool present() const { return !failed && value != nullptr && !value->is_null(); }
};

Document* member_of(Document& container, const std::string& key) {
  if (container.is_object()) {
    const auto it = container.find(key);
    return it == container.end() ? nullptr : &*it;
  }
  if (container.is_array()) {
    const auto index = array_index(key);
    return index && *index < container.size() ? &container[*index] : nullptr;
  }
  return nullptr;  // strings, numbers and booleans have no members of their own
}

Found look_up(Document& root, std::span<const std::string> keys) {
  Document* at = &root;
  for (const std::string& key : keys) {
    if (at == nullptr || at->is_null()) return {.failed = true};
    at = member_of(*at, key);
  }
  return {.value = at};
}

Found look_up_path(Engine* engine, std::string_view path, PathJoin join,
                   bool empty_is_root = false) {
  if (engine == nullptr) return {.failed = true};
  const auto keys = member_keys(to_utf8(path), join, empty_is_root);
  if (!keys) return {.failed = true};
  return look_up(engine->root, *keys);
}

// Element `index` of the value at `path` (dot join, empty means the root); on
// an object the index is a member name, as in script.
Found look_up_element(Engine* engine, int index, std::string_view path) {
  if (engine == nullptr) return {.failed = true};
  auto keys = member_keys(to_utf8(path), PathJoin::dot, true);
  if (!keys) return {.failed = true};
  keys->push_back(std::to_string(index));
  return look_up(engine->root, *keys);
}

// Stores `value` at the member the keys name (the root for no keys). Like a
// script assignment it needs the parent to exist; unlike one, a write that a
// script would drop silently (a member of a string, a non-index name on an
// array) reports false.
bool assign(Document& root, std::span<const std::string> keys, Document value) {
  if (keys.empty()) {
    root = std::move(value);
    return true;
  }
  const Found parent = look_up(root, keys.first(keys.size() - 1));
  if (!parent.present()) return false;
  Document& container = *parent.value;
  const std::string& key = keys.back();
  if (container.is_object()) {
    container[key] = std::move(value);  // an existing member keeps its place
    return true;
  }
  if (!container.is_array()) return false;
  const auto index = array_index(key);
  if (!index || *index > container.size() + MAX_ARRAY_GAP) return false;
  auto& elements = container.get_ref<Document::array_t&>();
  if (*index >= elements.size()) elements.resize(*index + 1);
  elements[*index] = std::move(value);
  return true;
}

bool assign_path(Engine* engine, std::string_view path, Document value) {
  if (engine == nullptr) return false;
  const auto keys = member_keys(to_utf8(path), PathJoin::dot);
  return keys && assign(engine->root, *keys, std::move(value));
}

// A value handed in by a caller: text as a string, or with `raw` the JSON it
// spells. Never evaluated as code.
std::optional<Document> value_from(std::string_view value, bool raw) {
  if (raw) return parse_json_text(to_utf8(value));
  return Document(to_utf8(value));
}

// The JSON text of a value; "" where there is no value (as JSON.stringify of
// undefined is no text), "null" for null.
std::string json_text_of(const Found& found) {
  if (found.failed || found.value == nullptr) return "";
  return to_gbk(write_json_text(*found.value));
}

// A value as plain text: a string as it is, "" for absent or null.
std::string plain_text_of(const Found& found) {
  if (!found.present()) return "";
  const Document& value = *found.value;
  if (value.is_string()) return to_gbk(value.get_ref<const std::string&>());
  if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
  if (value.is_number()) return script_number_text(value.get<double>());
  return to_gbk(write_json_text(value));
}

// Byte offset of the first "[" that is a character of its own in GBK text (a
// trail byte may have the same value).
std::size_t find_open_bracket(std::string_view path) {
  for (std::size_t i = 0; i < path.size(); i += text::char_length_at(path, i)) {
    if (path[i] == '[') return i;
  }
  return std::string_view::npos;
}

}  // namespace

ScriptJson::ScriptJson() : root_name_("da") { initialise(); }
ScriptJson::~ScriptJson() = default;
ScriptJson::ScriptJson(ScriptJson&&) noexcept = default;
ScriptJson& ScriptJson::operator=(ScriptJson&&) noexcept = default;

void ScriptJson::destroy() { engine_.reset(); }

ScriptJson ScriptJson::clone() const {
  ScriptJson copy;
  copy.root_name_ = root_name_;
  copy.engine_ = engine_;
  return copy;
}

void ScriptJson::initialise() { engine_ = std::make_shared<Engine>(); }

bool ScriptJson::parse(std::string_view json_text) {
  if (!engine_) return false;
  // Every parse starts a document of its own, so a clone keeps the old one.
  initialise();
  // A NUL is refused here already, whatever the conversion makes of it.
  if (json_text.size() > MAX_JSON_TEXT_BYTES || json_text.find('\0') != std::string_view::npos) {
    return parse_utf8("");
  }
  return parse_utf8(to_utf8(json_text));
}

bool ScriptJson::parse_utf8(std::string_view json_text) {
  auto value = parse_json_text(json_text);
  engine_->root = value ? std::move(*value) : Document(nullptr);
  return !engine_->root.is_null();
}

// The copy goes through JSON text, so it shares nothing with the source.
ScriptJson ScriptJson::detached_copy(const std::string& utf8_json) {
  ScriptJson copy;
  copy.parse_utf8(utf8_json);
  return copy;
}

std::string ScriptJson::to_json() const {
  if (!engine_) return "";
  return to_gbk(write_json_text(engine_->root));
}

void ScriptJson::set_member(std::string_view name, std::string& value, bool as_json) {
  if (as_json && value.empty()) value = "{}";
  set_member(name, std::string_view(value), as_json);
}

void ScriptJson::set_member(std::string_view name, std::string_view value, bool as_json) {
  if (as_json) {
    set_member_json(name, value.empty() ? "{}" : value);
    return;
  }
  assign_path(engine_.get(), name, Document(to_utf8(value)));
}

void ScriptJson::set_member_json(std::string_view name, std::string_view json_text) {
  if (!engine_) return;
  auto value = parse_json_text(to_utf8(json_text));
  if (value) assign_path(engine_.get(), name, std::move(*value));
}

void ScriptJson::set_member_number(std::string_view name, double number) {
  // The number goes in through its text, so it keeps the 13 significant
  // digits a number read as text has; infinities and NaN have no such text.
  if (!std::isfinite(number)) return;
  // from_chars, like format_number, ignores the locale's decimal separator.
  const std::string text = format_number(number);
  double stored = 0;
  std::from_chars(text.data(), text.data() + text.size(), stored);
  assign_path(engine_.get(), name, Document(stored));
}

double ScriptJson::get_number(std::string_view path) const {
  const Found found = look_up_path(engine_.get(), path, PathJoin::dot);
  return found.present() && found.value->is_number() ? found.value->get<double>() : 0.0;
}

std::string ScriptJson::get_member_json(std::string_view path) const {
  return json_text_of(look_up_path(engine_.get(), path, PathJoin::dot));
}

std::string ScriptJson::get_text(std::string_view path, bool as_json) const {
  if (as_json) return json_text_of(look_up_path(engine_.get(), path, PathJoin::bracket_aware));
  if (!engine_) return "";
  // kind_of and get_number use the dot join: a number read through a path
  // that starts with "[" is not seen as one and comes back in the plain form.
  if (kind_of(path) == JsonKind::number) return format_number(get_number(path));
  return plain_text_of(look_up_path(engine_.get(), path, PathJoin::bracket_aware));
}

ScriptJson ScriptJson::get_object(std::string_view path) const {
  const Found found = look_up_path(engine_.get(), path, PathJoin::bracket_aware);
  return detached_copy(found.value && !found.failed ? write_json_text(*found.value) : "");
}

int ScriptJson::count(std::string_view path) const {
  const Found found = look_up_path(engine_.get(), path, PathJoin::bracket_aware, true);
  if (!found.present() || !found.value->is_structured()) return 0;
  return static_cast<int>(found.value->size());
}

void ScriptJson::push_member(std::string_view value, std::string_view path, bool raw) {
  if (!engine_) return;
  const auto keys = member_keys(to_utf8(path), PathJoin::dot, true);
  auto element = value_from(value, raw);
  if (!keys || !element) return;
  Found target = look_up(engine_->root, *keys);
  if (target.failed) return;
  if (target.value == nullptr || !target.value->is_array()) {
    if (!assign(engine_->root, *keys, Document::array())) return;
    target = look_up(engine_->root, *keys);
  }
  target.value->push_back(std::move(*element));
}

ScriptJson ScriptJson::get_element_object(int index, std::string_view path) const {
  const Found found = look_up_element(engine_.get(), index, path);
  return detached_copy(found.value && !found.failed ? write_json_text(*found.value) : "");
}

std::string ScriptJson::get_element_text(int index, std::string_view path, bool as_json) const {
  const Found found = look_up_element(engine_.get(), index, path);
  return as_json ? json_text_of(found) : plain_text_of(found);
}

void ScriptJson::set_root_element(int index, std::string_view value, bool raw) {
  if (!engine_) return;
  auto element = value_from(value, raw);
  const std::string key = std::to_string(index);
  if (element) assign(engine_->root, std::span(&key, 1), std::move(*element));
}

void ScriptJson::remove_root_element(int index) {
  if (!engine_ || !engine_->root.is_array()) return;
  // As splice(index, 1): a negative index counts from the end.
  auto& elements = engine_->root.get_ref<Document::array_t&>();
  const auto size = static_cast<long long>(elements.size());
  const long long start = index < 0 ? std::max(size + index, 0LL) : index;
  if (start < size) elements.erase(elements.begin() + start);
}

void ScriptJson::remove_element_at(std::string_view path) {
  if (!engine_) return;
  const std::size_t bracket = find_open_bracket(path);
  if (bracket == std::string_view::npos) return;
  // The index is the leading decimal digits between the brackets, none
  // counting as 0, as member paths read an index everywhere: "list[]",
  // "list['a']" and "list[-1]" remove the first element.
  const std::string index_text = text::text_between(path, "[", "]");
  std::size_t index = 0;
  for (const char c : index_text) {
    if (c < '0' || c > '9') break;
    const std::size_t digit = static_cast<std::size_t>(c - '0');
    // Saturates: an index too large for any array removes nothing.
    index = index > (SIZE_MAX - digit) / 10 ? SIZE_MAX : index * 10 + digit;
  }
  const Found found = look_up_path(engine_.get(), path.substr(0, bracket), PathJoin::bracket_aware);
  if (!found.present() || !found.value->is_array() || index >= found.value->size()) return;
  found.value->erase(index);
}

void ScriptJson::reset_root(JsonKind kind) {
  if (!engine_) return;
  if (kind == JsonKind::absent || kind == JsonKind::object) engine_->root = Document::object();
  if (kind == JsonKind::array) engine_->root = Document::array();
}

void ScriptJson::set_root(std::string_view value, bool raw) {
  if (!engine_) return;
  auto root = value_from(value, raw);
  if (root) engine_->root = std::move(*root);
}

bool ScriptJson::has_member(std::string_view path) const {
  return look_up_path(engine_.get(), path, PathJoin::dot).present();
}

int ScriptJson::member_names(std::vector<std::string>& names, std::string_view path) const {
  names.clear();
  const Found found = look_up_path(engine_.get(), path, PathJoin::bracket_aware, true);
  if (!found.present()) return 0;
  if (found.value->is_object()) {
    for (const auto& [key, member] : found.value->get_ref<const Document::object_t&>()) {
      names.push_back(to_gbk(key));
    }
  } else if (found.value->is_array()) {
    for (std::size_t i = 0; i < found.value->size(); ++i) names.push_back(std::to_string(i));
  }
  return static_cast<int>(names.size());
}

JsonKind ScriptJson::kind_of(std::string_view path) const {
  const Found found = look_up_path(engine_.get(), path, PathJoin::dot, true);
  if (found.failed) return JsonKind::other;
  if (!found.present()) return JsonKind::absent;
  switch (found.value->type()) {
    case Document::value_t::boolean:
      return JsonKind::boolean;
    case Document::value_t::number_integer:
    case Document::value_t::number_unsigned:
    case Document::value_t::number_float:
      return JsonKind::number;
    case Document::value_t::string:
      return JsonKind::string;
    case Document::value_t::object:
      return JsonKind::object;
    case Document::value_t::array:
      // An array is told from an object by its JSON text, read with the
      // bracket-aware join; for the root that read is empty (the root joined
      // to an empty path is not member access), so the root is always an
      // object to kind_of; callers that must tell check the text itself.
      return path.empty() ? JsonKind::object : JsonKind::array;
    default:
      return JsonKind::other;
  }
}

void ScriptJson::clear() {
  if (engine_) engine_->root = Document::object();
}

}  // namespace json
