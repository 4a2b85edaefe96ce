// Screen capture on a real X display, from the overlay's drag to the
// program's own capture button. One file though long: both fixtures draw on
// the same known pattern and share its helpers.

#include "recognition/screen_capture.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/program_actions.h"
#include "recognition/batch_recognition.h"
#include "recognition/frozen_screen.h"
#include "recognition/ocr_service.h"
#include "recognition/recognition_job.h"
#include "shell/control_names.h"
#include "shell/main_window.h"
#include "shell/main_window_layout.h"
#include "shell/records_table.h"
#include "tests/recognition/capture_overlay.h"
#include "tests/support/local_server.h"

namespace {

using capture_test::find_overlay;
using capture_test::qt_name;

// A colour for every device pixel of the screen, never the outline's green
// (blue is always 0x80 or more), so that the source position of every
// captured pixel can be checked.
std::uint32_t pattern_at(int x, int y) {
  // Packs the position into the colour so that every pixel names its own source: red is the low 8
  // bits of x, green the low 8 bits of y, and blue is 0x80 plus the next 3 bits of x and, shifted
  // by 3, the next 3 bits of y. Colours are therefore distinct for x and y below 2048. For
  // example, (300, 5) gives red 0x2C, green 0x05, blue 0x81, that is 0xFF2C0581.
  const auto ux = static_cast<std::uint32_t>(x);
  const auto uy = static_cast<std::uint32_t>(y);
  return 0xFF000000u | (ux & 0xFF) << 16 | (uy & 0xFF) << 8 | 0x80u | ((ux >> 8) & 7) |
         ((uy >> 8) & 7) << 3;
}

// A plain borderless window over the whole screen showing the pattern in
// device pixels: what the capture must find beneath MainWindow.
class PatternWindow : public QWidget {
 public:
  // The image is built at the screen's size in device pixels. On a 1920 x 1080 screen at ratio 2
  // that is 3840 x 2160, so every device pixel gets its own pattern colour.
  PatternWindow() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
    QScreen* screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen->devicePixelRatio();
    const QRect area = screen->geometry();
    image_ =
        QImage(qRound(area.width() * ratio), qRound(area.height() * ratio), QImage::Format_RGB32);
    for (int y = 0; y < image_.height(); ++y) {
      // A Format_RGB32 scan line is one 32-bit 0xffRRGGBB word per pixel, so the pattern value can
      // be stored directly.
      auto* row = reinterpret_cast<std::uint32_t*>(image_.scanLine(y));
      for (int x = 0; x < image_.width(); ++x) row[x] = pattern_at(x, y);
    }
    // With the ratio set, drawImage at (0,0) paints one image pixel on each device pixel instead
    // of scaling the image up by the ratio.
    image_.setDevicePixelRatio(ratio);
    setGeometry(area);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), image_);
  }

 private:
  QImage image_;
};

// The header fields of a BMP file as read_bmp_header finds them, all zero when the bytes are not a
// BMP. rgb assumes a 54-byte header, 3 or 4 bytes per pixel and rows stored bottom-up.
struct Bmp {
  int width = 0;
  int height = 0;
  int bits_per_pixel = 0;
  // Blue, green, red of the pixel at (x, y), y counted from the top.
  std::uint32_t rgb(const std::string& bytes, int x, int y) const {
    // Rows are padded to a multiple of 4 bytes. At 32 bits a 198-pixel row is (6336 + 31) / 32 * 4
    // = 792 bytes with no padding; at 24 bits a 3-pixel row of 9 bytes pads to 12.
    const std::size_t stride = static_cast<std::size_t>(((width * bits_per_pixel + 31) >> 5) << 2);
    // The file stores the bottom row first, so row y from the top sits at row height-1-y. With
    // height 98, y = 0 reads file row 97.
    const std::size_t at =
        54 + static_cast<std::size_t>(height - 1 - y) * stride +
        static_cast<std::size_t>(x) * static_cast<std::size_t>(bits_per_pixel / 8);
    // Pixel bytes are in blue, green, red order; they are reassembled as 0xRRGGBB so the result
    // compares directly with pattern_at masked to 24 bits.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
    return static_cast<std::uint32_t>(byte(2)) << 16 | static_cast<std::uint32_t>(byte(1)) << 8 |
           byte(0);
  }
};

