// The engine's text of a line, made into a line as the cloud service gives it.
#include "ocr/recognised_line.h"

#include <gtest/gtest.h>

namespace qa {
namespace {

TEST(CleanRecognisedLine, SpacesAndPunctuation) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"下 列 哪 个 城 市\n", "下列哪个城市"},
      {"  曹 雪 芹  ", "曹雪芹"},
      {"《 红 楼 梦 》 的 作 者", "《红楼梦》的作者"},
      {"“ 双 十 一 ”", "“双十一”"},
      {"达 · 芬 奇", "达·芬奇"},
      // Latin words keep the space between them, not the ones next to Chinese.
      {"Hello World", "Hello World"},
      {"NBA 球 星", "NBA球星"},
      {"iPhone 15 发 布", "iPhone 15发布"},
      {"Hello   World", "Hello World"},
      // ASCII punctuation in a Chinese line is written full-width...
      {"是 谁 NBA?", "是谁NBA？"},
      {"城 市 , 国 家 !", "城市，国家！"},
      // ...but not between digits, and not in a line without Chinese.
      {"1,000 元", "1,000元"},
      {"3.14", "3.14"},
      {"Hello, World?", "Hello, World?"},
      {"1. 下 列", "1.下列"},
      {"", ""},
      {" \n", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(CleanRecognisedLine(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace qa
