// What reads the text rows the local engine finds: one small interface with
// two backends, the neural recogniser (PP-OCRv4 on ONNX Runtime) and
// Tesseract. The local engine chooses one (LocalOcr); the rows and the clean-up
// of what is read are the same for both.
#pragma once

#include <string>
#include <vector>

#include "ocr/ocr_choices.h"
#include "ocr/prepare_line_images.h"
#include "text/text.h"

namespace qa {

class LineRecogniser {
 public:
  virtual ~LineRecogniser() = default;
  // The UTF-8 text of each row, in the rows' order, as read (one row may
  // give several lines, split at "\n"; an empty text for a row read as
  // nothing).
  virtual std::vector<std::string> ReadRows(const std::vector<TextRow>& rows) = 0;
};

// The lines of a picture of the question area, top to bottom, as UTF-8 in
// the cloud service's form (see CleanRecognisedLine); empty lines dropped.
std::vector<std::string> ReadTextLines(LineRecogniser& recogniser, const Bytes& picture);

// The same for texts already read, one a row (see CleanRecognisedLine for
// `lettersForDigits`).
std::vector<std::string> CleanedLines(const std::vector<std::string>& rowTexts,
                                      bool lettersForDigits = true);

}  // namespace qa