// Reads a little-endian 32-bit value by starting at the highest byte and shifting each lower one
// in. The bytes C6 00 00 00 give 198.
std::uint32_t u32_at(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i)
    value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

// On input shorter than 54 bytes or without the "BM" signature it returns zeros, so the tests'
// size assertions fail instead of reading past the data. Only the low byte at offset 28 is taken
// for the bit depth.
Bmp read_bmp_header(const std::string& bytes) {
  Bmp bmp;
  if (bytes.size() < 54 || bytes.compare(0, 2, "BM") != 0) return bmp;
  bmp.width = static_cast<int>(u32_at(bytes, 18));
  bmp.height = static_cast<int>(u32_at(bytes, 22));
  bmp.bits_per_pixel = static_cast<unsigned char>(bytes[28]);
  return bmp;
}

using OverlaySteps = std::function<void(QWidget* overlay, QWidget* canvas)>;

// The snapshot pixels a drag from (100,100) to (300,200) must give, at the
// ratios the tests run at (device pixels).
struct ExpectedCut {
  int x, y, width, height;
};
// At ratio 2 each figure is exactly twice the ratio 1 figure. Any other ratio would fall through
// to the ratio 1 figures, which is why both fixtures skip other ratios in SetUp.
ExpectedCut expected_cut_of_standard_drag() {
  const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
  if (ratio == 2.0) return {202, 202, 396, 196};
  return {101, 101, 198, 98};
}

// Each test puts the full-screen pattern behind MainWindow, so every pixel a capture takes can be
// traced back to its screen position.
class ScreenCapture : public testing::Test {
 protected:
  void SetUp() override {
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    if (ratio != 1.0 && ratio != 2.0) GTEST_SKIP() << "expectations for ratios 1 and 2 only";
    pattern_ = std::make_unique<PatternWindow>();
    // The pattern must be exposed before MainWindow is shown; the capture has to find it beneath
    // MainWindow.
    pattern_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pattern_.get()));
    main_ = std::make_unique<ui::Window>(shell::main_window_layout());
    main_->show_centred();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(static_cast<QWidget*>(main_->native_handle())));
  }

  // Runs start_capture and, once the overlay is on screen, `steps` inside its
  // modal loop; the picture it gives. An overlay the steps leave open is
  // closed after a while, so a failing test fails instead of hanging.
  std::optional<std::string> capture_with(const OverlaySteps& steps) {
    // start_capture blocks in the overlay's modal loop, so the steps cannot run after it is
    // called. Instead, a 10 ms timer fires inside that loop and runs them once the overlay is
    // exposed. If no overlay appears within 10 s the polling stops, and `ran` stays false.
    bool ran = false;
    QTimer poll;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QWidget* overlay = find_overlay();
      if (overlay && overlay->windowHandle() && overlay->windowHandle()->isExposed()) {
        poll.stop();
        ran = true;
        // MainWindow's visibility is sampled while the overlay is up and checked only after
        // start_capture returns.
        main_was_visible_ = main_->is_visible();
        // The overlay may be destroyed before the 5 s close fires. Using it as the single shot's
        // context drops the call in that case, and the guard keeps close from reaching a deleted
        // widget.
        QPointer<QWidget> guard(overlay);
        QTimer::singleShot(5000, overlay, [guard] {
          if (guard) guard->close();
        });
        // The canvas pointer is null when no child has that name; tests that need it assert on it.
        steps(overlay, overlay->findChild<QWidget*>(qt_name(u8"画板")));
      } else if (clock.elapsed() > 10000) {
        poll.stop();
      }
    });
    poll.start(10);
    const std::optional<std::string> chosen = recognition::start_capture(*main_);
    EXPECT_TRUE(ran) << "the overlay never came on screen";
    EXPECT_FALSE(main_was_visible_) << "MainWindow stayed on screen during the capture";
    EXPECT_TRUE(main_->is_visible()) << "MainWindow did not come back";
    return chosen;
  }

  // The single move to the midpoint before the end point gives the overlay an intermediate pointer
  // position, as a real drag would.
  static void drag(QWidget* canvas, QPoint from, QPoint to) {
    QTest::mousePress(canvas, Qt::LeftButton, {}, from);
    QTest::mouseMove(canvas, (from + to) / 2);
    QTest::mouseMove(canvas, to);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
  }

  std::unique_ptr<PatternWindow> pattern_;
  std::unique_ptr<ui::Window> main_;
  // Starts true so that, if the steps never run, the check that MainWindow was hidden fails.
  bool main_was_visible_ = true;
};

