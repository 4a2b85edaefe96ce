// The capture button on a real Wayland desktop (headless sway with the
// desktop portal, started by the wayland_desktop script): the screen is
// frozen through the portal, a drag over an identity card shown there files
// a row. The recognition goes to a scripted service on 127.0.0.1 that keeps
// the picture it was sent.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/program_actions.h"
#include "platform/screen_source.h"
#include "recognition/ocr_service.h"
#include "recognition/recognition_job.h"
#include "shell/control_names.h"
#include "shell/main_window.h"
#include "shell/records_table.h"
#include "tests/recognition/capture_overlay.h"
#include "tests/support/local_server.h"

namespace {

using capture_test::find_overlay;
using capture_test::qt_name;

// The card, scaled to fit the screen and centred on white, full screen: what
// a clerk has open in a picture viewer.
class CardWindow : public QWidget {
 public:
  explicit CardWindow(const QImage& card) : QWidget(nullptr, Qt::Window) {
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    const QSize shown = card.size().scaled(screen * 9 / 10, Qt::KeepAspectRatio);
    area_ =
        QRect(QPoint((screen.width() - shown.width()) / 2, (screen.height() - shown.height()) / 2),
              shown);
    card_ =
        card.scaled(shown * devicePixelRatioF(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    card_.setDevicePixelRatio(devicePixelRatioF());
  }
  // Where the card lies, in logical screen coordinates.
  QRect area() const { return area_; }
  QImage shown() const { return card_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.drawImage(area_.topLeft(), card_);
  }

 private:
  QRect area_;
  QImage card_;
};

// The JPEG a recognition request carried.
QImage sent_picture(const std::string& body) {
  const std::size_t at = body.find("&image=");
  if (at == std::string::npos) return {};
  const std::size_t end = body.find('&', at + 7);
  const QByteArray escaped = QByteArray::fromStdString(
      body.substr(at + 7, end == std::string::npos ? std::string::npos : end - at - 7));
  return QImage::fromData(QByteArray::fromBase64(QByteArray::fromPercentEncoding(escaped)), "JPEG");
}

// Mean difference per channel, 0 to 255, of two pictures of one size.
double mean_difference(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_RGB32);
  const QImage y = b.convertToFormat(QImage::Format_RGB32);
  double sum = 0;
  for (int row = 0; row < x.height(); ++row) {
    for (int column = 0; column < x.width(); ++column) {
      const QRgb p = x.pixel(column, row);
      const QRgb q = y.pixel(column, row);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
             std::abs(qBlue(p) - qBlue(q));
    }
  }
  return sum / (3.0 * x.width() * x.height());
}

TEST(WaylandDesktop, CaptureButtonFreezesTheScreenAndADragFilesARow) {
  ASSERT_TRUE(QGuiApplication::platformName().startsWith(QStringLiteral("wayland")))
      << "not on Wayland: " << QGuiApplication::platformName().toStdString();

  testsupport::LocalServer server;
  server.on("POST", "/oauth/2.0/token", [](const httplib::Request&, httplib::Response& r) {
    r.set_content(R"({"access_token":"24.wayland","expires_in":2592000})", "application/json");
  });
  server.on("POST", "/rest/2.0/ocr/v1/(idcard|general_basic)",
            [](const httplib::Request&, httplib::Response& r) {
              r.set_content(reinterpret_cast<const char*>(
                                u8R"({"words_result":{"姓名":{"words":"蔡然"},)"
                                u8R"("性别":{"words":"男"},"民族":{"words":"汉"},)"
                                u8R"("出生":{"words":"20010927"},)"
                                u8R"("住址":{"words":"河南省周口市扶沟县郑城镇李家湾村11组74号"},)"
                                u8R"("公民身份号码":{"words":"411621200109276050"}}})"),
                            "application/json;charset=utf-8");
            });
  server.start();
  recognition::set_ocr_base_url_for_tests(server.url());

  shell::MainWindowController controller(app::program_actions());
  controller.start();
  ui::Window& main = controller.window();
  auto* top = static_cast<QWidget*>(main.native_handle());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(top));
  main.set_checked(shell::高精识别单选框, true);
  main.set_checked(shell::普通识别单选框, false);

