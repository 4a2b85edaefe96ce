#pragma once

// A JSON document read and written through member paths, the way the program
// reads the OCR service's answers: "error_code", "['words_result'].姓名.words",
// "words_result[3].words". Texts in and out are GB18030; the document keeps
// UTF-8 inside and member order as parsed.
//
// Reads never fail loudly: a path that is absent, null, or runs through a
// missing member gives the empty value of the result ("" / 0 / false), and a
// write that cannot happen leaves the document as it was. After a failed
// parse the root is null, so every read is empty.
//
// Paths are joined to the root in one of two ways, as the operations have
// always done: most use the dot join, so a path must start with a name;
// get_text, get_object, count and member_names use the bracket-aware join and
// also take a path that starts with "[". Where a path is optional, empty
// means the root.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace json {

// What kind_of tells about a value. 3 is not used.
enum class JsonKind : std::int32_t {
  other = -1,  // a path through a missing member, or not valid member access
  absent = 0,  // absent or null
  boolean = 1,
  number = 2,
  object = 4,
  array = 5,
  string = 6,
};

struct Engine;

class ScriptJson {
 public:
  // A document whose root is an empty object, ready to use.
  ScriptJson();
  ~ScriptJson();
  ScriptJson(ScriptJson&&) noexcept;
  ScriptJson& operator=(ScriptJson&&) noexcept;
  // Sharing one document is explicit: see clone.
  ScriptJson(const ScriptJson&) = delete;
  ScriptJson& operator=(const ScriptJson&) = delete;

  // Lets go of the document: every later operation gives its empty value
  // (parse too) until initialise makes a fresh one.
  void destroy();
  // A second handle on the same document: changes through either are seen
  // through both, until one of them parses again.
  ScriptJson clone() const;
  // A fresh document whose root is an empty object.
  void initialise();

  // Replaces the document by the value of `json_text`, which must be JSON
  // (never evaluated as code). True when the root then holds a value that is
  // not null; on failure the root is null.
  bool parse(std::string_view json_text);
  std::string to_json() const;

  // Stores `value` as a string member; with `as_json`, as the JSON value it
  // spells, an empty value standing for "{}" (written back into `value`).
  void set_member(std::string_view name, std::string& value, bool as_json = false);
  void set_member(std::string_view name, std::string_view value, bool as_json = false);
  void set_member_json(std::string_view name, std::string_view json_text);
  // Stores the number as get_text would write it (13 significant digits).
  void set_member_number(std::string_view name, double number);

  double get_number(std::string_view path) const;
  std::string get_member_json(std::string_view path) const;
  // A string as it is, a number as format_number writes it; "" when absent.
  // With `as_json`, the value's JSON text.
  std::string get_text(std::string_view path, bool as_json = false) const;
  // A detached copy of the value: changes to it do not reach this document.
  ScriptJson get_object(std::string_view path) const;
  // Members of an object, elements of an array; 0 for anything else.
  int count(std::string_view path = {}) const;

  // Appends `value` (a string, or JSON text when `raw`) to the array at
  // `path`, first replacing whatever is there by an empty array if it is not
  // one.
  void push_member(std::string_view value, std::string_view path = {}, bool raw = false);
  ScriptJson get_element_object(int index, std::string_view path = {}) const;
  std::string get_element_text(int index, std::string_view path = {}, bool as_json = false) const;

  void set_root_element(int index, std::string_view value, bool raw = false);
  // Removes one element of a root array; a negative index counts from the end.
  void remove_root_element(int index);
  // Removes element i of the array named by a path of the form name[i].
  void remove_element_at(std::string_view path);
  // absent or object: an empty object; array: an empty array; else nothing.
  void reset_root(JsonKind kind);
  void set_root(std::string_view value, bool raw = false);
  bool has_member(std::string_view path) const;
  // Replaces `names` by the member names (an array's indices) and returns how
  // many there are.
  int member_names(std::vector<std::string>& names, std::string_view path = {}) const;
  // The kind of the value at `path`. The root itself always reads as object,
  // even when it holds an array.
  JsonKind kind_of(std::string_view path = {}) const;
  // The root becomes an empty object.
  void clear();

  const std::string& root_name() const { return root_name_; }

 private:
  bool parse_utf8(std::string_view json_text);
  static ScriptJson detached_copy(const std::string& utf8_json);

  std::string root_name_;
  std::shared_ptr<Engine> engine_;  // empty once destroyed
};

}  // namespace json
