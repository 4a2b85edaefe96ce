// The JSON document as an answer reaches it: parsed from any bytes, then read
// by member paths taken from the same bytes, as the recognition reads fields.
// Reads never throw or fail loudly; a parsed document writes back as JSON
// that parses again to the same text (but for a lone infinite number).

#include "json/script_json.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // The first line, if any, is a member path; the rest the document.
  const std::size_t newline = input.find('\n');
  const std::string_view path = newline == std::string_view::npos ? "" : input.substr(0, newline);
  const std::string_view text =
      newline == std::string_view::npos ? input : input.substr(newline + 1);

  json::ScriptJson document;
  const bool parsed = document.parse(text);
  for (const std::string_view read :
       {path, std::string_view("words_result"), std::string_view("['words_result'][0].words")}) {
    (void)document.get_text(read);
    (void)document.get_text(read, true);
    (void)document.get_number(read);
    (void)document.count(read);
    (void)document.kind_of(read);
    (void)document.has_member(read);
    std::vector<std::string> names;
    (void)document.member_names(names, read);
    (void)document.get_object(read).to_json();
  }
  // A number beyond the double range is infinite and writes as null, as a
  // script's stringify does; a document that is only null is no document.
  if (parsed && document.to_json() != "null") {
    const std::string written = document.to_json();
    json::ScriptJson again;
    if (!again.parse(written) || again.to_json() != written) std::abort();
  }
  document.set_member(path, text);
  document.remove_element_at(path);
  return 0;
}
