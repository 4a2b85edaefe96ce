#include "settings/settings_window.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/program_actions.h"
#include "notices/about_window.h"
#include "notices/notice_addresses.h"
#include "platform/codepage.h"
#include "recognition/access_token.h"
#include "recognition/file_intake.h"
#include "recognition/ocr_service.h"
#include "settings/program_settings.h"
#include "settings/run_settings.h"
#include "settings/window_memory.h"
#include "shell/control_names.h"
#include "shell/main_window.h"
#include "shell/record_export.h"
#include "tests/settings/settings_test_support.h"
#include "tests/support/local_server.h"

namespace {

namespace fs = std::filesystem;
using namespace settings::settings_window;
using settings::ProgramSettings;
using settings_test::TemporaryFolder;

// Control names are GBK in the program and UTF-8 as Qt object names.
QWidget* find(const ui::Window& window, const char8_t* utf8_name) {
  return static_cast<QWidget*>(window.native_handle())
      ->findChild<QWidget*>(QString::fromUtf8(reinterpret_cast<const char*>(utf8_name)));
}

void click(const ui::Window& window, const char8_t* utf8_name) {
  QWidget* button = find(window, utf8_name);
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
}

// A token service that knows two clients, "Good" and "Slow", which it
// answers late.
class TokenService {
 public:
  TokenService() {
    server_.on("POST", "/oauth/2.0/token",
               [this](const httplib::Request& request, httplib::Response& response) {
                 if (request.body.find("client_id=Slow&") != std::string::npos) {
                   std::this_thread::sleep_for(std::chrono::milliseconds(500));
                   response.set_content(R"({"access_token":"slow-token","expires_in":2592000})",
                                        "application/json");
                   ++slow_answers_;
                 } else if (request.body.find("client_id=Good&") != std::string::npos) {
                   response.set_content(R"({"access_token":"fresh-token","expires_in":2592000})",
                                        "application/json");
                 } else {
                   response.status = 401;
                   response.set_content(
                       R"({"error":"invalid_client","error_description":"unknown client id"})",
                       "application/json");
                 }
               });
    server_.start();
  }
  std::string url() const { return server_.url(); }
  testsupport::LocalServer& server() { return server_; }
  int slow_answers() const { return slow_answers_; }

 private:
  std::atomic<int> slow_answers_{0};
  testsupport::LocalServer server_;
};

class SettingsWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    chosen_ = {service_.url(), "Old", "Secret", "http://127.0.0.1:1/notice"};
    start_run(std::nullopt);
    recognition::keep_access_token("old-token", recognition::access_token_generation());
    main_ = std::make_unique<shell::MainWindowController>(shell::MainWindowActions{});
    ui::set_message_box_answerer([this](const std::string& text, ui::MessageButtons) {
      asked_.push_back(text);
      return true;
    });
  }
  void TearDown() override {
    ui::set_message_box_answerer(nullptr);
    ui::set_popup_menu_answerer(nullptr);
    main_.reset();
    settings::start_run({"", settings::compiled_settings(), std::nullopt});
  }
  void start_run(std::optional<std::string> service_override) {
    settings::start_run({file().string(), chosen_, std::move(service_override)});
  }
  fs::path file() const { return folder_.path() / "yanming.ini"; }
  ui::Window& open() { return settings::open_settings_window(main_->window()); }
  void type(ui::Window& window, const ProgramSettings& values) {
    window.set_text(编辑框_识别服务地址, values.ocr_base_url);
    window.set_text(编辑框_APIKey, values.api_key);
    window.set_text(编辑框_SecretKey, values.secret_key);
    window.set_text(编辑框_公告页地址, values.notice_url);
  }
  // The verdict of the connection test, once the request has ended.
  std::string test_connection(ui::Window& window) {
    click(window, u8"按钮_测试连接");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.disabled(按钮_测试连接); }, 20000));
    return window.text(标签_测试结果);
  }

  TokenService service_;
  TemporaryFolder folder_{"yanming-settings-window"};
  ProgramSettings chosen_;
  std::unique_ptr<shell::MainWindowController> main_;
  std::vector<std::string> asked_;
};

