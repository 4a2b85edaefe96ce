#include "recognition/side_pairing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using recognition::SideReading;
using Kind = SideReading::Kind;
using Pictures = std::vector<std::size_t>;

// Four people from four places, each card issued at an age whose validity
// term differs from the others': what their cards say tells them apart.
shell::IdCardRecord person(int who) {
  shell::IdCardRecord r;
  switch (who) {
    case 1:
      r = {"",
           "张一",
           "男",
           "汉",
           "19900307",
           "北京市东城区和平路1号",
           "110101199003071233",
           "北京市公安局东城分局",
           "20150302",
           "20250302"};
      break;
    case 2:
      r = {"",
           "李二",
           "女",
           "汉",
           "19600101",
           "青海省西宁市城中区麒麟路2号",
           "630103196001012345",
           "西宁市公安局城中分局",
           "20100505",
           "长期"};
      break;
    case 3:
      r = {"",
           "王三",
           "男",
           "回",
           "20100101",
           "山东省青岛市市南区工农路3号",
           "370202201001013456",
           "青岛市公安局市南区分局",
           "20200601",
           "20250601"};
      break;
    default:
      r = {"",
           "赵四",
           "女",
           "苗",
           "19850615",
           "贵州省毕节市大方县郑城镇4号",
           "520521198506154567",
           "大方县公安局",
           "20150701",
           "20350701"};
      break;
  }
  return r;
}

SideReading front(int who) {
  SideReading reading{Kind::front, {}};
  const shell::IdCardRecord p = person(who);
  reading.fields.name = p.name;
  reading.fields.sex = p.sex;
  reading.fields.ethnicity = p.ethnicity;
  reading.fields.birth_date = p.birth_date;
  reading.fields.address = p.address;
  reading.fields.id_number = p.id_number;
  return reading;
}

SideReading back(int who) {
  SideReading reading{Kind::back, {}};
  const shell::IdCardRecord p = person(who);
  reading.fields.issuing_authority = p.issuing_authority;
  reading.fields.issue_date = p.issue_date;
  reading.fields.expiry_date = p.expiry_date;
  return reading;
}

SideReading page(int who) { return {Kind::page, person(who)}; }
SideReading stray() { return {Kind::none, {}}; }

TEST(SidePairing, StacksAsScannersDeliverThem) {
  const struct {
    const char* what;
    std::vector<SideReading> stack;
    std::vector<Pictures> records;  // the pictures of each record, in order
    Pictures flagged;               // fronts flagged as missing their back
  } cases[] = {
      {"duplex",
       {front(1), back(1), front(2), back(2), front(3), back(3)},
       {{0, 1}, {2, 3}, {4, 5}},
       {}},
      {"fronts then backs",
       {front(1), front(2), front(3), back(1), back(2), back(3)},
       {{0, 3}, {1, 4}, {2, 5}},
       {}},
      {"turned over: fronts 1..4, backs 4..1",
       {front(1), front(2), front(3), front(4), back(4), back(3), back(2), back(1)},
       {{0, 7}, {1, 6}, {2, 5}, {3, 4}},
       {}},
      {"a page among loose sides", {page(1), front(2), back(2)}, {{0}, {1, 2}}, {}},
      {"a back with no front", {back(1), front(2), back(2)}, {{0}, {1, 2}}, {}},
      {"a stray non-card in the middle",
       {front(1), back(1), stray(), front(2), back(2)},
       {{0, 1}, {3, 4}},
       {}},
      {"a stray between fronts and backs",
       {front(1), front(2), stray(), back(1), back(2)},
       {{0, 3}, {1, 4}},
       {}},
      {"duplex that lost a back",
       {front(1), back(1), front(2), front(3), back(3)},
       {{0, 1}, {2}, {3, 4}},
       {2}},
      {"the back after a front is another person's", {front(1), back(2)}, {{0}, {1}}, {0}},
      {"fronts only: nothing to miss", {front(1), front(2)}, {{0}, {1}}, {}},
      {"a copy of two people's sides",
       {SideReading{Kind::page,
                    [] {
                      shell::IdCardRecord r = person(1);
                      const shell::IdCardRecord other = person(3);
                      r.issuing_authority = other.issuing_authority;
                      r.issue_date = other.issue_date;
                      r.expiry_date = other.expiry_date;
                      return r;
                    }()}},
       {{0}, {0}},
       {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto records = recognition::pair_sides(c.stack);
    std::vector<Pictures> got;
    Pictures flagged;
    for (const auto& record : records) {
      got.push_back(record.pictures);
      EXPECT_EQ(record.complete, record.pictures.size() == 2 ||
                                     (record.pictures.size() == 1 && !record.record.name.empty() &&
                                      !record.record.issuing_authority.empty()));
      if (record.record.no_back_in_batch) flagged.push_back(record.pictures.front());
    }
    EXPECT_EQ(got, c.records);
    EXPECT_EQ(flagged, c.flagged);
    // Whatever the order, a record's two sides are one person's.
    for (const auto& record : records) {
      if (record.record.name.empty() || record.record.issuing_authority.empty()) continue;
      bool one_person = false;
      for (int who = 1; who <= 4; ++who)
        if (person(who).name == record.record.name)
          one_person = person(who).issuing_authority == record.record.issuing_authority;
      EXPECT_TRUE(one_person) << record.record.name << " / " << record.record.issuing_authority;
    }
  }
}

}  // namespace
