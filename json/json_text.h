#pragma once

// The text forms of a document's values: numbers as callers read them, and
// JSON text in its compact form (no white space between tokens), which
// callers compare as text. Everything here is UTF-8; the GBK edge is
// ScriptJson's business.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace json {

using Document = nlohmann::ordered_json;

// An answer nested deeper than this, or longer than this, is refused rather
// than risk the stack or the memory on a hostile or broken answer. An
// identity-card answer is 3 levels deep and a few kilobytes long.
inline constexpr int MAX_JSON_DEPTH = 256;
inline constexpr std::size_t MAX_JSON_TEXT_BYTES = 4 * 1024 * 1024;

// A number as callers read it: printf "%.13g" with an exponent of at least
// three digits, whatever the C library's own width: 110, 0.5, 1e+015,
// 1.234567890123e+016.
std::string format_number(double number);

// A number as the script engine writes it (its String() conversion): the
// shortest text that reads back as the same double, with exponents only from
// 1e21 up and below 1e-6. Used inside JSON text.
std::string script_number_text(double number);

// JSON text: strict JSON only (never evaluated as code), within the limits
// above. nullopt when the text is not a JSON value, or holds a NUL byte
// anywhere. Time and memory grow linearly with the text; member order is
// kept, and a repeated member name keeps its first place with the last value. A number beyond the
// range of a double (1e400) reads as an infinity of its sign, as the script engine read it, rather
// than failing the whole answer.
std::optional<Document> parse_json_text(std::string_view utf8);

// Compact JSON text of a value: no white space, members in document order,
// the escape set of the json2 serialiser with lower-case \u escapes, numbers
// as script_number_text and non-finite numbers as null.
std::string write_json_text(const Document& value);

}  // namespace json
