// Dropped files: which are recognised, which refused, and large pictures.

#include <nlohmann/json.hpp>

#include "tests/recognition/recognition_job_fixture.h"

namespace {

using namespace recognition_test;

class DroppedFiles : public RecognitionJob {
 protected:
  void SetUp() override {
    RecognitionJob::SetUp();
    folder_ = fs::temp_directory_path() / ("yanming-drop-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override {
    RecognitionJob::TearDown();
    fs::remove_all(folder_);
  }
  std::string file(const std::string& name, std::size_t size) {
    const fs::path path = folder_ / name;
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
    return path.string();
  }
  fs::path folder_;
};

TEST_F(DroppedFiles, ExtensionAndSizeDecideWhatIsRecognised) {
  struct Drop {
    std::string paths;
    const char* shown;  // nullptr: accepted and recognised
  };
  const std::string refused_type = "软件不支持您拖入的文件类型！";
  const std::string too_large = "您拖入的文件大于400KB，本软件不支持！";
  const Drop drops[] = {
      {file("x.png", 400000), nullptr},
      {file("scan.back.jpg", 10), nullptr},
      {file("y.png", 400001), too_large.c_str()},
      {file("x.JPG", 10), refused_type.c_str()},
      {file("x.jpeg", 10), refused_type.c_str()},
      {file("x.bmp", 10), refused_type.c_str()},
      {(folder_ / "my.pics" / "scan").string(), refused_type.c_str()},
      {file("a.jpg", 10) + "\r\n" + file("b.jpg", 10) + "\r\n", refused_type.c_str()},
      {(folder_ / "missing.png").string(), too_large.c_str()},
  };
  for (const Drop& drop : drops) {
    script({R"({"error_code":216201})"});
    window().set_picture(shell::图片框_图片数据, "previous");
    recognition::accept_dropped_file(window(), drop.paths);
    if (drop.shown) {
      EXPECT_EQ(result(), drop.shown) << drop.paths;
      EXPECT_EQ(window().picture(shell::图片框_图片数据), "previous") << drop.paths;
      EXPECT_EQ(recognition::running_recognitions(), 0) << drop.paths;
    } else {
      wait_for_jobs();
      EXPECT_EQ(window().picture(shell::图片框_图片数据).size(), fs::file_size(drop.paths));
      EXPECT_NE(result().find("上传的图片格式错误"), std::string::npos) << drop.paths;
    }
  }
}

// A phone's photo over 400,000 bytes: refused unless the clerk
// chose to have large pictures scaled down; then what is sent fits the
// limit, still a whole picture, and a large file that is no picture is said
// to be one that cannot be scaled down. Batches follow the same choice.
TEST_F(DroppedFiles, LargePicturesAreScaledDownOnlyWhenChosen) {
  // Gradients with fine grain, as a photo has: far over the limit at high
  // quality, yet a readable size once scaled down.
  QImage photo(2400, 1600, QImage::Format_RGB32);
  for (int y = 0; y < photo.height(); ++y)
    for (int x = 0; x < photo.width(); ++x) {
      const int grain = (x * 7919 + y * 104729) % 23;
      photo.setPixel(x, y, qRgb((x / 10 + grain) % 256, (y / 7 + grain) % 256, (x + y) / 16 % 256));
    }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(photo.save(&buffer, "JPEG", 95));
  const fs::path photo_path = folder_ / "phone.jpg";
  std::ofstream(photo_path, std::ios::binary) << bytes.toStdString();
  ASSERT_GT(fs::file_size(photo_path), recognition::MAX_PICTURE_FILE_BYTES);
  const std::string not_a_picture = file("big.png", 500000);
  const std::string too_large = "您拖入的文件大于400KB，本软件不支持！";

  recognition::downscale_large_pictures(false);
  for (const std::string& path : {photo_path.string(), not_a_picture}) {
    recognition::accept_dropped_file(window(), path);
    EXPECT_EQ(result(), too_large) << path;
    EXPECT_EQ(recognition::running_recognitions(), 0) << path;
  }
  EXPECT_EQ(recognition::collect_batch_pictures({photo_path.string()}).refused.size(), 1u);

  recognition::downscale_large_pictures(true);
  precise(true);
  // The service's boxes are in the picture it was sent.
  script(
      {utf8(u8R"({"words_result":{"姓名":{"words":"张三",)"
            u8R"("location":{"left":100,"top":50,"width":200,"height":40}}}})")});
  recognition::accept_dropped_file(window(), photo_path.string());
  wait_for_jobs();
  EXPECT_EQ(window().row_count(shell::超级列表框1), 1) << result();
  const std::string sent =
      base64_decode(url_decode(form_field(server_.last_request().body, "image")));
  EXPECT_LE(sent.size(), recognition::MAX_PICTURE_FILE_BYTES);
  const QImage received = QImage::fromData(QByteArray::fromStdString(sent), "JPEG");
  EXPECT_LT(received.width(), photo.width());
  EXPECT_NEAR(double(received.width()) / received.height(), 1.5, 0.01) << "shape kept";
  // ... and kept in the picture the clerk dropped.
  const auto pictures = shell::records().pictures(*shell::records().id_at(0));
  ASSERT_EQ(pictures.size(), 1u);
  const auto box = nlohmann::json::parse(pictures[0].field_boxes, nullptr, false)[utf8(u8"姓名")];
  const double scale = double(photo.width()) / received.width();
  EXPECT_NEAR(box.value("left", -1), 100 * scale, 1);
  EXPECT_NEAR(box.value("top", -1), 50 * scale, 1);
  EXPECT_NEAR(box.value("width", -1), 200 * scale, 1);
  EXPECT_NEAR(box.value("height", -1), 40 * scale, 1);
  EXPECT_EQ(recognition::collect_batch_pictures({photo_path.string()}).pictures.size(), 1u);

  const std::size_t requests = server_.requests().size();
  recognition::accept_dropped_file(window(), not_a_picture);
  wait_for_jobs();
  EXPECT_NE(result().find("无法缩小到400KB以内"), std::string::npos) << result();
  EXPECT_EQ(server_.requests().size(), requests) << "nothing sent";
  recognition::downscale_large_pictures(false);
}

TEST_F(DroppedFiles, AcceptedDropShowsTheSizeBeforeTheJobStarts) {
  // The size line is written on the UI thread before the job's first step,
  // which cannot run until this thread processes events again.
  const std::string path = file("card.jpg", 123456);
  recognition::accept_dropped_file(window(), path);
  EXPECT_EQ(result(), "123456");
  wait_for_jobs();
}

}  // namespace
