// The cloud OCR service as an OCR engine: the picture goes up as a JPEG,
// Base64- and percent-encoded in an "image=" form body, to the general OCR
// endpoint with the access token, and the reply's "words_result" entries are
// the lines.
#pragma once

#include "ocr/ocr_engine.h"
#include "services/endpoints.h"

namespace qa {

class CloudOcr : public OcrEngine {
 public:
  CloudOcr(const Endpoints& endpoints, Text accessToken)
      : endpoints_(endpoints), accessToken_(std::move(accessToken)) {}

  OcrReading Read(const Bytes& image) override;

 private:
  const Endpoints& endpoints_;
  Text accessToken_;
};

// The lines of an OCR reply body (UTF-8 JSON); false when the reply has no
// "words_result" array (an error object, no JSON at all).
bool OcrReplyLines(const Bytes& reply, TextArray& lines);

}  // namespace qa