TEST_F(ScreenCapture, DragGivesTheInsideOfTheOutlineFromTheFrozenScreen) {
  const ExpectedCut cut = expected_cut_of_standard_drag();
  const std::optional<std::string> chosen = capture_with([&](QWidget*, QWidget* canvas) {
    ASSERT_NE(canvas, nullptr);
    // The overlay shows the frozen screen device pixel for device pixel.
    const QImage shown = canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (const QPoint at : {QPoint(3, 5), QPoint(cut.x, cut.y), QPoint(1000, 700)}) {
      EXPECT_EQ(shown.pixel(at) & 0xFFFFFF, pattern_at(at.x(), at.y()) & 0xFFFFFF)
          << at.x() << "," << at.y();
    }
    QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(canvas, QPoint(200, 150));
    QTest::mouseMove(canvas, QPoint(300, 200));
    // Only at ratio 1 do logical and device pixels coincide, so only there do the press and
    // pointer positions name exact outline pixels in the grab.
    if (canvas->devicePixelRatioF() == 1.0) {
      // The outline runs through the press and pointer points, in green.
      const QImage outlined = canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
      // The two corners of the drag and the midpoints of the top, left, right and bottom sides.
      for (const QPoint at : {QPoint(100, 100), QPoint(300, 200), QPoint(200, 100),
                              QPoint(100, 150), QPoint(300, 150), QPoint(200, 200)}) {
        EXPECT_EQ(outlined.pixel(at) & 0xFFFFFF, 0x00FF00u) << at.x() << "," << at.y();
      }
      // One pixel diagonally inside the corner still shows the pattern, so the outline does not
      // spread into the inside there.
      EXPECT_EQ(outlined.pixel(101, 101) & 0xFFFFFF, pattern_at(101, 101) & 0xFFFFFF);
    }
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(300, 200));
  });
  ASSERT_TRUE(chosen);
  EXPECT_FALSE(find_overlay());

  const std::string& bytes = *chosen;
  const Bmp bmp = read_bmp_header(bytes);
  ASSERT_EQ(bmp.width, cut.width);
  ASSERT_EQ(bmp.height, cut.height);
  ASSERT_EQ(bmp.bits_per_pixel, 32);
  // At 32 bits per pixel rows need no padding, so the stride is simply width times 4.
  const std::size_t stride = static_cast<std::size_t>(cut.width) * 4;
  // For 198 x 98 this is 54 + 792 * 98 = 77670, the file size the header below must carry.
  ASSERT_EQ(bytes.size(), 54 + stride * static_cast<std::size_t>(cut.height));
  if (cut.width == 198) {
    // The header bytes of a 198 x 98 capture at 32 bits per pixel: file size
    // 77670, data at 54, a 40-byte info header, one plane, no compression.
    const std::string header = {'B',
                                'M',
                                0x66,
                                0x2F,
                                0x01,
                                0x00,
                                0,
                                0,
                                0,
                                0,
                                54,
                                0,
                                0,
                                0,
                                40,
                                0,
                                0,
                                0,
                                static_cast<char>(198),
                                0,
                                0,
                                0,
                                98,
                                0,
                                0,
                                0,
                                1,
                                0,
                                32,
                                0};
    EXPECT_EQ(bytes.substr(0, header.size()), header);
    // The rest of the 54-byte header, up to where the pixel data starts, must be all zero bytes.
    EXPECT_EQ(bytes.substr(30, 24), std::string(24, '\0'));
  }
  // Every pixel is checked. A pure green pixel would mean the outline leaked into the picture; any
  // other mismatch means a pixel came from the wrong screen position. At ratio 1, pixel (0,0) must
  // equal pattern_at(101, 101).
  int wrong = 0;
  for (int y = 0; y < bmp.height; ++y) {
    for (int x = 0; x < bmp.width; ++x) {
      const std::uint32_t rgb = bmp.rgb(bytes, x, y);
      if (rgb == 0x00FF00u || rgb != (pattern_at(cut.x + x, cut.y + y) & 0xFFFFFF)) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0) << "pixels not taken from the screen at the inside of the outline";
}

