// The Tesseract backend of the line recogniser: each row made dark on white
// at a set text height and read as one line, checked against a second engine
// on another Chinese model where one is installed, and read again at other
// heights until two readings agree. Not safe to share between threads.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ocr/line_recogniser.h"
#include "ocr/tesseract_reader.h"

namespace qa {

class TesseractRecogniser : public LineRecogniser {
 public:
  explicit TesseractRecogniser(LinePreparation preparation = {});

  // Loads the languages from `dataFolder`, and a second engine from
  // `secondFolder` unless it is empty; false, with `error` (UTF-8, for the
  // player), when the first does not load. Without the second the rows are
  // read by the first alone.
  bool Start(const std::string& dataFolder, const std::string& secondFolder, std::string& error,
             std::string_view languages = TesseractReader::kLanguages);
  bool HasSecondEngine() const { return haveSecond_; }

  // With `second` (an engine with another Chinese model), each row is read
  // by both engines in turn, and only their agreement settles it: the two
  // models misread different characters, while one model often misreads a
  // character the same way at every size.
  std::vector<std::string> ReadRows(const std::vector<TextRow>& rows) override;

 private:
  const LinePreparation preparation_;
  TesseractReader first_;
  TesseractReader second_;
  bool haveSecond_ = false;
};

}  // namespace qa
