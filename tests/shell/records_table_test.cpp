#include "shell/records_table.h"

#include "shell/record_commands.h"
#include "tests/shell/shell_fixture.h"

namespace {

using shell_test::kBackLabelled;
using shell_test::kFrontLabelled;
using Strings = std::vector<std::string>;

class RecordsTable : public shell_test::ShellTest {};

TEST_F(RecordsTable, LabelledSidesFillOneRowAndShowNineLines) {
  add_front(kFrontLabelled);
  EXPECT_EQ(window().selected_row(shell::超级列表框1), 0);
  complete_back(kBackLabelled);
  EXPECT_EQ(row(0), (Strings{"1", "张三", "男", "汉", "1990年1月1日", "某省某市某路1号",
                             "110101199001011234", "某市公安局", "20100101", "20200101"}));
  shell::show_selected_record(window());
  EXPECT_EQ(window().text(shell::编辑框_识别结果),
            "姓名：张三\r\n性别：男\r\n民族：汉\r\n出生：1990年1月1日\r\n住址：某省某市某路1号\r\n"
            "公民身份号码：110101199001011234\r\n签发机关：某市公安局\r\n签发日期：20100101\r\n"
            "失效日期：20200101");
  EXPECT_FALSE(window().disabled(shell::手工修改按钮));
}

TEST_F(RecordsTable, OcrLinesAreCutByPrintedCaptions) {
  add_front(
      "姓名张三\r\n性别男民族汉\r\n出生1990年1月1日\r\n住址某省某市\r\n某路1号\r\n"
      "公民身份号码110101199001011234\r\n",
      Layout::printed);
  complete_back("中华人民共和国\r\n签发机关某市公安局\r\n有效期限2010.01.01-2020.01.01\r\n",
                Layout::printed);
  EXPECT_EQ(row(0), (Strings{"1", "张三", "男", "汉", "1990年1月1日", "某省某市某路1号",
                             "110101199001011234", "某市公安局", "20100101", "20200101"}));
  complete_back("签发机关某市公安局\r\n有效期限2010.01.01-长期\r\n", Layout::printed);
  EXPECT_EQ(row(0)[8], "20100101");
  EXPECT_EQ(row(0)[9], "长期");
}

TEST_F(RecordsTable, FrontOnlyRowShowsSixLinesAndLeavesTheButton) {
  add_front(kFrontLabelled);
  shell::show_selected_record(window());
  EXPECT_EQ(window().text(shell::编辑框_识别结果),
            "姓名：张三\r\n性别：男\r\n民族：汉\r\n出生：1990年1月1日\r\n住址：某省某市某路1号\r\n"
            "公民身份号码：110101199001011234");
  EXPECT_TRUE(window().disabled(shell::手工修改按钮));
}

TEST_F(RecordsTable, NumbersAreNeverReusedDownwardsAfterDeletion) {
  add_front(kFrontLabelled);
  add_front(kFrontLabelled);
  add_front(kFrontLabelled);
  window().select_row(shell::超级列表框1, 1);
  shell::delete_selected_record(window());
  add_front(kFrontLabelled);
  EXPECT_EQ(window().row_count(shell::超级列表框1), 3);
  EXPECT_EQ(row(0)[0], "1");
  EXPECT_EQ(row(1)[0], "3");
  EXPECT_EQ(row(2)[0], "3");
  EXPECT_EQ(window().selected_row(shell::超级列表框1), 2);
}

TEST_F(RecordsTable, BackSideCompletesTheSelectedOlderRow) {
  add_front(kFrontLabelled);
  add_front(kFrontLabelled);
  window().select_row(shell::超级列表框1, 0);
  complete_back(kBackLabelled);
  EXPECT_EQ(row(0)[7], "某市公安局");
  EXPECT_EQ(row(1)[7], "");
}

TEST_F(RecordsTable, MissingCaptionsGiveEmptyColumns) {
  add_front("什么也没有识别到\r\n");
  EXPECT_EQ(row(0), (Strings{"1", "", "", "", "", "", "", "", "", ""}));
}

}  // namespace
