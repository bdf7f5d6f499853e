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

TEST(DecodeBestPath, MergesRepeatsDropsBlanksAndReadsTheSpaceClass) {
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
    EXPECT_EQ(DecodeBestPath(scores, c.best.size(), c.classes, dictionary).text, c.text) << c.name;
  }
  // Fewer scores than steps x classes: nothing is read past them.
  const std::vector<float> short_ = Steps({1, 2}, kClasses);
  EXPECT_EQ(DecodeBestPath(short_, 3, kClasses, dictionary).text, "");
  EXPECT_EQ(DecodeBestPath(short_, 2, 0, dictionary).text, "");
}

// Made-up steps: each a list of (class, probability), the rest of the
// probability spread thinly over the other classes.
using Step = std::vector<std::pair<std::size_t, float>>;
std::vector<float> StepsOf(const std::vector<Step>& steps, std::size_t classes) {
  std::vector<float> scores(steps.size() * classes, 0.001f);
  for (std::size_t t = 0; t < steps.size(); ++t) {
    for (const auto& [k, p] : steps[t]) scores[t * classes + k] = p;
  }
  return scores;
}

// The texts as the program shows them: here trailing spaces dropped.
std::string Trimmed(const std::string& text) {
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

const std::vector<std::string> kDictionary = {"戊", "戌", "成", "变", "A", "?"};
constexpr std::size_t kClasses = 8;  // blank, six entries, space
constexpr std::size_t kSpace = 7;

TEST(CtcReading, SurenessIsTheSmallestMarginOfARivalThatChangesTheText) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    float sureness;
  };
  const Case cases[] = {
      {"no rival", {{{1, 0.99f}}, {{0, 0.99f}}, {{2, 0.99f}}}, 1.0f},
      {"a rival for a character", {{{1, 0.99f}}, {{3, 0.6f}, {2, 0.35f}}}, 0.25f},
      {"the least sure step counts", {{{1, 0.7f}, {4, 0.25f}}, {{3, 0.55f}, {2, 0.4f}}}, 0.15f},
      {"a blank that would drop a character", {{{1, 0.5f}, {0, 0.45f}}, {{2, 0.99f}}}, 0.05f},
      // A rival that makes no other text is no doubt: a repeat of the class
      // before it, or a space the clean-up drops at the end.
      {"a repeat of the step before", {{{1, 0.99f}}, {{0, 0.5f}, {1, 0.45f}}, {{2, 0.99f}}}, 1.0f},
      {"a trailing space", {{{1, 0.99f}}, {{0, 0.6f}, {kSpace, 0.39f}}}, 1.0f},
      // Rivals below the floor are not kept.
      {"a faint rival", {{{1, 0.995f}, {2, 0.005f}}}, 1.0f},
  };
  for (const Case& c : cases) {
    const CtcReading reading =
        DecodeBestPath(StepsOf(c.steps, kClasses), c.steps.size(), kClasses, kDictionary);
    EXPECT_NEAR(reading.Sureness(kDictionary, Trimmed), c.sureness, 1e-4) << c.name;
  }
}

TEST(SettledBy, TheOpinionChoosesOnlyAmongWhatTheModelHesitatedOver) {
  // 戊成变? with 戌 close behind 成 and a blank close behind ?.
  const std::vector<Step> steps = {
      {{1, 0.99f}}, {{3, 0.55f}, {2, 0.4f}}, {{4, 0.99f}}, {{6, 0.5f}, {0, 0.45f}}};
  const CtcReading reading =
      DecodeBestPath(StepsOf(steps, kClasses), steps.size(), kClasses, kDictionary);
  ASSERT_EQ(reading.text, "戊成变?");
  struct Case {
    const char* name;
    const char* opinion;
    float doubtMargin;
    const char* settled;
  };
  const Case cases[] = {
      {"the rival the opinion reads", "戊戌变?", 0.5f, "戊戌变?"},
      {"two doubtful steps at once", "戊戌变", 0.5f, "戊戌变"},
      {"an opinion that agrees already", "戊成变?", 0.5f, "戊成变?"},
      {"a rival not within the margin", "戊戌变?", 0.1f, "戊成变?"},
      // The settled reading must then read as the opinion does, whole: an
      // opinion that differs where the model was sure changes nothing.
      {"the opinion differs elsewhere too", "戊戌A?", 0.5f, "戊成变?"},
      {"an empty opinion", "", 0.5f, "戊成变?"},
      {"the opinion reads a class the model never offered", "戊A变?", 0.5f, "戊成变?"},
  };
  for (const Case& c : cases) {
    const CtcReading settled = SettledBy(reading, c.opinion, c.doubtMargin, kDictionary, Trimmed);
    EXPECT_EQ(settled.text, c.settled) << c.name;
    // Once settled, the class it replaced is the step's rival: the model's
    // own reading can settle it back.
    EXPECT_EQ(SettledBy(settled, reading.text, c.doubtMargin, kDictionary, Trimmed).text,
              reading.text)
        << c.name;
  }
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