TEST_F(SettingsWindowTest, ShowsTheChosenValuesWithTheSecretHidden) {
  ui::Window& window = open();
  EXPECT_TRUE(window.is_visible());
  EXPECT_EQ(window.text(编辑框_识别服务地址), chosen_.ocr_base_url);
  EXPECT_EQ(window.text(编辑框_APIKey), "Old");
  EXPECT_EQ(window.text(编辑框_SecretKey), "Secret");
  EXPECT_EQ(window.text(编辑框_公告页地址), chosen_.notice_url);
  auto* secret = qobject_cast<QLineEdit*>(find(window, u8"编辑框_SecretKey"));
  ASSERT_NE(secret, nullptr);
  EXPECT_EQ(secret->echoMode(), QLineEdit::Password);
  EXPECT_FALSE(window.visible(标签_命令行地址));
  EXPECT_EQ(&open(), &window) << "a second open brings the first forward";
}

TEST_F(SettingsWindowTest, ConnectionTestSaysWhetherATokenCameAndChangesNothing) {
  const std::string unused = "http://127.0.0.1:" + std::to_string(testsupport::unused_port());
  const struct {
    const char* what;
    ProgramSettings typed;
    std::string verdict;
  } cases[] = {
      {"known client",
       {service_.url(), "Good", "S", chosen_.notice_url},
       "连接成功，已取得访问令牌。"},
      {"refused client",
       {service_.url(), "Bad", "S", chosen_.notice_url},
       "连接失败：unknown client id"},
      {"nothing listening",
       {unused, "Good", "S", chosen_.notice_url},
       "连接失败：无法连接识别服务。"},
      {"not an address",
       {"127.0.0.1", "Good", "S", chosen_.notice_url},
       "识别服务地址须以 http:// 或 https:// 开头，不含空格和中文字符。"},
  };
  ui::Window& window = open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    type(window, c.typed);
    EXPECT_EQ(test_connection(window), c.verdict);
  }
  EXPECT_EQ(service_.server().requests().size(), 2u) << "the unusable address sent nothing";
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_EQ(recognition::ocr_service().api_key, "Old");
  EXPECT_EQ(recognition::access_token(), "old-token");
}

TEST_F(SettingsWindowTest, ConnectionTestEndingAfterTheWindowClosedTouchesNothing) {
  ui::Window& window = open();
  type(window, {service_.url(), "Slow", "S", chosen_.notice_url});
  click(window, u8"按钮_测试连接");
  EXPECT_EQ(window.text(标签_测试结果), "正在连接……");
  main_.reset();  // the settings window goes with MainWindow
  // The answer comes after the window has gone.
  EXPECT_TRUE(QTest::qWaitFor([this] { return service_.server().requests().size() == 1; }, 5000));
  QTest::qWait(800);
}

TEST_F(SettingsWindowTest, OkSavesAndTheNextRecognitionUsesANewToken) {
  ui::Window& window = open();
  const ProgramSettings typed{service_.url() + "/", "Good", "NewSecret",
                              "http://127.0.0.1:2/notice"};
  type(window, typed);
  click(window, u8"按钮_确定");
  EXPECT_FALSE(window.is_visible());
  EXPECT_TRUE(asked_.empty());
  ProgramSettings expected = typed;
  expected.ocr_base_url = service_.url();
  EXPECT_EQ(settings::load_settings(file().string()).values, expected);
  EXPECT_EQ(settings::load_settings(file().string()).note, "");
  EXPECT_EQ(recognition::ocr_service(),
            (recognition::OcrServiceAccess{service_.url(), "Good", "NewSecret"}));
  EXPECT_EQ(notices::notice_page_address(), "http://127.0.0.1:2/notice");
  EXPECT_NE(recognition::access_token(), "old-token")
      << "the old service's token is dropped at once";
  EXPECT_TRUE(QTest::qWaitFor([] { return recognition::access_token() == "fresh-token"; }, 20000));
  EXPECT_EQ(service_.server().last_request().body,
            "grant_type=client_credentials&client_id=Good&client_secret=NewSecret");
}

// Two changes of service in a row: the first one's token answers last, and
// must not replace the token of the service now in use.
TEST_F(SettingsWindowTest, ALateTokenOfAnEarlierServiceIsNotKept) {
  ui::Window& window = open();
  type(window, {service_.url(), "Slow", "S", chosen_.notice_url});
  click(window, u8"按钮_确定");
  ui::Window& again = open();
  type(again, {service_.url(), "Good", "S", chosen_.notice_url});
  click(again, u8"按钮_确定");
  EXPECT_TRUE(QTest::qWaitFor([] { return recognition::access_token() == "fresh-token"; }, 20000));
  EXPECT_TRUE(QTest::qWaitFor([this] { return service_.slow_answers() == 1; }, 20000));
  QTest::qWait(300);  // the late answer has been handed on by now
  EXPECT_EQ(recognition::access_token(), "fresh-token");
}