// The three drags go bottom-right to top-left, top-right to bottom-left and bottom-left to
// top-right. All span the same rectangle as the standard drag, so all must give the same cut.
TEST_F(ScreenCapture, DragsInEveryDirectionTakeTheSameInside) {
  const ExpectedCut cut = expected_cut_of_standard_drag();
  const std::vector<std::pair<QPoint, QPoint>> drags = {{QPoint(300, 200), QPoint(100, 100)},
                                                        {QPoint(300, 100), QPoint(100, 200)},
                                                        {QPoint(100, 200), QPoint(300, 100)}};
  for (const auto& [from, to] : drags) {
    SCOPED_TRACE(testing::Message()
                 << from.x() << "," << from.y() << " -> " << to.x() << "," << to.y());
    // A cancelled capture becomes empty bytes. read_bmp_header then returns zeros and the width
    // assertion fails, instead of the test dereferencing an empty optional.
    const std::string bytes =
        capture_with([&](QWidget*, QWidget* canvas) { drag(canvas, from, to); }).value_or("");
    const Bmp bmp = read_bmp_header(bytes);
    ASSERT_EQ(bmp.width, cut.width);
    ASSERT_EQ(bmp.height, cut.height);
    // The first and last pixels pin both corners of the cut to their screen positions.
    EXPECT_EQ(bmp.rgb(bytes, 0, 0), pattern_at(cut.x, cut.y) & 0xFFFFFF);
    EXPECT_EQ(bmp.rgb(bytes, bmp.width - 1, bmp.height - 1),
              pattern_at(cut.x + cut.width - 1, cut.y + cut.height - 1) & 0xFFFFFF);
  }
}

// Releases on the press point, two pixels off diagonally, and one pixel below while far to the
// right. None of these leave an inside, and the result must be an empty string, not nullopt, which
// would mean a cancel.
TEST_F(ScreenCapture, RectangleWithoutInsideGivesEmptyPicture) {
  for (const QPoint release : {QPoint(100, 100), QPoint(102, 102), QPoint(250, 101)}) {
    SCOPED_TRACE(testing::Message() << "release at " << release.x() << "," << release.y());
    EXPECT_EQ(capture_with([&](QWidget*, QWidget* canvas) {
                QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(100, 100));
                QTest::mouseRelease(canvas, Qt::LeftButton, {}, release);
              }),
              std::optional<std::string>(""));
  }
}

