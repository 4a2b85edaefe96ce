/*
 * Tests how fields are read from the plain lines of a general text recognition. read_printed_card
 * takes a card's lines, and optionally one figure per line. It tells front from back by the
 * captions, cuts the fields and gives each field the lowest figure among its lines.
 * cut_printed_fields cuts one chosen side from CRLF-ended text. kFront and kBack are joined with
 * operator+ to make whole pages in either order.
 */
#include "recognition/printed_side.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// The address spans lines four and five, which the tests expect joined into one value.
const Lines kFront = {"姓名张三",     "性别男民族汉", "出生1990年1月1日",
                      "住址某省某市", "某路1号",      "公民身份号码11010119900101123X"};
// The validity line carries both dates around a '-', which are cut into issue and expiry dates.
const Lines kBack = {"中华人民共和国", "居民身份证", "签发机关某市公安局",
                     "有效期限2010.01.01-2020.01.01"};

// Takes `a` by value, so the append works on a copy and the shared fixtures stay unchanged.
Lines operator+(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A field takes the lowest figure of the lines its value spans, on a page
// counted from each side's own lines; a line without a figure leaves its
// fields without one rather than passing them as sure.
TEST(PrintedSide, EachFieldTakesTheLowestFigureOfItsOwnLines) {
  const recognition::LineFigures back = {0.99, 0.99, 0.5, 0.9};
  const recognition::LineFigures front = {0.97, 0.95, std::nullopt, 0.8, 0.6, 0.99};
  shell::FieldProbabilities expected;
  expected.name = 0.97;
  expected.sex = expected.ethnicity = 0.95;
  expected.address = 0.6;  // two lines
  expected.id_number = 0.99;
  expected.issuing_authority = 0.5;
  expected.issue_date = expected.expiry_date = 0.9;
  // Must follow the same order as kBack + kFront, or every figure lands on the wrong line.
  recognition::LineFigures page = back;
  page.insert(page.end(), front.begin(), front.end());
  EXPECT_EQ(recognition::read_printed_card(kBack + kFront, page).fields.lowest_probability,
            expected);
  // With no figures at all, each field stays without a figure, equal to a default
  // FieldProbabilities.
  EXPECT_EQ(recognition::read_printed_card(kBack + kFront).fields.lowest_probability,
            shell::FieldProbabilities{});
  // A value on the line after its caption is that line's alone.
  EXPECT_EQ(recognition::read_printed_card({"姓名", "张三", "性别男民族汉", "公民身份号码1"},
                                           {0.3, 0.96, 0.99, 0.99})
                .fields.lowest_probability.name,
            0.96);
}

TEST(PrintedSide, CaptionsTellTheSideAndEachSideIsCutFromItsOwnLines) {
  const struct {
    const char* what;
    Lines lines;
    bool front;
    bool back;
  } cases[] = {
      {"front", kFront, true, false},
      {"back", kBack, false, true},
      {"page, front above", kFront + kBack, true, true},
      {"page, back above", kBack + kFront, true, true},
      {"back whose captions were misread: the title tells it",
       {"中华人民共和国", "居民身份证", "签发机关某市公安局", "有效期 2010.01.01-2020.01.01"},
       false,
       true},
      {"no card", {"发票", "金额 100.00"}, false, false},
      {"the title alone is no card", {"中华人民共和国"}, false, false},
      {"nothing", {}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const recognition::PrintedCard card = recognition::read_printed_card(c.lines);
    EXPECT_EQ(card.front, c.front);
    EXPECT_EQ(card.back, c.back);
    // Both page orders must cut the same front values, so the front is found by its captions
    // wherever it lies.
    if (c.front) {
      EXPECT_EQ(card.fields.name, "张三");
      EXPECT_EQ(card.fields.address, "某省某市某路1号");
      EXPECT_EQ(card.fields.id_number, "11010119900101123X");
    }
    if (c.back) {
      EXPECT_EQ(card.fields.issuing_authority, "某市公安局");
    }
    // Dates are checked only on whole pages; the misread back lacks the full validity caption.
    if (c.front && c.back) {
      EXPECT_EQ(card.fields.issue_date, "20100101");
      EXPECT_EQ(card.fields.expiry_date, "20200101");
    }
    // Checks that the cut fields alone agree with the side flags.
    EXPECT_EQ(recognition::has_front_fields(card.fields), c.front);
    EXPECT_EQ(recognition::has_back_fields(card.fields), c.back);
  }
}

TEST(PrintedSide, LinesAreCutByTheCaptionsPrintedOnTheCard) {
  // Each line ends in CRLF; the side is passed in, not detected.
  const shell::IdCardRecord front = recognition::cut_printed_fields(
      "姓名张三\r\n性别男民族汉\r\n出生1990年1月1日\r\n住址某省某市\r\n某路1号\r\n"
      "公民身份号码110101199001011234\r\n",
      shell::CardSide::front);
  EXPECT_EQ(front.name, "张三");
  EXPECT_EQ(front.sex, "男");
  EXPECT_EQ(front.ethnicity, "汉");
  EXPECT_EQ(front.birth_date, "1990年1月1日");
  EXPECT_EQ(front.address, "某省某市某路1号");
  EXPECT_EQ(front.id_number, "110101199001011234");
  // A front cut leaves every back field empty.
  EXPECT_EQ(front.issuing_authority, "") << "a front side cuts no back field";

  const shell::IdCardRecord back = recognition::cut_printed_fields(
      "中华人民共和国\r\n签发机关某市公安局\r\n有效期限2010.01.01-2020.01.01\r\n",
      shell::CardSide::back);
  EXPECT_EQ(back.issuing_authority, "某市公安局");
  EXPECT_EQ(back.issue_date, "20100101");
  EXPECT_EQ(back.expiry_date, "20200101");
  EXPECT_EQ(back.name, "");

  // A dotted date becomes eight digits (2010.01.01 → 20100101), while 长期 is kept as text.
  const shell::IdCardRecord lasting = recognition::cut_printed_fields(
      "签发机关某市公安局\r\n有效期限2010.01.01-长期\r\n", shell::CardSide::back);
  EXPECT_EQ(lasting.issue_date, "20100101");
  EXPECT_EQ(lasting.expiry_date, "长期");
}

TEST(PrintedSide, MissingCaptionsGiveEmptyFields) {
  // With no caption found, every field is empty, so the result equals a default-constructed
  // record.
  EXPECT_EQ(recognition::cut_printed_fields("什么也没有识别到\r\n", shell::CardSide::front),
            shell::IdCardRecord{});
}

}  // namespace
