#include "shell/record_fields.h"

namespace shell {

std::string_view seq_no_column_title() { return "序号"; }

const std::array<RecordField, kRecordFieldCount>& record_fields() {
  using R = IdCardRecord;
  using enum CardSide;
  static const std::array<RecordField, kRecordFieldCount> fields = {{
      // member, side, answer key, label, correction start, column title, width,
      // text export title, CSV export title, printed start, printed end, dots
      {&R::name, front, "姓名", "姓名：", "姓名：", "姓名", 60, "姓名", "姓名", "姓名", "性别",
       false},
      {&R::sex, front, "性别", "性别：", "性别：", "性别", 50, "性别", "性别", "性别", "民族",
       false},
      {&R::ethnicity, front, "民族", "民族：", "民族：", "民族", 50, "民族", "民族", "民族", "出生",
       false},
      {&R::birth_date, front, "出生", "出生：", "出生：", "出生日期", 80, "出生日期", "出生日期",
       "出生", "住址", false},
      {&R::address, front, "住址", "住址：", "住址：", "住址", 150, "住址", "住址", "住址",
       "公民身份", false},
      {&R::id_number, front, "公民身份号码", "公民身份号码：", "号码：", "身份证号码", 100,
       "身份证号码", "身份证号码", "号码", "", false},
      {&R::issuing_authority, back, "签发机关", "签发机关：", "签发机关：", "签发机关", 70,
       "签发机关", "签发机关", "签发机关", "\r\n", false},
      {&R::issue_date, back, "签发日期", "签发日期：", "签发日期：", "签发日期", 70, "有效期始",
       "签发日期", "有效期限", "-", true},
      {&R::expiry_date, back, "失效日期", "失效日期：", "失效日期：", "失效日期", 70, "有效期止",
       "失效日期", "-", "", true},
  }};
  return fields;
}

}  // namespace shell
