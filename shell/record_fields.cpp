#include "shell/record_fields.h"

namespace shell {

std::string_view seq_no_column_title() { return "序号"; }

const std::array<RecordField, kRecordFieldCount>& record_fields() {
  using R = IdCardRecord;
  using P = FieldProbabilities;
  using enum CardSide;
  static const std::array<RecordField, kRecordFieldCount> fields = {{
      // member, probability, side, answer key, label, correction start, column title, width,
      // text export title, CSV export title, printed start, printed end, dots
      {&R::name, &P::name, front, "姓名", "姓名：", "姓名：", "姓名", 60, "姓名", "姓名", "姓名",
       "性别", false},
      {&R::sex, &P::sex, front, "性别", "性别：", "性别：", "性别", 50, "性别", "性别", "性别",
       "民族", false},
      {&R::ethnicity, &P::ethnicity, front, "民族", "民族：", "民族：", "民族", 50, "民族", "民族",
       "民族", "出生", false},
      {&R::birth_date, &P::birth_date, front, "出生", "出生：", "出生：", "出生日期", 80,
       "出生日期", "出生日期", "出生", "住址", false},
      {&R::address, &P::address, front, "住址", "住址：", "住址：", "住址", 150, "住址", "住址",
       "住址", "公民身份", false},
      {&R::id_number, &P::id_number, front, "公民身份号码", "公民身份号码：", "号码：",
       "身份证号码", 100, "身份证号码", "身份证号码", "号码", "", false},
      {&R::issuing_authority, &P::issuing_authority, back, "签发机关", "签发机关：", "签发机关：",
       "签发机关", 70, "签发机关", "签发机关", "签发机关", "\r\n", false},
      {&R::issue_date, &P::issue_date, back, "签发日期", "签发日期：", "签发日期：", "签发日期", 70,
       "有效期始", "签发日期", "有效期限", "-", true},
      {&R::expiry_date, &P::expiry_date, back, "失效日期", "失效日期：", "失效日期：", "失效日期",
       70, "有效期止", "失效日期", "-", "", true},
  }};
  return fields;
}

}  // namespace shell

namespace shell {

std::optional<double> lowest_probability(const IdCardRecord& record, const RecordField& field) {
  return record.lowest_probability.*field.lowest_probability;
}

void copy_side(IdCardRecord& into, const IdCardRecord& from, CardSide side) {
  for (const RecordField& field : record_fields()) {
    if (field.side != side) continue;
    into.*field.member = from.*field.member;
    into.lowest_probability.*field.lowest_probability =
        from.lowest_probability.*field.lowest_probability;
  }
}

void clear_side(IdCardRecord& record, CardSide side) {
  for (const RecordField& field : record_fields()) {
    if (field.side != side) continue;
    (record.*field.member).clear();
    record.lowest_probability.*field.lowest_probability = std::nullopt;
  }
}

}  // namespace shell
