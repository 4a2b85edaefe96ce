#include "shell/record_checks.h"

#include "shell/card_places.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace std::chrono;
using shell::IdCardRecord;
using shell::RecordProblem;
using Problems = std::vector<RecordProblem>;

constexpr year_month_day kToday = 2024y / June / 15;

// A man born 1990-03-07 whose ten-year card was issued at 24.
shell::IdCardRecord clean_record() {
  shell::IdCardRecord record;
  record.seq_no = "1";
  record.name = "张三";
  record.sex = "男";
  record.ethnicity = "汉";
  record.birth_date = "19900307";
  record.address = "北京市东城区某路1号";
  record.id_number = "110101199003071233";
  record.issuing_authority = "北京市公安局东城分局";
  record.issue_date = "20150302";
  record.expiry_date = "20250302";
  return record;
}

TEST(CardDate, ReadsTheFormsARecordHolds) {
  const struct {
    const char* text;
    std::optional<year_month_day> date;
  } cases[] = {
      {"19900307", 1990y / March / 7},
      {"1990年3月7日", 1990y / March / 7},
      {"2015.03.02", 2015y / March / 2},
      {"2015-3-2", 2015y / March / 2},
      {" 2015/03/02　", 2015y / March / 2},
      {"20160229", 2016y / February / 29},
      {"20150229", std::nullopt},  // no such day
      {"19901307", std::nullopt},
      {"2015.03-02", std::nullopt},  // mixed separators
      {"1990年3月7", std::nullopt},
      {"1990030", std::nullopt},
      {"长期", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::read_card_date(c.text), c.date) << c.text;
}

TEST(IdNumber, CheckCharacterIsIso7064Mod11_2) {
  EXPECT_EQ(shell::id_number_check_character("110101199003071233"), '3');
  EXPECT_EQ(shell::id_number_check_character("12010119621119157X"), 'X');
  EXPECT_EQ(shell::id_number_check_character("110101199003071"), 0);
  EXPECT_EQ(shell::id_number_check_character("11010119900307A233"), 0);
}

TEST(RecordChecks, EachProblemPointsAtItsFields) {
  const struct {
    const char* what;
    std::function<void(shell::IdCardRecord&)> change;
    Problems problems;
  } cases[] = {
      {"clean", [](auto&) {}, {}},
      {"clean with printed dates",
       [](auto& r) {
         r.birth_date = "1990年3月7日";
         r.issue_date = "2015.03.02";
         r.expiry_date = "2025.03.02";
       },
       {}},
      {"short number",
       [](auto& r) { r.id_number = "11010119900307123"; },
       {{{&IdCardRecord::id_number}, "身份证号码应为18位：17位数字，末位为数字或X"}}},
      {"lower-case x",
       [](auto& r) { r.id_number = "12010119621119157x"; },
       {{{&IdCardRecord::id_number}, "身份证号码应为18位：17位数字，末位为数字或X"}}},
      {"check character",
       [](auto& r) { r.id_number = "110101199003071235"; },
       {{{&IdCardRecord::id_number}, "身份证号码校验位不符，按前17位应为3"}}},
      {"birth date differs",
       [](auto& r) { r.birth_date = "19900308"; },
       {{{&IdCardRecord::birth_date, &IdCardRecord::id_number}, "出生日期与身份证号码不符"}}},
      {"birth date no day",
       [](auto& r) { r.birth_date = "1990年2月30日"; },
       {{{&IdCardRecord::birth_date}, "出生日期不是有效日期"}}},
      {"number born in the future",
       [](auto& r) {
         r.id_number = "110101203001011236";
         r.birth_date = "20300101";
         r.issue_date = "";
         r.expiry_date = "";
         r.issuing_authority = "";
       },
       {{{&IdCardRecord::id_number}, "身份证号码中的出生日期晚于今天"},
        {{&IdCardRecord::birth_date}, "出生日期晚于今天"}}},
      {"number encodes no day",
       [](auto& r) { r.id_number = "110101199002301236"; },
       {{{&IdCardRecord::id_number}, "身份证号码中的出生日期不是有效日期"}}},
      {"sex differs",
       [](auto& r) { r.sex = "女"; },
       {{{&IdCardRecord::sex, &IdCardRecord::id_number}, "性别与身份证号码不符"}}},
      {"sex unreadable", [](auto& r) { r.sex = "另"; }, {{{&IdCardRecord::sex}, "性别应为男或女"}}},
      {"ethnicity with 族",
       [](auto& r) { r.ethnicity = "汉族"; },
       {{{&IdCardRecord::ethnicity}, "民族不在56个民族之列"}}},
      {"expiry not after issue",
       [](auto& r) {
         r.issue_date = "20250302";
         r.expiry_date = "20250302";
       },
       {{{&IdCardRecord::issue_date, &IdCardRecord::expiry_date}, "失效日期应在签发日期之后"}}},
      {"eleven years",
       [](auto& r) { r.expiry_date = "20260302"; },
       {{{&IdCardRecord::issue_date, &IdCardRecord::expiry_date},
         "有效期限应为5年、10年或20年，起止月日相同"}}},
      {"different day",
       [](auto& r) { r.expiry_date = "20250303"; },
       {{{&IdCardRecord::issue_date, &IdCardRecord::expiry_date},
         "有效期限应为5年、10年或20年，起止月日相同"}}},
      {"twenty years at 24",
       [](auto& r) { r.expiry_date = "20350302"; },
       {{{&IdCardRecord::issue_date, &IdCardRecord::expiry_date}, "签发时24岁，有效期限应为10年"}}},
      {"long term at 24",
       [](auto& r) { r.expiry_date = "长期"; },
       {{{&IdCardRecord::issue_date, &IdCardRecord::expiry_date}, "签发时24岁，有效期限应为10年"}}},
      {"expiry unreadable",
       [](auto& r) { r.expiry_date = "2025"; },
       {{{&IdCardRecord::expiry_date}, "失效日期不是有效日期，也不是长期"}}},
      {"issue unreadable",
       [](auto& r) { r.issue_date = ""; },
       {{{&IdCardRecord::issue_date}, "签发日期不是有效日期"}}},
      {"expired",
       [](auto& r) {
         r.issue_date = "20100302";
         r.expiry_date = "20200302";
       },
       {{{&IdCardRecord::expiry_date}, "证件已过期"}}},
      {"issued before birth",
       [](auto& r) {
         r.issue_date = "19850302";
         r.expiry_date = "19900302";
       },
       {{{&IdCardRecord::expiry_date}, "证件已过期"},
        {{&IdCardRecord::birth_date, &IdCardRecord::issue_date}, "签发日期早于出生日期"}}},
      // Ages at issue on either side of each band's edge.
      {"15 gets 5 years",
       [](auto& r) {
         r.issue_date = "20060306";
         r.expiry_date = "20110306";
       },
       {{{&IdCardRecord::expiry_date}, "证件已过期"}}},
      {"16 on the birthday gets 10 years",
       [](auto& r) {
         r.issue_date = "20060307";
         r.expiry_date = "20110307";
       },
       {{{&IdCardRecord::expiry_date}, "证件已过期"},
        {{&IdCardRecord::issue_date, &IdCardRecord::expiry_date}, "签发时16岁，有效期限应为10年"}}},
      {"25 gets 10 years",
       [](auto& r) {
         r.issue_date = "20160306";
         r.expiry_date = "20260306";
       },
       {}},
      {"26 gets 20 years",
       [](auto& r) {
         r.issue_date = "20160307";
         r.expiry_date = "20360307";
       },
       {}},
      {"45 gets 20 years, not long term",
       [](auto& r) {
         r.issue_date = "20360306";
         r.expiry_date = "长期";
       },
       {{{&IdCardRecord::issue_date, &IdCardRecord::expiry_date}, "签发时45岁，有效期限应为20年"}}},
      {"46 gets long term",
       [](auto& r) {
         r.birth_date = "19700101";
         r.id_number = "110101197001011238";
         r.issue_date = "20160101";
         r.expiry_date = "长期";
       },
       {}},
      {"issued on 29 February",
       [](auto& r) {
         r.issue_date = "20160229";
         r.expiry_date = "20260228";
       },
       {}},
      {"back only: no front checks, no age; the front is missing",
       [](auto& r) {
         r = shell::IdCardRecord{};
         r.issuing_authority = "某市公安局";
         r.issue_date = "20200101";
         r.expiry_date = "20400101";
       },
       {{{&IdCardRecord::name, &IdCardRecord::id_number}, "缺少头像面"}}},
      {"back of someone from another city",
       [](auto& r) { r.issuing_authority = "青岛市公安局市南分局"; },
       {{{&IdCardRecord::address, &IdCardRecord::issuing_authority},
         "签发机关与住址不在同一地区，正反面可能不是同一个人。"}}},
      {"front whose back a batch did not find",
       [](auto& r) {
         r.issuing_authority = r.issue_date = r.expiry_date = "";
         r.no_back_in_batch = true;
       },
       {{{&IdCardRecord::issuing_authority, &IdCardRecord::issue_date, &IdCardRecord::expiry_date},
         "缺少国徽面"}}},
      {"front only: no back checks",
       [](auto& r) {
         r.issuing_authority = "";
         r.issue_date = "";
         r.expiry_date = "";
       },
       {}},
  };
  for (const auto& c : cases) {
    shell::IdCardRecord record = clean_record();
    c.change(record);
    const Problems problems = shell::check_record(record, kToday);
    EXPECT_EQ(problems.size(), c.problems.size()) << c.what;
    for (std::size_t i = 0; i < std::min(problems.size(), c.problems.size()); ++i) {
      EXPECT_EQ(problems[i].text, c.problems[i].text) << c.what;
      EXPECT_EQ(problems[i].fields, c.problems[i].fields) << c.what;
    }
  }
}

TEST(RecordChecks, TheSameNumberOnTwoRowsFlagsBothAndCountsRows) {
  std::vector<shell::IdCardRecord> records(4, clean_record());
  for (std::size_t i = 0; i < records.size(); ++i) records[i].seq_no = std::to_string(i + 1);
  records[1].id_number = "110101197001011238";
  records[1].birth_date = "19700101";
  records[1].sex = "女";  // also two problems of its own
  records[1].expiry_date = "20250302";
  records[3].id_number = "110101197001011238";
  records[3].birth_date = "19700101";
  records[2].id_number = "110101199003071241";
  records[2].sex = "女";
  records[0].id_number = "";  // an empty number is never a duplicate
  records[2].issuing_authority = records[0].issuing_authority = "";
  records[2].issue_date = records[0].issue_date = "";
  records[2].expiry_date = records[0].expiry_date = "";
  records[3].issuing_authority = records[3].issue_date = records[3].expiry_date = "";

  const auto problems = shell::check_records(records, kToday);
  ASSERT_EQ(problems.size(), 4u);
  EXPECT_EQ(problems[0].size(), 1u);  // the empty number's form
  EXPECT_TRUE(problems[2].empty());
  EXPECT_EQ(problems[3], (Problems{{{&IdCardRecord::id_number}, "身份证号码与序号2的记录重复"}}));
  EXPECT_EQ(shell::problems_text(problems[1], &IdCardRecord::id_number),
            "性别与身份证号码不符\r\n身份证号码与序号4的记录重复");
  EXPECT_EQ(shell::problems_text(problems[1], &IdCardRecord::expiry_date),
            "签发时45岁，有效期限应为20年");
  EXPECT_EQ(shell::problems_text(problems[1], &IdCardRecord::name), "");
  EXPECT_EQ(shell::records_to_check_text(problems), "3 条记录需要核对");
  EXPECT_EQ(shell::records_to_check_text({{}, {}}), "");
}

// Addresses and bureaus as cards print them, and as a recogniser misreads
// them: only places that share nothing are told apart.
// Figures as answers give them: none (the cloud's identity-card operation),
// sure, doubtful, and 0 for ink the recogniser could not read.
TEST(RecordChecks, AFieldReadWithADoubtfulCharacterIsFlagged) {
  const struct {
    std::optional<double> name_figure;
    bool flagged;
  } cases[] = {
      {std::nullopt, false}, {0.999, false}, {shell::kDoubtfulBelow, false},
      {0.8499, true},        {0.37, true},   {0.0, true},
  };
  for (const auto& c : cases) {
    IdCardRecord record = clean_record();
    record.lowest_probability.name = c.name_figure;
    record.lowest_probability.id_number = 0.99;
    const Problems problems = shell::check_record(record, kToday);
    EXPECT_EQ(shell::problems_text(problems, &IdCardRecord::name),
              c.flagged ? std::string(shell::kDoubtfulText) : "")
        << c.name_figure.value_or(-1);
    EXPECT_EQ(shell::problems_text(problems, &IdCardRecord::id_number), "");
  }
  // Each doubtful field is its own problem, so the tooltip and the workbook
  // name the fields one by one; a clean record with one counts once.
  IdCardRecord record = clean_record();
  record.lowest_probability.address = 0.5;
  record.lowest_probability.expiry_date = 0.0;
  const Problems problems = shell::check_record(record, kToday);
  EXPECT_EQ(problems,
            (Problems{{{&IdCardRecord::address}, std::string(shell::kDoubtfulText)},
                      {{&IdCardRecord::expiry_date}, std::string(shell::kDoubtfulText)}}));
  EXPECT_EQ(shell::records_to_check_text({problems, {}}), "1 条记录需要核对");
}

TEST(CardPlaces, TheBureauServesTheAddressCountyOrCity) {
  using enum shell::PlaceAgreement;
  const struct {
    const char* address;
    const char* bureau;
    shell::PlaceAgreement expected;
  } cases[] = {
      {"青海省西宁市城中区麒麟路439号", "西宁市公安局城中分局", agrees},
      {"山东省青岛市市南区工农路24号", "青岛市公安局市南区分局", agrees},
      {"北京市海淀区迎宾大道214号", "北京市公安局海淀区分局", agrees},
      {"上海市浦东新区麒麟路304号", "上海市公安局浦东新区分局", agrees},
      {"贵州省毕节市大方县澄江镇黄土岭村9组50号", "大方县公安局", agrees},
      {"新疆维吾尔自治区乌鲁木齐市天山区光明路982号", "乌鲁木齐市公安局天山分局", agrees},
      {"浙江省金华市义乌市稠城街道", "义乌市公安局", agrees},
      {"新疆维吾尔自治区阿克苏地区库车县", "库车县公安局", agrees},
      {"贵州省毕节市大方县郑城镇", "贵州省大方县公安局", agrees},
      {"山东省青岛市市南区工农路24号", "青岛市公安局高新区分局", agrees},
      {"青海省西宁市城中区麒麟路439号", "青岛市公安局市南区分局", differs},
      {"北京市海淀区迎宾大道214号", "天津市公安局和平分局", differs},
      {"山东省临沂市兰山区", "平邑县公安局", differs},
      {"湖北省武汉市武昌区花园路306号", "武汉市公安局江岸分局", differs},
      // One character misread: a misreading, not another person.
      {"青海省西宁市城中区麒麟路439号", "西字市公安局城中分局", unknown},
      {"湖北省武汉市武昌区花园路306号", "武汉市公安局武冒分局", unknown},
      {"某路1号", "甲市公安局", unknown},
      {"北京市东城区某路1号", "", unknown},
      {"", "北京市公安局东城分局", unknown},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell::bureau_place_agreement(c.address, c.bureau), c.expected)
        << c.address << " / " << c.bureau;
  }
}

