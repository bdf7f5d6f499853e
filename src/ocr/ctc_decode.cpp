#include "ocr/ctc_decode.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace qa {

bool ReadRecogniserDictionary(const std::string& path, std::vector<std::string>& entries) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  entries.clear();
  std::string line;
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    entries.push_back(std::move(line));
  }
  return !file.bad();
}

std::string DecodeGreedy(std::span<const float> scores, std::size_t steps, std::size_t classes,
                         const std::vector<std::string>& dictionary) {
  std::string text;
  if (classes == 0 || scores.size() < steps * classes) return text;
  const std::size_t space = dictionary.size() + 1;
  std::size_t previous = 0;
  for (std::size_t t = 0; t < steps; ++t) {
    const auto step = scores.subspan(t * classes, classes);
    const auto best = static_cast<std::size_t>(
        std::distance(step.begin(), std::max_element(step.begin(), step.end())));
    if (best != previous && best != 0) {
      if (best <= dictionary.size()) {
        text += dictionary[best - 1];
      } else if (best == space) {
        text += ' ';
      }
    }
    previous = best;
  }
  return text;
}

}  // namespace qa
