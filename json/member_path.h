#pragma once

// Member paths: the script-style member access text that callers use to name
// a value inside a document ("error_code", "words_result[3].words",
// "['words_result'].姓名.words"). A path is read as a list of property keys,
// the way a script engine sees it: a dotted name, a quoted name and a number
// in brackets all become a key text, and only an array decides whether a key
// is one of its element indices. Paths here are UTF-8, like the document.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace json {

using MemberKeys = std::vector<std::string>;

// How a path is joined to the root: the dot join puts a "." between root and
// path, the bracket-aware join leaves it out when the path starts with "[".
// With `empty_is_root`, an empty path names the root itself.
enum class PathJoin { dot, bracket_aware };

// The keys that `path` names below the root, or nullopt when the joined text
// would not be valid member access (an empty path without `empty_is_root`, a
// dot join of a path that starts with "[", an unclosed bracket, ...).
std::optional<MemberKeys> member_keys(std::string_view path, PathJoin join,
                                      bool empty_is_root = false);

// The element index that `key` names in an array: its canonical decimal form
// ("0", "17", not "07" or "-1") below 2^32 - 1, as a script engine decides it.
std::optional<std::size_t> array_index(std::string_view key);

}  // namespace json