// nullopt is the cancel result, and MainWindow's picture must survive it unchanged.
TEST_F(ScreenCapture, CancelKeepsThePictureAndBringsMainWindowBack) {
  struct Cancel {
    const char* how;
    std::function<void(QWidget*, QWidget*)> act;
  };
  const std::vector<Cancel> cancels = {
      {"right click before any drag",
       [](QWidget*, QWidget* canvas) {
         QTest::mousePress(canvas, Qt::RightButton, {}, QPoint(150, 150));
       }},
      {"right click while dragging",
       [](QWidget*, QWidget* canvas) {
         QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(100, 100));
         QTest::mouseMove(canvas, QPoint(300, 200));
         // The right button goes down while the left is still held.
         QTest::mousePress(canvas, Qt::RightButton, {}, QPoint(300, 200));
       }},
      {"Esc", [](QWidget* overlay, QWidget*) { QTest::keyClick(overlay, Qt::Key_Escape); }}};
  for (const Cancel& cancel : cancels) {
    SCOPED_TRACE(cancel.how);
    // The picture is reset before every case, so each cancel is checked on its own.
    main_->set_picture(shell::图片框_图片数据, "the previous picture");
    EXPECT_FALSE(capture_with(cancel.act));
    EXPECT_EQ(main_->picture(shell::图片框_图片数据), "the previous picture");
    EXPECT_FALSE(find_overlay());
  }
  // A drag after a cancelled one starts afresh.
  const std::optional<std::string> dragged = capture_with(
      [](QWidget*, QWidget* canvas) { drag(canvas, QPoint(100, 100), QPoint(300, 200)); });
  ASSERT_TRUE(dragged);
  EXPECT_EQ(read_bmp_header(*dragged).width, expected_cut_of_standard_drag().width);
}

// The outline is the only pure green on the overlay: the pattern beneath
// always has blue in it.
int outline_pixels(QWidget* canvas) {
  const QImage shown = canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
  int count = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x)
      if ((shown.pixel(x, y) & 0xFFFFFF) == 0x00FF00) ++count;
  return count;
}

// A drag cut short by a right click or Esc leaves no press point behind: the
// next overlay draws nothing until a new press, and a release alone frames
// nothing.
TEST_F(ScreenCapture, NextOverlayDoesNotDrawFromACancelledDragsPressPoint) {
  // Esc goes to the canvas's top-level window, which is the overlay, since these steps receive
  // only the canvas.
  const std::vector<std::pair<const char*, std::function<void(QWidget*)>>> cancels = {
      {"right click",
       [](QWidget* canvas) { QTest::mousePress(canvas, Qt::RightButton, {}, QPoint(300, 200)); }},
      {"Esc", [](QWidget* canvas) { QTest::keyClick(canvas->window(), Qt::Key_Escape); }},
  };
  for (const auto& [how, cancel] : cancels) {
    SCOPED_TRACE(how);
    // The first overlay draws an outline from a real press, then is cancelled while the button is
    // still down.
    EXPECT_FALSE(capture_with([&cancel](QWidget*, QWidget* canvas) {
      QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(100, 100));
      QTest::mouseMove(canvas, QPoint(300, 200));
      ASSERT_GT(outline_pixels(canvas), 0) << "the drag draws its outline";
      cancel(canvas);
    }));
    // Starts at -1 so the final check fails if the second overlay's steps never run.
    int drawn = -1;
    EXPECT_FALSE(capture_with([&drawn](QWidget* overlay, QWidget* canvas) {
      // Without a new press, any outline drawn now could only come from the old press point at
      // (100,100).
      QTest::mouseMove(canvas, QPoint(250, 250));
      drawn = outline_pixels(canvas);
      QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(250, 250));
      // If the release did not close the overlay, Esc does, so the capture returns nullopt. A
      // value would mean the release framed a picture.
      if (overlay->isVisible()) QTest::keyClick(overlay, Qt::Key_Escape);
    })) << "a release alone framed a picture";
    EXPECT_EQ(drawn, 0);
  }
}