TEST_F(SettingsWindowTest, OkWithAnUnusableValueSaysWhyAndKeepsEverything) {
  const struct {
    const char* what;
    ProgramSettings typed;
    std::string problem;
  } cases[] = {
      {"address",
       {"ftp://ocr", "Good", "S", chosen_.notice_url},
       "识别服务地址须以 http:// 或 https:// 开头，不含空格和中文字符。"},
      {"API key",
       {service_.url(), "a b", "S", chosen_.notice_url},
       "API Key 不能为空，只能由字母、数字和 . _ ~ - 组成。"},
      {"secret key",
       {service_.url(), "Good", "", chosen_.notice_url},
       "Secret Key 不能为空，只能由字母、数字和 . _ ~ - 组成。"},
      {"notice address",
       {service_.url(), "Good", "S", "公告"},
       "公告页地址须以 http:// 或 https:// 开头，不含空格和中文字符。"},
  };
  ui::Window& window = open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    asked_.clear();
    type(window, c.typed);
    click(window, u8"按钮_确定");
    EXPECT_EQ(asked_, std::vector<std::string>{c.problem});
    EXPECT_TRUE(window.is_visible());
  }
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_EQ(recognition::ocr_service().api_key, "Old");
  EXPECT_EQ(recognition::access_token(), "old-token");
}

// The export folder must be there to be written to when the clerk saves it;
// the large-picture choice goes both ways; the window's remembered place
// and choices in the same file survive the save.
TEST_F(SettingsWindowTest, ExportFolderAndLargePicturesAreSavedAndPutInEffect) {
  settings_test::write_file(file(), "[choices]\nmode=precise\n");
  const fs::path exports = folder_.path() / std::u8string(u8"导出");
  const std::string shown = platform::utf8_to_gb18030(exports.string());
  ui::Window& window = open();
  EXPECT_EQ(window.text(编辑框_导出文件夹), "");
  EXPECT_FALSE(window.checked(选择框_大图缩小));

  window.set_text(编辑框_导出文件夹, shown + "/");
  click(window, u8"选择框_大图缩小");
  click(window, u8"按钮_确定");
  EXPECT_EQ(asked_, std::vector<std::string>{"导出文件夹不存在或不能写入：" + shown});
  EXPECT_TRUE(window.is_visible());
  EXPECT_FALSE(recognition::accepted_size(recognition::MAX_PICTURE_FILE_BYTES + 1));

  fs::create_directories(exports);
  asked_.clear();
  click(window, u8"按钮_确定");
  EXPECT_TRUE(asked_.empty());
  EXPECT_FALSE(window.is_visible());
  const ProgramSettings saved = settings::load_settings(file().string()).values;
  EXPECT_EQ(saved.export_folder, exports.string());
  EXPECT_TRUE(saved.downscale_large_pictures);
  EXPECT_EQ(settings::export_folder_in_effect(), exports.string());
  EXPECT_TRUE(recognition::accepted_size(recognition::MAX_PICTURE_FILE_BYTES + 1));
  EXPECT_EQ(settings::recall_window(file().string()).precise, true);

  // Chosen with the chooser, then turned off again; a folder gone since
  // leaves exports at the default place.
  ui::set_file_chooser_answerer(
      [&](const std::string&) { return std::vector<std::string>{folder_.path().string()}; });
  ui::Window& again = open();
  EXPECT_EQ(again.text(编辑框_导出文件夹), shown);
  EXPECT_TRUE(again.checked(选择框_大图缩小));
  click(again, u8"按钮_选择导出文件夹");
  ui::set_file_chooser_answerer(nullptr);
  EXPECT_EQ(again.text(编辑框_导出文件夹), platform::utf8_to_gb18030(folder_.path().string()));
  again.set_text(编辑框_导出文件夹, shown);
  click(again, u8"选择框_大图缩小");
  click(again, u8"按钮_确定");
  EXPECT_FALSE(recognition::accepted_size(recognition::MAX_PICTURE_FILE_BYTES + 1));
  EXPECT_FALSE(settings::load_settings(file().string()).values.downscale_large_pictures);
  fs::remove(exports);
  EXPECT_EQ(settings::export_folder_in_effect(), shell::export_folder());
}

