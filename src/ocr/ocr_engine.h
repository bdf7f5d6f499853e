// What turns a picture of the question area into text lines: the cloud
// service or the local engine, behind one interface. The recognition rules
// take the lines and never ask where they came from; only the report of a
// search names the engine.
#pragma once

#include <string_view>

#include "text/text.h"

namespace qa {

enum class OcrSource {
  kNone,   // no engine read the picture
  kCloud,  // the cloud OCR service
  kLocal,  // the local engine
};

// "none", "cloud" or "local".
constexpr std::string_view OcrSourceName(OcrSource source) {
  switch (source) {
    case OcrSource::kCloud:
      return "cloud";
    case OcrSource::kLocal:
      return "local";
    case OcrSource::kNone:
      break;
  }
  return "none";
}

struct OcrReading {
  // GBK, top to bottom, as the cloud service gives them.
  TextArray lines;
  OcrSource source = OcrSource::kNone;
  // How long the engine took.
  int milliseconds = 0;
  // The engine gave no answer: the request failed, the service answered an
  // error or a reply without "words_result", or the local engine is not
  // running. An answer of no lines is not a failure.
  bool failed = false;
  // A message for the player about the engines (GBK), empty for none.
  Text notice;
};

class OcrEngine {
 public:
  virtual ~OcrEngine() = default;
  // `image` is the picture of the question area (BMP, JPEG, PNG...).
  virtual OcrReading Read(const Bytes& image) = 0;
};

}  // namespace qa
