// The engine's text of a line, made into a line as the cloud service gives it.
#include "ocr/recognised_line.h"

#include <gtest/gtest.h>

namespace qa {
namespace {

TEST(CleanRecognisedLine, SpacesAndPunctuation) {
  struct Case {
    const char* in;
    bool chinese;  // the card's text is Chinese
    const char* out;
  };
  const Case cases[] = {
      {"下 列 哪 个 城 市\n", true, "下列哪个城市"},
      {"  曹 雪 芹  ", true, "曹雪芹"},
      {"《 红 楼 梦 》 的 作 者", true, "《红楼梦》的作者"},
      {"“ 双 十 一 ”", true, "“双十一”"},
      // Latin words keep the space between them, not the ones next to Chinese.
      {"Hello World", false, "Hello World"},
      {"Hello   World", false, "Hello World"},
      {"NBA 球 星", true, "NBA球星"},
      {"iPhone 15 发 布", true, "iPhone 15发布"},
      {"PM2 .5", false, "PM2.5"},
      {"NBA ?", true, "NBA？"},
      {"18 ?", true, "18？"},
      {"Hello , World !", false, "Hello, World!"},
      {"1. 下 列", true, "1.下列"},
      // In Chinese text ASCII look-alikes become the marks Chinese writes...
      {"是 谁 NBA?", true, "是谁NBA？"},
      {"Python?", true, "Python？"},
      {"城 市 , 国 家 !", true, "城市，国家！"},
      {"\"双 十 一\"", true, "“双十一”"},
      {"“双 十 一\"", true, "“双十一”"},
      {"达 ' 芬 奇", true, "达·芬奇"},
      {"达.芬奇", true, "达·芬奇"},
      {"列夫`托尔斯泰", true, "列夫·托尔斯泰"},
      {"出自达.", true, "出自达·"},
      {"达.？", true, "达·？"},
      {"出自达。", true, "出自达。"},
      {"12,是 谁", true, "12.是谁"},
      {"12、是谁", true, "12.是谁"},
      {"3，下列", true, "3.下列"},
      {"3。下列", true, "3.下列"},
      {"4．“一带一路”", true, "4.“一带一路”"},
      {"零 下 20°℃", true, "零下20℃"},
      {"37°C？", true, "37℃？"},
      {"约o℃", true, "约0℃"},
      {"O℃", true, "0℃"},
      {"'℃？", true, "℃？"},
      {"约o°℃", true, "约0℃"},
      {"4℃℃", true, "4℃"},
      {"“祝融号“", true, "“祝融号”"},
      {"“诗仙”与“诗圣”", true, "“诗仙”与“诗圣”"},
      {"东丶南、西丶北", true, "东、南、西、北"},
      {"鉴眞东渡", true, "鉴真东渡"},
      {"]11.在 位 于", true, "11.在位于"},
      {"|北京", true, "北京"},
      // ...but not between digits, nor in text that is not Chinese.
      {"1,000 元", true, "1,000元"},
      {"123、下列", true, "123、下列"},
      {"3、4", true, "3、4"},
      {"30°", true, "30°"},
      {"Hello 20°C", false, "Hello 20°C"},
      {"3.14", true, "3.14"},
      {"11.中国", true, "11.中国"},
      {"Hello, World?", false, "Hello, World?"},
      {"", true, ""},
      {" \n", true, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(CleanRecognisedLine(c.in, c.chinese), c.out) << c.in;
}

// Digits the recogniser reads where a Latin word has letters that look like
// them; digits among digits are digits.
TEST(CleanRecognisedLine, LettersReadAsDigitsInLatinWords) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"Hello Wor1d", "Hello World"},
      {"Exce1", "Excel"},
      {"NaC1", "NaCl"},
      {"App1e 公 司", "Apple公司"},
      {"CE0", "CEO"},
      {"C02 排 放", "CO2排放"},
      {"W0RLD", "WORLD"},
      {"COVID-1q", "COVID-19"},
      {"qq%", "99%"},
      {"iq", "iq"},
      {"q", "q"},
      // Digits beside digits, and words without small letters or capitals.
      {"iPhone 11", "iPhone 11"},
      {"Win10", "Win10"},
      {"F1 赛 车", "F1赛车"},
      {"G20 峰 会", "G20峰会"},
      {"H20", "H20"},
      {"10 0 年", "10 0年"},
      {"mp10", "mp10"},
      {"a0", "a0"},
  };
  for (const Case& c : cases) EXPECT_EQ(CleanRecognisedLine(c.in, true), c.out) << c.in;
}

TEST(HasChineseText, IdeographsOnly) {
  EXPECT_TRUE(HasChineseText("NBA球星"));
  EXPECT_FALSE(HasChineseText("Hello, World?"));
  EXPECT_FALSE(HasChineseText("“”《》？"));
  EXPECT_FALSE(HasChineseText(""));
}

}  // namespace
}  // namespace qa
