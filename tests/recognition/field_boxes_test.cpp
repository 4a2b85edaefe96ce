#include "recognition/field_boxes.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/codepage.h"

namespace {

std::string utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// The boxes kept for one answered 姓名 location, the picture kept at 100×50.
std::string name_box(const std::string& location,
                     recognition::PictureSizes sizes = {{100, 50}, {100, 50}}) {
  json::ScriptJson answer;
  const std::string text =
      utf8(u8R"({"words_result":{"姓名":{"words":"张三","location":)") + location + "}}}";
  EXPECT_TRUE(answer.parse(platform::utf8_to_gb18030(text))) << text;
  return recognition::answered_field_boxes(answer, shell::CardSide::front, sizes);
}

std::string box(int left, int top, int width, int height) {
  return utf8(u8R"({"姓名":{"left":)") + std::to_string(left) + R"(,"top":)" + std::to_string(top) +
         R"(,"width":)" + std::to_string(width) + R"(,"height":)" + std::to_string(height) + "}}";
}

// Whatever the service answers, a kept box lies inside the picture and is
// made of numbers; a location that is no box is left out rather than drawn.
TEST(FieldBoxes, AnswersBecomeBoxesInsideTheKeptPictureOrNone) {
  const struct {
    const char* what;
    std::string location;
    std::string kept;
  } cases[] = {
      {"inside", R"({"left":10,"top":5,"width":30,"height":8})", box(10, 5, 30, 8)},
      {"past the right and bottom edges", R"({"left":90,"top":45,"width":30,"height":8})",
       box(90, 45, 10, 5)},
      {"before the left and top edges", R"({"left":-5,"top":-2,"width":15,"height":8})",
       box(0, 0, 10, 6)},
      {"wholly outside", R"({"left":120,"top":5,"width":30,"height":8})", ""},
      {"huge", R"({"left":-1e300,"top":0,"width":1e308,"height":1e308})", box(0, 0, 100, 50)},
      {"turned inside out", R"({"left":10,"top":5,"width":-3,"height":8})", ""},
      {"a member missing", R"({"left":10,"top":5,"width":30})", ""},
      {"a member that is text", R"({"left":"10","top":5,"width":30,"height":8})", ""},
      {"no object", R"("here")", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(name_box(c.location), c.kept) << c.what;
}

TEST(FieldBoxes, ABoxOfAShrunkCopyIsCarriedBackAndNoneWithoutAKnownSize) {
  const std::string location = R"({"left":10,"top":5,"width":30,"height":8})";
  EXPECT_EQ(name_box(location, {{400, 200}, {100, 50}}), box(40, 20, 120, 32));
  EXPECT_EQ(name_box(location, {}), "") << "the kept picture's size unknown";
}

TEST(FieldBoxes, APageKeepsBothSidesBoxes) {
  const std::string front = box(1, 2, 3, 4);
  const std::string back = utf8(u8R"({"签发机关":{"left":5,"top":6,"width":7,"height":8}})");
  EXPECT_EQ(recognition::joined_field_boxes(front, back),
            front.substr(0, front.size() - 1) + "," + back.substr(1));
  EXPECT_EQ(recognition::joined_field_boxes("", back), back);
  EXPECT_EQ(recognition::joined_field_boxes(front, ""), front);
  EXPECT_EQ(recognition::joined_field_boxes(front, "not json"), front);
}

}  // namespace
