#include "recognition/batch_pictures.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

TEST(NaturalNameOrder, NumbersCompareByValue) {
  Strings names = {"scan10.jpg", "Scan3.jpg", "scan2.jpg", "scan02.jpg", "scan1.png",
                   "a.jpg",      "scan.jpg",  "扫描2.jpg", "scan2b.jpg", "扫描10.jpg"};
  std::sort(names.begin(), names.end(), recognition::natural_name_less);
  EXPECT_EQ(names, (Strings{"a.jpg", "scan.jpg", "scan1.png", "scan02.jpg", "scan2.jpg",
                            "scan2b.jpg", "Scan3.jpg", "scan10.jpg", "扫描2.jpg", "扫描10.jpg"}));
  // Large runs of digits do not overflow: they compare by length, then digits.
  EXPECT_TRUE(recognition::natural_name_less("p99999999999999999999", "p100000000000000000000"));
}

class BatchPictures : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "yanming-batch-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string file(const std::string& name, std::size_t size) {
    const fs::path path = folder_ / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
    return path.string();
  }
  std::string path(const std::string& name) const { return (folder_ / name).string(); }

  fs::path folder_;
};

TEST_F(BatchPictures, FolderIsReadOneLevelDeepWithTheChecksOfASingleDrop) {
  file("scans/scan10.jpg", 100);
  file("scans/scan2.jpg", 100);
  file("scans/scan1.png", 100);
  file("scans/exact.png", 400000);
  file("scans/big.jpg", 400001);
  file("scans/notes.txt", 10);
  file("scans/PHONE.JPG", 10);
  file("scans/deeper/scan3.jpg", 100);

  const auto batch = recognition::collect_batch_pictures({path("scans")});
  EXPECT_EQ(batch.pictures, (Strings{path("scans/exact.png"), path("scans/scan1.png"),
                                     path("scans/scan2.jpg"), path("scans/scan10.jpg")}));
  ASSERT_EQ(batch.refused.size(), 1u);
  EXPECT_EQ(batch.refused[0].path, path("scans/big.jpg"));
  EXPECT_EQ(batch.refused[0].reason, "文件大于400KB，本软件不支持");
  EXPECT_EQ(batch.skipped, 2);
}

TEST_F(BatchPictures, DroppedFilesAreEachCheckedAndNeverReadTwice) {
  const std::string front = file("b/front.jpg", 100);
  const std::string back = file("a/back.png", 100);
  const std::string bitmap = file("a/card.bmp", 100);
  const auto batch = recognition::collect_batch_pictures(
      {front, path("missing.jpg"), bitmap, path("a"), back, front});
  EXPECT_EQ(batch.pictures, (Strings{back, front}));
  std::vector<std::pair<std::string, std::string>> refused;
  for (const auto& r : batch.refused) refused.emplace_back(r.path, r.reason);
  EXPECT_EQ(refused, (std::vector<std::pair<std::string, std::string>>{
                         {bitmap, "软件不支持的文件类型"}, {path("missing.jpg"), "无法读取文件"}}));
  EXPECT_EQ(batch.skipped, 1);  // card.bmp inside the dropped folder
}

TEST_F(BatchPictures, OneFileIsASingleDropAndOneFolderABatch) {
  const std::string picture = file("one.jpg", 10);
  EXPECT_FALSE(recognition::is_batch_drop({picture}));
  EXPECT_TRUE(recognition::is_batch_drop({folder_.string()}));
  EXPECT_TRUE(recognition::is_batch_drop({picture, picture}));
  EXPECT_FALSE(recognition::is_batch_drop({}));
}

}  // namespace