TEST_F(SettingsWindowTest, CancelChangesNothing) {
  settings_test::write_file(file(), "[ocr]\nbase_url=broken\n");
  ui::Window& window = open();
  type(window, {service_.url(), "Good", "S", chosen_.notice_url});
  click(window, u8"按钮_取消");
  EXPECT_FALSE(window.is_visible());
  EXPECT_EQ(settings_test::read_file(file()), "[ocr]\nbase_url=broken\n");
  EXPECT_EQ(recognition::ocr_service().api_key, "Old");
  EXPECT_EQ(recognition::access_token(), "old-token");
}

TEST_F(SettingsWindowTest, CommandLineAddressWinsForTheRunAndIsSaidSo) {
  const std::string override_url = service_.url();
  chosen_.ocr_base_url = "https://ocr.example.com";
  start_run(override_url);
  EXPECT_EQ(recognition::ocr_base_url(), override_url);
  ui::Window& window = open();
  EXPECT_EQ(window.text(编辑框_识别服务地址), "https://ocr.example.com");
  EXPECT_TRUE(window.visible(标签_命令行地址));
  EXPECT_EQ(window.text(标签_命令行地址), "本次运行按命令行使用识别服务：" + override_url);
  type(window, {"https://other.example.com", "Good", "S", chosen_.notice_url});
  click(window, u8"按钮_确定");
  EXPECT_EQ(settings::load_settings(file().string()).values.ocr_base_url,
            "https://other.example.com");
  EXPECT_EQ(recognition::ocr_service(), (recognition::OcrServiceAccess{override_url, "Good", "S"}));
  EXPECT_TRUE(QTest::qWaitFor([] { return recognition::access_token() == "fresh-token"; }, 20000));
}

// The program's wiring: the records table's menu item and the About window's
// button both open the window.
TEST_F(SettingsWindowTest, RecordMenuAndAboutWindowOpenIt) {
  main_ = std::make_unique<shell::MainWindowController>(app::program_actions());
  ui::set_popup_menu_answerer([](const std::vector<std::string>& items) {
    return static_cast<int>(std::find(items.begin(), items.end(), "设置…") - items.begin());
  });
  auto* table = qobject_cast<QTableView*>(find(main_->window(), u8"超级列表框1"));
  ASSERT_NE(table, nullptr);
  emit table->customContextMenuRequested(QPoint(10, 10));
  ui::Window& from_menu = open();
  EXPECT_TRUE(from_menu.is_visible());
  from_menu.close();

  click(main_->window(), u8"关于软件");
  ui::Window& about = notices::open_about_window(main_->window());
  click(about, u8"按钮_设置");
  EXPECT_TRUE(open().is_visible());
}

TEST(StartUpNote, FollowsTheStartUpLines) {
  shell::MainWindowActions actions;
  actions.access_token.fetch = [] { return std::string("t"); };
  actions.access_token.show = [](ui::Window& window, const std::string&) {
    window.set_text(shell::编辑框_识别结果, "文字识别初始化完毕！\r\n\r\n");
  };
  actions.startup_note = "设置文件无法读取，本次按默认设置运行：/x/yanming.ini";
  shell::MainWindowController controller(std::move(actions));
  controller.start();
  const std::string expected =
      "文字识别初始化完毕！\r\n\r\n设置文件无法读取，本次按默认设置运行：/x/yanming.ini\r\n";
  // The token arrives off the UI thread; its lines are posted back.
  for (int i = 0; i < 100 && controller.window().text(shell::编辑框_识别结果) != expected; ++i)
    ui::wait_processing_events(20);
  EXPECT_EQ(controller.window().text(shell::编辑框_识别结果), expected);
}

// A picture the program was started with (a file manager's "open with") is
// recognised with the token, not before it has come.
TEST(StartUpFiles, PicturesOpenedWithTheProgramWaitForTheToken) {
  recognition::keep_access_token("", recognition::access_token_generation());
  shell::MainWindowActions actions;
  actions.access_token.fetch = [] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return recognition::keep_access_token("t", recognition::access_token_generation()) ? "t" : "";
  };
  std::vector<std::string> accepted;
  std::string token_then;
  actions.accept_dropped_files = [&](ui::Window&, const std::vector<std::string>& paths) {
    accepted.insert(accepted.end(), paths.begin(), paths.end());
    token_then = recognition::access_token();
  };
  shell::MainWindowController controller(std::move(actions));
  controller.start({"/x/card.jpg"});
  EXPECT_TRUE(accepted.empty());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !accepted.empty(); }, 5000));
  EXPECT_EQ(accepted, std::vector<std::string>{"/x/card.jpg"});
  EXPECT_EQ(token_then, "t");
  QTest::qWait(50);
  EXPECT_EQ(accepted.size(), 1u) << "taken once";
}

}  // namespace
