// The text of the neural recogniser's output, decoded greedily, and its
// dictionary file.
#include "ocr/ctc_decode.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace qa {
namespace {

// Scores for steps whose best classes are `best`: 0.9 there, 0.1 / classes
// elsewhere.
std::vector<float> Steps(const std::vector<std::size_t>& best, std::size_t classes) {
  std::vector<float> scores(best.size() * classes, 0.1f / static_cast<float>(classes));
  for (std::size_t t = 0; t < best.size(); ++t) scores[t * classes + best[t]] = 0.9f;
  return scores;
}

TEST(DecodeGreedy, MergesRepeatsDropsBlanksAndReadsTheSpaceClass) {
  const std::vector<std::string> dictionary = {"北", "京", "A", "。"};
  constexpr std::size_t kClasses = 6;  // blank, four entries, space
  struct Case {
    const char* name;
    std::vector<std::size_t> best;
    std::size_t classes;
    const char* text;
  };
  const Case cases[] = {
      {"one class a step", {1, 2}, kClasses, "北京"},
      {"repeats merge", {1, 1, 1, 2, 2}, kClasses, "北京"},
      {"a blank between repeats keeps both", {1, 0, 1}, kClasses, "北北"},
      {"blanks only", {0, 0, 0}, kClasses, ""},
      {"no steps", {}, kClasses, ""},
      {"the class after the dictionary is a space", {3, 5, 5, 3}, kClasses, "A A"},
      {"a class beyond the space is dropped", {1, 7, 2, 6, 4}, 8, "北京。"},
  };
  for (const Case& c : cases) {
    const std::vector<float> scores = Steps(c.best, c.classes);
    EXPECT_EQ(DecodeGreedy(scores, c.best.size(), c.classes, dictionary), c.text) << c.name;
  }
  // Fewer scores than steps x classes: nothing is read past them.
  const std::vector<float> short_ = Steps({1, 2}, kClasses);
  EXPECT_EQ(DecodeGreedy(short_, 3, kClasses, dictionary), "");
  EXPECT_EQ(DecodeGreedy(short_, 2, 0, dictionary), "");
}

TEST(ReadRecogniserDictionary, OneEntryALine) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("qa-dictionary-" + std::to_string(::getpid()) + ".txt");
  struct Case {
    const char* content;
    std::vector<std::string> entries;
  };
  const Case cases[] = {
      {"北\n京\nA", {"北", "京", "A"}},
      {"北\n京\n", {"北", "京"}},
      {"北\r\n京\r\n", {"北", "京"}},
      {"北\n\n京", {"北", "", "京"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    std::ofstream(path, std::ios::binary) << c.content;
    std::vector<std::string> entries = {"left over"};
    ASSERT_TRUE(ReadRecogniserDictionary(path.string(), entries)) << c.content;
    EXPECT_EQ(entries, c.entries) << c.content;
  }
  std::filesystem::remove(path);
  std::vector<std::string> entries;
  EXPECT_FALSE(ReadRecogniserDictionary(path.string(), entries));
}

}  // namespace
}  // namespace qa
