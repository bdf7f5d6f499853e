/*
 * Turns a CTC recogniser's per-step class probabilities into text, then weighs and corrects that
 * text. DecodeBestPath keeps each step's likeliest class and its nearest rivals. Sureness and
 * SettledBy then try each rival in place of the chosen class and rebuild the text with PathText,
 * so all three need the dictionary whose order matches the model's classes.
 */
#include "ocr/ctc_decode.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "ocr/recognised_line.h"

namespace qa {

namespace {

// The text of a path: runs of the same class merged, blanks dropped.
std::string PathText(const std::vector<std::size_t>& path,
                     const std::vector<std::string>& dictionary) {
  std::string text;
  // previous starts as the blank, so a leading class is emitted, and a blank between equal classes
  // splits them: path 0,5,5,0,5 gives class 5's text twice.
  std::size_t previous = 0;
  for (const std::size_t k : path) {
    if (k != previous) text += CtcClassText(k, dictionary);
    previous = k;
  }
  return text;
}

// The text of `path` had the model chosen class `label` at `step`.
std::string PathTextWith(std::vector<std::size_t> path, std::size_t step, std::size_t label,
                         const std::vector<std::string>& dictionary) {
  path.at(step) = label;
  return PathText(path, dictionary);
}

bool Likelier(const CtcRival& a, const CtcRival& b) {
  return a.probability > b.probability;
}

}  // namespace

bool ReadRecogniserDictionary(const std::string& path, std::vector<std::string>& entries) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  entries.clear();
  std::string line;
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    entries.push_back(std::move(line));
  }
  // Reaching the end of the file sets eofbit and failbit, not badbit, so a read to the end counts
  // as success.
  return !file.bad();
}

std::string CtcClassText(std::size_t k, const std::vector<std::string>& dictionary) {
  // Class 0 is the blank, hence the offset: with 6000 entries class 1 is entry 0 and 6001 is the
  // space, while 0 and 6002 upward give empty text.
  if (k >= 1 && k <= dictionary.size()) return dictionary[k - 1];
  if (k == dictionary.size() + 1) return " ";
  return {};
}

float CtcReading::Sureness(const std::vector<std::string>& dictionary,
                           const CtcShown& shown) const {
  float least = 1;
  const std::string seen = shown(text);
  for (std::size_t t = 0; t < path.size() && t < rivals.size(); ++t) {
    for (const CtcRival& rival : rivals[t]) {
      const float margin = pathProbability[t] - rival.probability;
      // Margins only grow along a step's rivals, which are sorted likeliest first, so no later
      // rival can lower least.
      if (margin >= least) break;  // the rivals are likeliest first
      // Only the first rival that changes the shown text counts at a step: a chosen class at 0.6
      // against such a rival at 0.3 gives 0.3.
      if (shown(PathTextWith(path, t, rival.label, dictionary)) != seen) {
        least = margin;
        break;
      }
    }
  }
  return least;
}

CtcReading DecodeBestPath(std::span<const float> scores, std::size_t steps, std::size_t classes,
                          const std::vector<std::string>& dictionary) {
  CtcReading reading;
  // Too few scores give an empty reading, so no subspan below runs past the buffer.
  if (classes == 0 || scores.size() < steps * classes) return reading;
  for (std::size_t t = 0; t < steps; ++t) {
    const auto step = scores.subspan(t * classes, classes);
    const auto best = static_cast<std::size_t>(
        std::distance(step.begin(), std::max_element(step.begin(), step.end())));
    reading.path.push_back(best);
    reading.pathProbability.push_back(step[best]);
    std::vector<CtcRival> rivals;
    for (std::size_t k = 0; k < classes; ++k) {
      if (k != best && step[k] >= CtcReading::kRivalFloor) rivals.push_back({k, step[k]});
    }
    std::sort(rivals.begin(), rivals.end(), Likelier);
    if (rivals.size() > CtcReading::kRivals) rivals.resize(CtcReading::kRivals);
    reading.rivals.push_back(std::move(rivals));
  }
  reading.text = PathText(reading.path, dictionary);
  return reading;
}

CtcReading SettledBy(const CtcReading& reading, const std::string& opinion, float doubtMargin,
                     const std::vector<std::string>& dictionary, const CtcShown& shown) {
  CtcReading settled = reading;
  const std::u32string other = CodePointsOf(shown(opinion));
  auto distance = [&](const std::string& text) {
    return EditDistance(CodePointsOf(shown(text)), other);
  };
  for (std::size_t t = 0; t < settled.path.size() && t < settled.rivals.size(); ++t) {
    // Rebuilt at each step because earlier steps may already have taken a rival.
    const std::string current = PathText(settled.path, dictionary);
    const std::string currentShown = shown(current);
    std::size_t best = settled.path[t];
    std::size_t nearest = distance(current);
    for (const CtcRival& rival : settled.rivals[t]) {
      if (settled.pathProbability[t] - rival.probability >= doubtMargin) break;
      const std::string text = PathTextWith(settled.path, t, rival.label, dictionary);
      if (shown(text) == currentShown) continue;
      // Only a strictly nearer text wins, so on equal distance the current class, or the likelier
      // rival, stays.
      if (const std::size_t d = distance(text); d < nearest) {
        nearest = d;
        best = rival.label;
      }
    }
    if (best == settled.path[t]) continue;
    // The rival takes the step; the class it replaces is a rival now.
    auto& rivals = settled.rivals[t];
    const auto taken = std::find_if(rivals.begin(), rivals.end(),
                                    [best](const CtcRival& r) { return r.label == best; });
    // best came from these rivals, so taken is always found, and the replaced class becomes a
    // rival.
    std::swap(taken->label, settled.path[t]);
    std::swap(taken->probability, settled.pathProbability[t]);
    std::sort(rivals.begin(), rivals.end(), Likelier);
  }
  settled.text = PathText(settled.path, dictionary);
  // Whole or nothing: unless all the changes together show the opinion's text exactly, the input
  // reading comes back.
  if (shown(settled.text) != shown(opinion)) return reading;
  return settled;
}

}  // namespace qa
