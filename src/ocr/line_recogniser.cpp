/*
 * Splits every row's text into lines and decides once, from all of them, whether the card is
 * Chinese. It then cleans each line with that choice and drops any line left empty.
 */
#include "ocr/line_recogniser.h"

#include <algorithm>

#include "ocr/recognised_line.h"

namespace qa {

std::vector<std::string> CleanedLines(const std::vector<std::string>& rowTexts,
                                      bool lettersForDigits) {
  std::vector<std::string> raw;
  for (const std::string& text : rowTexts) {
    for (std::size_t start = 0; start < text.size();) {
      // Splits at each "\n": "a\n" gives "a" alone, "\n\nx" gives two empty lines then "x", and an
      // empty text gives nothing.
      const std::size_t end = std::min(text.find('\n', start), text.size());
      raw.push_back(text.substr(start, end - start));
      start = end + 1;
    }
  }
  // One Chinese line makes the card Chinese: its other lines ("NBA?") are
  // parts of Chinese text too.
  const bool chinese = std::any_of(raw.begin(), raw.end(),
                                   [](const std::string& line) { return HasChineseText(line); });
  std::vector<std::string> lines;
  for (const std::string& text : raw) {
    std::string line = CleanRecognisedLine(text, chinese, lettersForDigits);
    if (!line.empty()) lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<std::string> ReadTextLines(LineRecogniser& recogniser, const Bytes& picture) {
  const std::vector<TextRow> rows = FindTextRows(picture);
  // With no rows the recogniser is not called; otherwise lines are cleaned with lettersForDigits
  // at its default, true.
  if (rows.empty()) return {};
  return CleanedLines(recogniser.ReadRows(rows));
}

}  // namespace qa