TEST(CardSides, BackDatesAndBureauConfirmOrContradictTheFront) {
  const struct {
    const char* what;
    std::function<void(shell::IdCardRecord& front, shell::IdCardRecord& back)> change;
    bool contradicted;
    int agreements;
  } cases[] = {
      {"one person's", [](auto&, auto&) {}, false, 2},
      {"long-term card of someone older",
       [](auto&, auto& r) {
         r.issue_date = "20150302";
         r.expiry_date = "长期";
       },
       true, 1},
      {"issued before birth",
       [](auto&, auto& r) {
         r.issue_date = "19850302";
         r.expiry_date = "19950302";
       },
       true, 1},
      {"another city's bureau",
       [](auto&, auto& r) { r.issuing_authority = "西宁市公安局城中分局"; }, true, 1},
      {"validity misread: no term", [](auto&, auto& r) { r.expiry_date = "20250303"; }, false, 1},
      {"birth from the number when the date is unread",
       [](auto& f, auto&) { f.birth_date = "199O年"; }, false, 2},
      {"nothing read of the back", [](auto&, auto& r) { r.issuing_authority = r.issue_date = ""; },
       false, 0},
  };
  for (const auto& c : cases) {
    shell::IdCardRecord back = clean_record();
    shell::IdCardRecord front = clean_record();
    c.change(front, back);
    const shell::SidesVerdict verdict = shell::compare_sides(front, back);
    EXPECT_EQ(verdict.contradicted, c.contradicted) << c.what;
    if (!verdict.contradicted) {
      EXPECT_EQ(verdict.agreements, c.agreements) << c.what;
    }
  }
}

}  // namespace