  const char* card_file = std::getenv("YANMING_CARD_PICTURE");
  ASSERT_NE(card_file, nullptr) << "YANMING_CARD_PICTURE names no card";
  const QImage card(QString::fromLocal8Bit(card_file));
  ASSERT_FALSE(card.isNull()) << card_file;
  CardWindow viewer(card);
  viewer.showFullScreen();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
  QTest::qWait(500);  // the compositor shows the card
  server.clear_requests();

  // Press on the capture button; once the overlay shows the frozen screen,
  // drag so that the inside of the outline is the card.
  const QRect area = viewer.area();
  bool dragged = false;
  QImage frozen;
  QTimer poll;
  QElapsedTimer clock;
  clock.start();
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* overlay = find_overlay();
    if (!overlay || !overlay->windowHandle() || !overlay->windowHandle()->isExposed()) {
      if (clock.elapsed() > 20000) poll.stop();
      return;
    }
    poll.stop();
    QPointer<QWidget> guard(overlay);
    QTimer::singleShot(10000, overlay, [guard] {
      if (guard) guard->close();
    });
    QWidget* canvas = overlay->findChild<QWidget*>(qt_name(u8"画板"));
    if (!canvas) return;
    frozen = canvas->grab().toImage();
    const QPoint press = area.topLeft() - QPoint(1, 1);
    const QPoint release = area.bottomRight() + QPoint(2, 2);
    QTest::mousePress(canvas, Qt::LeftButton, {}, press);
    QTest::mouseMove(canvas, (press + release) / 2);
    QTest::mouseMove(canvas, release);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, release);
    dragged = true;
  });
  poll.start(20);
  auto* button = top->findChild<QAbstractButton*>(qt_name(u8"按钮_截图"));
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_TRUE(dragged) << "the overlay never came on screen; result box: "
                       << main.text(shell::编辑框_识别结果);

  // The overlay showed the real screen: the card where the viewer put it.
  ASSERT_FALSE(frozen.isNull());
  const QImage frozen_card = frozen.copy(
      QRect(area.topLeft() * frozen.devicePixelRatio(), area.size() * frozen.devicePixelRatio()));
  EXPECT_LT(mean_difference(frozen_card, viewer.shown()), 8.0);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (recognition::running_recognitions() > 0 && std::chrono::steady_clock::now() < deadline)
    QTest::qWait(10);
  ASSERT_EQ(recognition::running_recognitions(), 0) << "the recognition never ended";
  ASSERT_EQ(main.row_count(shell::超级列表框1), 1);
  EXPECT_EQ(main.cell(shell::超级列表框1, 0, 6), "411621200109276050");

  // The service received the card as it was on the screen.
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests.front().path, "/rest/2.0/ocr/v1/idcard");
  const QImage sent = sent_picture(requests.front().body);
  ASSERT_EQ(sent.size(), viewer.shown().size());
  EXPECT_LT(mean_difference(sent, viewer.shown()), 8.0);

  // The portal's file of the screen is gone.
  EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/out.png")));

  shell::mark_records_exported();
}

// What the capture would get without the portal here: Qt's own grab gives a
// null picture on Wayland, and that must be a failure, never a black screen.
TEST(WaylandDesktop, ToolkitGrabIsAFailureNotABlackScreen) {
  ASSERT_TRUE(QGuiApplication::platformName().startsWith(QStringLiteral("wayland")));
  const ui::GrabOutcome outcome = ui::toolkit_grab_source()->grab_desktop();
  EXPECT_EQ(outcome.status, ui::GrabStatus::unsupported);
  EXPECT_TRUE(outcome.picture.image.pixels.empty());
  // The session chooses the portal.
  EXPECT_EQ(ui::screen_source_kind(QGuiApplication::platformName().toStdString(), "wayland"),
            ui::ScreenSourceKind::desktop_portal);
}

}  // namespace