// The program as the clerk meets it: its own wiring, the real capture
// button, F3 and drops on the real window, a scripted OCR service on
// 127.0.0.1, and the row that comes out.
class ProgramOnScreen : public testing::Test {
 protected:
  void SetUp() override {
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    if (ratio != 1.0 && ratio != 2.0) GTEST_SKIP() << "expectations for ratios 1 and 2 only";
    pattern_ = std::make_unique<PatternWindow>();
    pattern_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pattern_.get()));
    // The scripted server answers the token request and both OCR paths with the same fixed
    // results, so every recognition yields the same row.
    server_.on("POST", "/oauth/2.0/token", [](const httplib::Request&, httplib::Response& r) {
      r.set_content(R"({"access_token":"24.e2e","expires_in":2592000})", "application/json");
    });
    server_.on("POST", "/rest/2.0/ocr/v1/(idcard|general_basic)",
               [](const httplib::Request&, httplib::Response& r) {
                 r.set_content(reinterpret_cast<const char*>(
                                   u8R"({"words_result":{"姓名":{"words":"张三"},)"
                                   u8R"("性别":{"words":"男"},"民族":{"words":"汉"},)"
                                   u8R"("出生":{"words":"19900101"},"住址":{"words":"某路1号"},)"
                                   u8R"("公民身份号码":{"words":"11010119900101123X"}}})"),
                               "application/json;charset=utf-8");
               });
    server_.start();
    // Recognition is pointed at the local server before the controller starts, so the token fetch
    // at start goes there too.
    recognition::set_ocr_base_url_for_tests(server_.url());
    controller_ = std::make_unique<shell::MainWindowController>(app::program_actions());
    controller_->start();
    // The token is fetched off the UI thread; the capture button comes back
    // once it is in.
    for (int i = 0; i < 3000 && main().disabled(shell::按钮_截图); ++i) QTest::qWait(10);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(top()));
    main().set_checked(shell::高精识别单选框, true);
    main().set_checked(shell::普通识别单选框, false);
    // Clearing here keeps the token request out of the request counts each test checks.
    server_.clear_requests();
  }
  void TearDown() override {
    // Lets every recognition end before the fixture and its server are destroyed.
    wait_for_jobs();
    shell::mark_records_exported();
  }

  ui::Window& main() { return controller_->window(); }
  QWidget* top() { return static_cast<QWidget*>(main().native_handle()); }
  // qWait keeps processing events while it waits, so jobs whose completion is delivered to the UI
  // thread can finish. The asserts after the loop report a job still running at the 20 s deadline.
  void wait_for_jobs() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((recognition::running_recognitions() > 0 || recognition::batch_recognition_running()) &&
           std::chrono::steady_clock::now() < deadline)
      QTest::qWait(10);
    ASSERT_EQ(recognition::running_recognitions(), 0) << "a job never ended";
    ASSERT_FALSE(recognition::batch_recognition_running()) << "a batch never ended";
  }

  // Runs `trigger`, which must open the overlay, and `steps` inside the
  // overlay's modal loop (closed after a while if the steps leave it open).
  void with_overlay(const std::function<void()>& trigger, const OverlaySteps& steps) {
    bool ran = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QWidget* overlay = find_overlay();
      if (!overlay || !overlay->windowHandle() || !overlay->windowHandle()->isExposed()) return;
      poll.stop();
      ran = true;
      QPointer<QWidget> guard(overlay);
      QTimer::singleShot(5000, overlay, [guard] {
        if (guard) guard->close();
      });
      steps(overlay, overlay->findChild<QWidget*>(qt_name(u8"画板")));
    });
    poll.start(10);
    trigger();
    EXPECT_TRUE(ran) << "the overlay never came on screen";
  }

  // The size of the JPEG picture the last recognition request carried.
  QSize sent_picture_size() {
    const auto requests = server_.requests();
    if (requests.empty()) return {};
    const std::string& body = requests.back().body;
    const std::size_t at = body.find("&image=");
    const std::size_t end = body.find('&', at + 7);
    if (at == std::string::npos) return {};
    const QByteArray escaped = QByteArray::fromStdString(
        body.substr(at + 7, end == std::string::npos ? end : end - at - 7));
    const QByteArray jpeg = QByteArray::fromBase64(QByteArray::fromPercentEncoding(escaped));
    return QImage::fromData(jpeg, "JPEG").size();
  }

  // Both events go synchronously to MainWindow's native widget at (400,300). Asserting that the
  // enter event was accepted shows the window takes this URL list before the drop is sent.
  void drop(const std::vector<std::string>& paths) {
    QMimeData data;
    QList<QUrl> urls;
    for (const std::string& path : paths)
      urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
    data.setUrls(urls);
    const QPoint at(400, 300);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(top(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(top(), &dropped);
  }

  std::unique_ptr<PatternWindow> pattern_;
  testsupport::LocalServer server_;
  std::unique_ptr<shell::MainWindowController> controller_;
};

TEST_F(ProgramOnScreen, CaptureButtonAndF3RecogniseTheDraggedArea) {
  const ExpectedCut cut = expected_cut_of_standard_drag();
  // Rows accumulate across the two triggers: the button capture adds row 1 and F3 adds row 2. Both
  // carry the number from the scripted reply in column 6.
  const std::vector<std::pair<const char*, std::function<void()>>> triggers = {
      {"button",
       [this] {
         auto* button = top()->findChild<QAbstractButton*>(qt_name(u8"按钮_截图"));
         ASSERT_NE(button, nullptr);
         QTest::mouseClick(button, Qt::LeftButton);
       }},
      {"F3", [this] { QTest::keyClick(top(), Qt::Key_F3); }},
  };
  int rows = 0;
  for (const auto& [how, trigger] : triggers) {
    SCOPED_TRACE(how);
    server_.clear_requests();
    // MainWindow must be active again after the previous capture before it can take the next click
    // or F3.
    ASSERT_TRUE(QTest::qWaitForWindowActive(top()));
    with_overlay(trigger, [](QWidget*, QWidget* canvas) {
      QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(100, 100));
      QTest::mouseMove(canvas, QPoint(300, 200));
      QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(300, 200));
    });
    wait_for_jobs();
    ASSERT_EQ(server_.requests().size(), 1u);
    EXPECT_EQ(server_.requests().back().path, "/rest/2.0/ocr/v1/idcard");
    // The picture sent matches the cut in device pixels, so the capture reaches the OCR request at
    // full device resolution.
    EXPECT_EQ(sent_picture_size(), QSize(cut.width, cut.height));
    ASSERT_EQ(main().row_count(shell::超级列表框1), ++rows);
    EXPECT_EQ(main().cell(shell::超级列表框1, rows - 1, 6), "11010119900101123X");
  }
}

