#include "shell/card_places.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "text/gb18030_char.h"

namespace shell {
namespace {

using Characters = std::vector<std::string_view>;

// The text's characters without spaces, ASCII or ideographic.
Characters characters_of(std::string_view text) {
  Characters characters;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = text::char_length_at(text, at);
    const std::string_view character = text.substr(at, length);
    if (character != " " && character != "　") characters.push_back(character);
    at += length;
  }
  return characters;
}

bool is_one_of(std::string_view character, std::initializer_list<std::string_view> set) {
  return std::find(set.begin(), set.end(), character) != set.end();
}

// Where `word` starts in `characters` at or after `from`, within `limit`
// characters of it.
std::optional<std::size_t> find_word(const Characters& characters, const Characters& word,
                                     std::size_t from = 0, std::size_t limit = SIZE_MAX) {
  for (std::size_t at = from; at + word.size() <= characters.size() && at - from <= limit; ++at) {
    if (std::equal(word.begin(), word.end(), characters.begin() + static_cast<long>(at))) return at;
  }
  return std::nullopt;
}

Characters slice(const Characters& characters, std::size_t begin, std::size_t end) {
  return Characters(characters.begin() + static_cast<long>(begin),
                    characters.begin() + static_cast<long>(end));
}

// The administrative places an address starts with: the province (or
// municipality), the prefecture-level city and the county-level division.
struct Places {
  Characters city;
  Characters county;
};

const Characters& municipalities_word(int i) {
  static const Characters words[] = {characters_of("北京市"), characters_of("天津市"),
                                     characters_of("上海市"), characters_of("重庆市")};
  return words[i];
}

// A card prints the address in full: province, city, county, then the rest.
Places address_places(const Characters& address) {
  Places places;
  std::size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    const Characters& municipality = municipalities_word(i);
    if (address.size() >= 3 && slice(address, 0, 3) == municipality) {
      places.city = municipality;
      at = 3;
    }
  }
  if (places.city.empty()) {
    static const Characters autonomous = characters_of("自治区");
    if (const auto province = find_word(address, {characters_of("省")}, 1, 3)) {
      at = *province + 1;
    } else if (const auto region = find_word(address, autonomous, 1, 6)) {
      at = *region + 3;
    }
    // A prefecture-level city, prefecture, league or autonomous prefecture,
    // unless a county-level name ends first (a county under the province).
    for (std::size_t end = at + 1; end < address.size() && end <= at + 9; ++end) {
      const std::string_view c = address[end];
      if (is_one_of(c, {"县", "旗"}) || (c == "区" && address[end - 1] != "地")) break;
      if (is_one_of(c, {"市", "州", "盟"}) || c == "区") {
        places.city = slice(address, at, end + 1);
        at = end + 1;
        break;
      }
    }
  }
  for (std::size_t end = at + 1; end < address.size() && end <= at + 5; ++end) {
    if (is_one_of(address[end], {"区", "县", "市", "旗"})) {
      places.county = slice(address, at, end + 1);
      break;
    }
  }
  return places;
}

// A name without the word that says its rank (西宁市 -> 西宁).
Characters stem_of(Characters name) {
  if (name.size() > 1 && is_one_of(name.back(), {"市", "县", "区", "旗", "州", "盟"}))
    name.pop_back();
  return name;
}

bool contains(const Characters& whole, const Characters& part) {
  return !part.empty() && find_word(whole, part).has_value();
}

// Two place names; nothing when either is missing.
std::optional<PlaceAgreement> compare_places(const Characters& a, const Characters& b) {
  if (a.empty() || b.empty()) return std::nullopt;
  const Characters sa = stem_of(a);
  const Characters sb = stem_of(b);
  if (contains(sa, sb) || contains(sb, sa)) return PlaceAgreement::agrees;
  const bool shared = std::any_of(sa.begin(), sa.end(), [&sb](std::string_view c) {
    return std::find(sb.begin(), sb.end(), c) != sb.end();
  });
  return shared ? PlaceAgreement::unknown : PlaceAgreement::differs;
}

// Branches named after a zone rather than a district (开发区分局, 高新分局)
// serve residents whose address names the district: they say nothing of it.
bool names_a_district(const Characters& branch) {
  for (std::string_view zone : {"开发", "高新", "园区", "保税", "工业", "经济", "旅游", "度假"})
    if (contains(branch, characters_of(zone))) return false;
  return !branch.empty();
}

}  // namespace

PlaceAgreement bureau_place_agreement(const std::string& address, const std::string& bureau) {
  const Characters bureau_characters = characters_of(bureau);
  const auto office = find_word(bureau_characters, characters_of("公安局"));
  if (!office) return PlaceAgreement::unknown;
  Characters top = slice(bureau_characters, 0, *office);
  // A bureau that names its province too (贵州省大方县公安局).
  for (const Characters& province : {characters_of("省"), characters_of("自治区")}) {
    if (const auto at = find_word(top, province)) {
      top.erase(top.begin(), top.begin() + static_cast<long>(*at + province.size()));
      break;
    }
  }
  Characters branch;
  if (const auto sub = find_word(bureau_characters, characters_of("分局"), *office + 3))
    branch = slice(bureau_characters, *office + 3, *sub);

  const Places places = address_places(characters_of(address));
  const auto with_city = compare_places(top, places.city);
  const auto with_county = compare_places(top, places.county);
  if (with_county == PlaceAgreement::agrees && branch.empty()) return PlaceAgreement::agrees;
  if (with_city == PlaceAgreement::agrees) {
    if (names_a_district(branch) && !places.county.empty())
      return *compare_places(branch, places.county);
    return PlaceAgreement::agrees;
  }
  if (with_county == PlaceAgreement::agrees) return PlaceAgreement::agrees;
  const bool any_read = with_city || with_county;
  const bool none_alike = with_city.value_or(PlaceAgreement::differs) == PlaceAgreement::differs &&
                          with_county.value_or(PlaceAgreement::differs) == PlaceAgreement::differs;
  return any_read && none_alike ? PlaceAgreement::differs : PlaceAgreement::unknown;
}

}  // namespace shell
