// The text of a CTC line recogniser's output: per time step one probability
// for each class, class 0 the blank, then the dictionary's entries in order,
// then the space.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace qa {

// The dictionary's entries (UTF-8), one a line; a last line without a line
// break counts, an empty last line after the final break does not. False
// when the file cannot be read.
bool ReadRecogniserDictionary(const std::string& path, std::vector<std::string>& entries);

// The text of class `k` of a recogniser with `dictionary`: empty for the
// blank (0) and for a class beyond the space (the dictionary's size + 1).
std::string CtcClassText(std::size_t k, const std::vector<std::string>& dictionary);

// How a reading's text is shown once cleaned up: the texts that doubts and
// settling compare, so that a rival the clean-up makes the same text (a
// full-width ？ for ?, a space at the end) is no doubt.
using CtcShown = std::function<std::string(const std::string&)>;

// A class the model gave some probability at a step besides the one it chose.
struct CtcRival {
  std::size_t label = 0;
  float probability = 0;
};

// The best path through a row's steps, with what came near it.
struct CtcReading {
  std::string text;  // runs of one class merged, blanks dropped
  // The best class of each step, its probability, and the likeliest others
  // (at most kRivals, each at least kRivalFloor), likeliest first.
  std::vector<std::size_t> path;
  std::vector<float> pathProbability;
  std::vector<std::vector<CtcRival>> rivals;
  static constexpr std::size_t kRivals = 3;
  static constexpr float kRivalFloor = 0.01f;

  // How sure the model was of the text as `shown` shows it: the smallest
  // margin, over the steps, between the class chosen and a rival that would
  // have shown another text (a character dropped, added or read as
  // another); 1 when no rival came near.
  float Sureness(const std::vector<std::string>& dictionary, const CtcShown& shown) const;
};

// The best path of `steps` x `classes` probabilities (row by row): the best
// class of each step, runs of the same class merged, blanks dropped. Class k
// in 1 to the dictionary's size is its entry k - 1, the class after them a
// space; a class beyond that is dropped, never read past the dictionary.
CtcReading DecodeBestPath(std::span<const float> scores, std::size_t steps, std::size_t classes,
                          const std::vector<std::string>& dictionary);

// The reading with the steps the model was unsure of settled by another
// reader's text of the same row (`opinion`): at each step where rivals came
// within `doubtMargin` of the chosen class, the class among them whose text
// is nearest the opinion (by edit distance, both as `shown` shows them) is
// taken. The settled reading counts only when it then shows the opinion's
// text whole; else the reading is given back unchanged. So the opinion
// chooses among what the model hesitated over, and never rewrites a row
// where it reads other characters otherwise (a mark it does not know, a
// stray stroke).
CtcReading SettledBy(const CtcReading& reading, const std::string& opinion, float doubtMargin,
                     const std::vector<std::string>& dictionary, const CtcShown& shown);

}  // namespace qa