TEST_F(ProgramOnScreen, CancelledCaptureRecognisesNothing) {
  const std::vector<std::pair<const char*, OverlaySteps>> cancels = {
      {"right click",
       [](QWidget*, QWidget* canvas) {
         QTest::mousePress(canvas, Qt::RightButton, {}, QPoint(150, 150));
       }},
      {"Esc", [](QWidget* overlay, QWidget*) { QTest::keyClick(overlay, Qt::Key_Escape); }},
  };
  // Set once before the loop: the first cancel must not clear it for the second.
  main().set_picture(shell::图片框_图片数据, "the previous picture");
  for (const auto& [how, cancel] : cancels) {
    SCOPED_TRACE(how);
    // F3 is a shortcut of the active window: MainWindow, back from the last
    // capture, must have been activated again first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(top()));
    with_overlay([this] { QTest::keyClick(top(), Qt::Key_F3); }, cancel);
    wait_for_jobs();
    EXPECT_EQ(recognition::running_recognitions(), 0);
    EXPECT_TRUE(server_.requests().empty()) << "a cancelled capture sent a request";
    EXPECT_EQ(main().row_count(shell::超级列表框1), 0);
    EXPECT_EQ(main().picture(shell::图片框_图片数据), "the previous picture");
  }
}

// A desktop that will not give its screen (the portal's answers on Wayland):
// no overlay, the result box says what to do, nothing is sent.
class WithheldScreen : public ui::ScreenSource {
 public:
  explicit WithheldScreen(ui::GrabStatus status) : status_(status) {}
  ui::GrabOutcome grab_desktop() override { return {status_, {}}; }

 private:
  ui::GrabStatus status_;
};

