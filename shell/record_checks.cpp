/*
 * Validates identity-card records and builds the tooltip and summary texts shown for them.
 * check_records runs check_record on each row, then adds a problem to every row whose ID number
 * another row shares. check_record runs the front checks when any front field is filled, the
 * validity checks when any back field is filled, then the side check and the low-confidence check;
 * each check appends RecordProblem entries to one list. The same date, age and validity-term rules
 * also drive compare_sides, which counts agreements and contradictions between a separate front
 * and back.
 */
#include "shell/record_checks.h"

#include <algorithm>
#include <array>
#include <map>
#include <string_view>

#include "platform/files.h"
#include "shell/card_places.h"
#include "shell/record_fields.h"
#include "text/gb18030_char.h"

namespace shell {
namespace {

using std::chrono::year_month_day;

constexpr std::string_view kIdeographicSpace = "　";
constexpr std::string_view kLongTerm = "长期";

constexpr std::array<std::string_view, 56> kEthnicGroups = {
    "汉",     "蒙古",   "回",       "藏",     "维吾尔",   "苗",   "彝",     "壮",
    "布依",   "朝鲜",   "满",       "侗",     "瑶",       "白",   "土家",   "哈尼",
    "哈萨克", "傣",     "黎",       "傈僳",   "佤",       "畲",   "高山",   "拉祜",
    "水",     "东乡",   "纳西",     "景颇",   "柯尔克孜", "土",   "达斡尔", "仫佬",
    "羌",     "布朗",   "撒拉",     "毛南",   "仡佬",     "锡伯", "阿昌",   "普米",
    "塔吉克", "怒",     "乌孜别克", "俄罗斯", "鄂温克",   "德昂", "保安",   "裕固",
    "京",     "塔塔尔", "独龙",     "鄂伦春", "赫哲",     "门巴", "珞巴",   "基诺",
};

// The text without the spaces around it, ASCII and ideographic, walked by
// characters so that a double-byte character's trail byte is never taken for
// half a space.
std::string_view trimmed(std::string_view text) {
  // begin starts past the end and end at zero, so text that is empty or all spaces leaves begin >=
  // end and yields an empty view; for "  男 " begin becomes 2 and end 5, giving "男".
  std::size_t begin = text.size();
  std::size_t end = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = text::char_length_at(text, at);
    const std::string_view character = text.substr(at, length);
    if (character != " " && character != kIdeographicSpace) {
      begin = std::min(begin, at);
      end = at + length;
    }
    at += length;
  }
  return begin < end ? text.substr(begin, end - begin) : std::string_view();
}

// Advances `at` only on a match, so a failed read leaves the position where it was.
bool read_literal(std::string_view text, std::size_t& at, std::string_view literal) {
  if (text.substr(at, literal.size()) != literal) return false;
  at += literal.size();
  return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A run of `min` to `max` ASCII digits at `at`.
std::optional<int> read_number(std::string_view text, std::size_t& at, std::size_t min,
                               std::size_t max) {
  std::size_t length = 0;
  int value = 0;
  // Stops at `max` digits even if more follow, so no more than four digits are ever accumulated
  // and the int cannot overflow here.
  while (at + length < text.size() && length < max && is_digit(text[at + length])) {
    value = value * 10 + (text[at + length] - '0');
    ++length;
  }
  // Too few digits leaves `at` unmoved and returns nothing.
  if (length < min) return std::nullopt;
  at += length;
  return value;
}

std::optional<year_month_day> calendar_day(int year, int month, int day) {
  const year_month_day date{std::chrono::year{year},
                            std::chrono::month{static_cast<unsigned>(month)},
                            std::chrono::day{static_cast<unsigned>(day)}};
  // ok() rejects days the calendar lacks, such as 30 February or 29 February in a common year.
  if (!date.ok()) return std::nullopt;
  return date;
}

// Month and day after the year: "m月d日", or "m.d" with the separator the year
// was followed by.
std::optional<year_month_day> read_after_year(std::string_view text, std::size_t at, int year) {
  std::optional<int> month;
  std::optional<int> day;
  if (read_literal(text, at, "年")) {
    month = read_number(text, at, 1, 2);
    if (!month || !read_literal(text, at, "月")) return std::nullopt;
    day = read_number(text, at, 1, 2);
    if (!day || !read_literal(text, at, "日")) return std::nullopt;
  } else {
    if (at >= text.size()) return std::nullopt;
    const std::string_view separator = text.substr(at, 1);
    if (separator != "." && separator != "-" && separator != "/") return std::nullopt;
    ++at;
    month = read_number(text, at, 1, 2);
    if (!month || !read_literal(text, at, separator)) return std::nullopt;
    day = read_number(text, at, 1, 2);
    if (!day) return std::nullopt;
  }
  // Trailing text after the day makes the whole date invalid rather than being ignored.
  if (at != text.size()) return std::nullopt;
  return calendar_day(year, *month, *day);
}

bool is_id_number_form(const std::string& number) {
  // Exactly 18 characters: 17 digits and a last digit or uppercase X; a lowercase x fails.
  if (number.size() != 18) return false;
  if (!std::all_of(number.begin(), number.begin() + 17, is_digit)) return false;
  return is_digit(number[17]) || number[17] == 'X';
}

// Completed years of age on `on`.
int age_on(year_month_day birth, year_month_day on) {
  // Birth 2000-06-15 on 2020-06-14 gives 20, then the earlier month-day lowers it to 19.
  int age = static_cast<int>(on.year()) - static_cast<int>(birth.year());
  if (std::chrono::month_day{on.month(), on.day()} <
      std::chrono::month_day{birth.month(), birth.day()}) {
    --age;
  }
  return age;
}

// The years a card issued at this age is valid for; 0 for 长期.
int validity_years_for_age(int age) {
  // Under 16 gives 5, 16 to 25 gives 10, 26 to 45 gives 20, and above 45 gives 0, the long-term
  // value.
  if (age < 16) return 5;
  if (age <= 25) return 10;
  if (age <= 45) return 20;
  return 0;
}

std::string validity_text(int years) {
  return years == 0 ? std::string(kLongTerm) : std::to_string(years) + "年";
}

// Whether `expiry` is `years` after `issue` on the same month and day. A card
// issued on 29 February cannot expire on that day in a common year; either of
// the days beside it is taken as the same day.
bool is_span_of(year_month_day issue, year_month_day expiry, int years) {
  // Issue 2020-02-29 plus 5 years is 2025-02-29, which is not ok, so 2025-02-28 or 2025-03-01 is
  // accepted instead.
  const year_month_day same = issue + std::chrono::years{years};
  if (same.ok()) return expiry == same;
  const std::chrono::year year = same.year();
  return expiry == year / std::chrono::February / 28 || expiry == year / std::chrono::March / 1;
}

// The span of a fixed period, or nothing when it is none of 5, 10 and 20 years.
std::optional<int> validity_span(year_month_day issue, year_month_day expiry) {
  // Tries 5, 10 and 20 in that order and returns the first that matches.
  for (int years : {5, 10, 20}) {
    if (is_span_of(issue, expiry, years)) return years;
  }
  return std::nullopt;
}

// A side counts as present when any one of its fields is non-empty.
bool has_front(const IdCardRecord& r) {
  return !(r.name.empty() && r.sex.empty() && r.ethnicity.empty() && r.birth_date.empty() &&
           r.address.empty() && r.id_number.empty());
}

bool has_back(const IdCardRecord& r) {
  return !(r.issuing_authority.empty() && r.issue_date.empty() && r.expiry_date.empty());
}

using Problems = std::vector<RecordProblem>;

// The birth date the number encodes; nothing when its form is wrong or the
// digits are no day.
std::optional<year_month_day> number_birth_date(const std::string& number) {
  if (!is_id_number_form(number)) return std::nullopt;
  // Characters 7 to 14 are the eight-digit YYYYMMDD form that read_card_date parses.
  return read_card_date(number.substr(6, 8));
}

void check_id_number(const std::string& number, year_month_day today, Problems& problems) {
  if (!is_id_number_form(number)) {
    problems.push_back({{&IdCardRecord::id_number}, "身份证号码应为18位：17位数字，末位为数字或X"});
    // Returning here keeps the check-character and birth-date steps from reading a number of the
    // wrong length.
    return;
  }
  const char check = id_number_check_character(number);
  if (number[17] != check) {
    problems.push_back(
        {{&IdCardRecord::id_number}, std::string("身份证号码校验位不符，按前17位应为") + check});
  }
  const auto encoded = number_birth_date(number);
  if (!encoded) {
    problems.push_back({{&IdCardRecord::id_number}, "身份证号码中的出生日期不是有效日期"});
  } else if (*encoded > today) {
    problems.push_back({{&IdCardRecord::id_number}, "身份证号码中的出生日期晚于今天"});
  }
}

void check_birth_date(const IdCardRecord& record, year_month_day today, Problems& problems) {
  const auto birth = read_card_date(record.birth_date);
  if (!birth) {
    problems.push_back({{&IdCardRecord::birth_date}, "出生日期不是有效日期"});
    return;
  }
  if (*birth > today) {
    problems.push_back({{&IdCardRecord::birth_date}, "出生日期晚于今天"});
    return;
  }
  const auto encoded = number_birth_date(record.id_number);
  // A mismatch is reported only when the number's own date is readable; an unreadable number is
  // already flagged by check_id_number.
  if (encoded && *encoded != *birth) {
    problems.push_back(
        {{&IdCardRecord::birth_date, &IdCardRecord::id_number}, "出生日期与身份证号码不符"});
  }
}

void check_sex(const IdCardRecord& record, Problems& problems) {
  const std::string_view sex = trimmed(record.sex);
  if (sex != "男" && sex != "女") {
    problems.push_back({{&IdCardRecord::sex}, "性别应为男或女"});
    return;
  }
  // A malformed number gives no sex digit to compare against, so only the spelling is checked.
  if (!is_id_number_form(record.id_number)) return;
  // The 17th character is odd for a man and even for a woman.
  const bool number_says_male = (record.id_number[16] - '0') % 2 == 1;
  if (number_says_male != (sex == "男")) {
    problems.push_back({{&IdCardRecord::sex, &IdCardRecord::id_number}, "性别与身份证号码不符"});
  }
}

void check_validity(const IdCardRecord& record, year_month_day today, Problems& problems) {
  const auto issue = read_card_date(record.issue_date);
  if (!issue) problems.push_back({{&IdCardRecord::issue_date}, "签发日期不是有效日期"});
  // 长期 never parses as a date, so for it expiry stays empty and years keeps 0 below.
  const bool long_term = trimmed(record.expiry_date) == kLongTerm;
  const auto expiry = read_card_date(record.expiry_date);
  if (!long_term && !expiry) {
    problems.push_back({{&IdCardRecord::expiry_date}, "失效日期不是有效日期，也不是长期"});
  }
  // Expiry is reported even when the issue date is unreadable, before the early return on the next
  // line.
  if (expiry && *expiry < today) problems.push_back({{&IdCardRecord::expiry_date}, "证件已过期"});
  if (!issue) return;

  std::optional<int> years;  // 0 for 长期
  if (long_term) years = 0;
  if (expiry) {
    // Expiry not after issue ends the checks, since no term can be measured.
    if (*expiry <= *issue) {
      problems.push_back(
          {{&IdCardRecord::issue_date, &IdCardRecord::expiry_date}, "失效日期应在签发日期之后"});
      return;
    }
    years = validity_span(*issue, *expiry);
    if (!years) {
      problems.push_back({{&IdCardRecord::issue_date, &IdCardRecord::expiry_date},
                          "有效期限应为5年、10年或20年，起止月日相同"});
      return;
    }
  }
  if (!years) return;

  // The birth date as the row gives it, else as the number encodes it.
  auto birth = read_card_date(record.birth_date);
  // Falls back to the date the ID number encodes when the birth-date field is unreadable.
  if (!birth) birth = number_birth_date(record.id_number);
  if (!birth) return;
  if (*issue < *birth) {
    problems.push_back(
        {{&IdCardRecord::birth_date, &IdCardRecord::issue_date}, "签发日期早于出生日期"});
    return;
  }
  // Compares the term on the card with the term the holder's age at issue allows, e.g. age 30 at
  // issue expects 20 years.
  const int age = age_on(*birth, *issue);
  const int expected = validity_years_for_age(age);
  if (*years != expected) {
    problems.push_back(
        {{&IdCardRecord::issue_date, &IdCardRecord::expiry_date},
         "签发时" + std::to_string(age) + "岁，有效期限应为" + validity_text(expected)});
  }
}

constexpr const char* kOtherPlace = "签发机关与住址不在同一地区，正反面可能不是同一个人。";

void check_sides(const IdCardRecord& record, Problems& problems) {
  const bool front = has_front(record);
  const bool back = has_back(record);
  // The branches exclude each other: a back without a front is always flagged, a front without a
  // back only when the batch marked it as unmatched, and the place check runs only with both
  // sides.
  if (back && !front) {
    problems.push_back({{&IdCardRecord::name, &IdCardRecord::id_number}, "缺少头像面"});
  } else if (front && !back && record.no_back_in_batch) {
    problems.push_back(
        {{&IdCardRecord::issuing_authority, &IdCardRecord::issue_date, &IdCardRecord::expiry_date},
         "缺少国徽面"});
  } else if (front && back &&
             bureau_place_agreement(record.address, record.issuing_authority) ==
                 PlaceAgreement::differs) {
    problems.push_back({{&IdCardRecord::address, &IdCardRecord::issuing_authority}, kOtherPlace});
  }
}

void check_doubtful_reading(const IdCardRecord& record, Problems& problems) {
  for (const RecordField& field : record_fields()) {
    const std::optional<double> figure = lowest_probability(record, field);
    // A field with no figure is skipped rather than treated as doubtful.
    if (figure && *figure < kDoubtfulBelow)
      problems.push_back({{field.member}, std::string(kDoubtfulText)});
  }
}

}  // namespace

std::optional<year_month_day> read_card_date(const std::string& text) {
  const std::string_view date = trimmed(text);
  // The eight-digit form is handled first because read_after_year would take "19900101" as year
  // 1990 followed by the separator "0" and reject it.
  if (date.size() == 8 && std::all_of(date.begin(), date.end(), is_digit)) {
    const auto number = [&](std::size_t at, std::size_t length) {
      std::size_t position = at;
      // Dereferencing is sound here because every character was just checked to be a digit.
      return *read_number(date, position, length, length);
    };
    return calendar_day(number(0, 4), number(4, 2), number(6, 2));
  }
  std::size_t at = 0;
  const auto year = read_number(date, at, 4, 4);
  if (!year) return std::nullopt;
  return read_after_year(date, at, *year);
}

char id_number_check_character(const std::string& number) {
  static constexpr int kWeights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
  static constexpr char kCheckCharacters[] = "10X98765432";
  // Returns 0 for fewer than 17 characters or a non-digit among them; otherwise a character from
  // the table.
  if (number.size() < 17) return 0;
  int sum = 0;
  for (std::size_t i = 0; i < 17; ++i) {
    if (!is_digit(number[i])) return 0;
    sum += (number[i] - '0') * kWeights[i];
  }
  // Seventeen "1"s weigh 100 in total; 100 % 11 is 1, which picks '0' as the check character.
  return kCheckCharacters[sum % 11];
}

bool is_official_ethnic_group(const std::string& ethnicity) {
  const std::string_view group = trimmed(ethnicity);
  // The comparison is exact after trimming, so "汉族" with the suffix is not found.
  return std::find(kEthnicGroups.begin(), kEthnicGroups.end(), group) != kEthnicGroups.end();
}

std::vector<RecordProblem> check_record(const IdCardRecord& record, year_month_day today) {
  Problems problems;
  if (has_front(record)) {
    check_id_number(record.id_number, today, problems);
    check_birth_date(record, today, problems);
    check_sex(record, problems);
    if (!is_official_ethnic_group(record.ethnicity)) {
      problems.push_back({{&IdCardRecord::ethnicity}, "民族不在56个民族之列"});
    }
  }
  if (has_back(record)) check_validity(record, today, problems);
  check_sides(record, problems);
  // The low-confidence check runs on every record, whichever sides it has.
  check_doubtful_reading(record, problems);
  return problems;
}

SidesVerdict compare_sides(const IdCardRecord& front, const IdCardRecord& back) {
  SidesVerdict verdict;
  // Only a known difference contradicts; an unknown place leaves both the count and the flag
  // unchanged.
  switch (bureau_place_agreement(front.address, back.issuing_authority)) {
    case PlaceAgreement::agrees:
      ++verdict.agreements;
      break;
    case PlaceAgreement::differs:
      verdict.contradicted = true;
      break;
    case PlaceAgreement::unknown:
      break;
  }
  auto birth = read_card_date(front.birth_date);
  if (!birth) birth = number_birth_date(front.id_number);
  const auto issue = read_card_date(back.issue_date);
  // Without both a birth date and an issue date, only the place signal counts.
  if (!birth || !issue) return verdict;
  // No card is issued before its holder is born.
  if (*issue < *birth) {
    verdict.contradicted = true;
    return verdict;
  }
  std::optional<int> years;  // 0 for 长期
  if (trimmed(back.expiry_date) == kLongTerm) {
    years = 0;
  } else if (const auto expiry = read_card_date(back.expiry_date); expiry && *expiry > *issue) {
    years = validity_span(*issue, *expiry);
  }
  // A term misread into no term at all says nothing either way.
  if (!years) return verdict;
  // agreements ends at 0, 1 or 2: one for matching places and one for a term that fits the age.
  if (*years == validity_years_for_age(age_on(*birth, *issue))) {
    ++verdict.agreements;
  } else {
    verdict.contradicted = true;
  }
  return verdict;
}

std::vector<std::vector<RecordProblem>> check_records(const std::vector<IdCardRecord>& records,
                                                      year_month_day today) {
  std::vector<Problems> problems;
  // Keyed by the exact number text, so numbers differing only in spaces or case are not grouped;
  // empty numbers are never grouped.
  std::map<std::string, std::vector<std::size_t>> rows_by_number;
  for (std::size_t i = 0; i < records.size(); ++i) {
    problems.push_back(check_record(records[i], today));
    if (!records[i].id_number.empty()) rows_by_number[records[i].id_number].push_back(i);
  }
  for (const auto& [number, rows] : rows_by_number) {
    if (rows.size() < 2) continue;
    // Each duplicate row names every other: rows 0, 2 and 5 sharing a number give row 0 the seq_no
    // values of rows 2 and 5 joined by "、".
    for (std::size_t row : rows) {
      std::string others;
      for (std::size_t other : rows) {
        if (other == row) continue;
        others += (others.empty() ? "" : "、") + records[other].seq_no;
      }
      // Duplicate problems are appended after the row's own problems, so the per-row order stays
      // the same as check_record's.
      problems[row].push_back(
          {{&IdCardRecord::id_number}, "身份证号码与序号" + others + "的记录重复"});
    }
  }
  return problems;
}

std::string problems_text(const std::vector<RecordProblem>& problems, FieldMember field) {
  std::string text;
  for (const RecordProblem& problem : problems) {
    // Only problems that list this exact member contribute; the texts are joined with "\r\n".
    if (std::find(problem.fields.begin(), problem.fields.end(), field) == problem.fields.end()) {
      continue;
    }
    text += (text.empty() ? "" : "\r\n") + problem.text;
  }
  return text;
}

year_month_day local_today() {
  const platform::LocalDateTime now = platform::local_now();
  // Builds the date directly from the platform's local fields, without time-zone conversion here.
  return std::chrono::year{now.year} / std::chrono::month{static_cast<unsigned>(now.month)} /
         std::chrono::day{static_cast<unsigned>(now.day)};
}

std::string records_to_check_text(const std::vector<std::vector<RecordProblem>>& problems) {
  // Counts records with at least one problem, not the problems themselves.
  const auto count =
      std::count_if(problems.begin(), problems.end(), [](const Problems& p) { return !p.empty(); });
  if (count == 0) return {};
  return std::to_string(count) + " 条记录需要核对";
}

}  // namespace shell