// Denied and unsupported each put their own message in the result box. A cancelled dialog leaves
// the box at "before", which the test sets first.
TEST_F(ProgramOnScreen, WithheldScreenIsExplainedAndSendsNothing) {
  const struct {
    const char* what;
    ui::GrabStatus status;
    std::string box;
  } cases[] = {
      {"denied", ui::GrabStatus::denied, recognition::CAPTURE_DENIED_MESSAGE},
      {"unsupported", ui::GrabStatus::unsupported, recognition::CAPTURE_UNSUPPORTED_MESSAGE},
      {"dialog cancelled", ui::GrabStatus::cancelled, "before"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The factory is replaced for each case and cleared after the loop, so later tests use the
    // normal screen source.
    recognition::set_screen_source_for_tests(
        [status = c.status] { return std::make_unique<WithheldScreen>(status); });
    main().set_text(shell::编辑框_识别结果, "before");
    main().set_picture(shell::图片框_图片数据, "the previous picture");
    auto* button = top()->findChild<QAbstractButton*>(qt_name(u8"按钮_截图"));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    // With the grab withheld, the click returns without any modal loop, so no overlay is ever
    // found.
    EXPECT_FALSE(find_overlay());
    wait_for_jobs();
    EXPECT_TRUE(server_.requests().empty());
    EXPECT_EQ(main().text(shell::编辑框_识别结果), c.box);
    EXPECT_EQ(main().picture(shell::图片框_图片数据), "the previous picture");
    EXPECT_TRUE(main().is_visible());
  }
  recognition::set_screen_source_for_tests({});
}

TEST_F(ProgramOnScreen, DropsOnTheWindow) {
  namespace fs = std::filesystem;
  const fs::path folder =
      fs::temp_directory_path() / ("yanming-e2e-drop-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  // Writes `size` bytes of 'x' and returns the path. The stream is a temporary, so the file is
  // closed before the path is used. The contents are not a real image; the cases expect only the
  // extension and size to be judged at drop time.
  const auto file = [&](const std::string& name, std::size_t size) {
    std::ofstream(folder / name, std::ios::binary) << std::string(size, 'x');
    return (folder / name).string();
  };
  const std::string refused_type = "软件不支持您拖入的文件类型！";
  const std::string too_large = "您拖入的文件大于400KB，本软件不支持！";
  // 400000 and 400001 bytes sit on either side of the size limit. "x.JPG" is expected to be
  // refused even though ".jpg" files are accepted in the batch below.
  const struct {
    std::vector<std::string> paths;
    std::string refusal;  // empty: accepted and recognised
  } cases[] = {
      {{file("x.png", 1000)}, ""},
      {{file("full.png", 400000)}, ""},
      {{file("x.JPG", 1000)}, refused_type},
      {{file("big.png", 400001)}, too_large},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.paths.front());
    server_.clear_requests();
    main().set_picture(shell::图片框_图片数据, "previous");
    drop(c.paths);
    wait_for_jobs();
    if (c.refusal.empty()) {
      // An accepted drop puts the file's bytes in the picture box; they are compared by size.
      EXPECT_EQ(main().picture(shell::图片框_图片数据).size(), fs::file_size(c.paths.front()));
      EXPECT_EQ(server_.requests().size(), 1u);
    } else {
      EXPECT_EQ(main().text(shell::编辑框_识别结果), c.refusal);
      EXPECT_EQ(main().picture(shell::图片框_图片数据), "previous");
      EXPECT_TRUE(server_.requests().empty());
    }
  }

  // Several files dropped together are a batch, each one recognised.
  server_.clear_requests();
  // A drop with two files is recognised as a batch, which must send one request per file.
  drop({file("b.jpg", 10), file("a.jpg", 10)});
  wait_for_jobs();
  EXPECT_EQ(server_.requests().size(), 2u);
  // rfind with position 0 only matches at the start, so this checks that the result text begins
  // with the batch summary.
  EXPECT_EQ(
      main().text(shell::编辑框_识别结果).rfind("批量识别完成：完整记录 0 条，只有一面 2 条", 0),
      0u)
      << main().text(shell::编辑框_识别结果);
  fs::remove_all(folder);
}

}  // namespace
