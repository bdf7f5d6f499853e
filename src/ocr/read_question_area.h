// The one place that decides which engine reads the question area.
//
//   cloud  the cloud service, as ever.
//   local  the local engine only.
//   auto   the cloud service when there is an access token, else the local
//          engine; and when the cloud gives no answer (the request failed, an
//          error reply, a reply without "words_result"), the local engine on
//          the same picture. Without a working local engine auto works as
//          cloud.
//
// When the local engine is wanted but could not start, the reading carries
// its message (what to install): under `local` every time, under `auto` the
// first time only.
#pragma once

#include "ocr/local_ocr.h"
#include "ocr/ocr_choices.h"
#include "ocr/ocr_engine.h"

namespace qa {

struct OcrEngines {
  OcrEngineChoice choice = OcrEngineChoice::kAuto;
  // Whether an access token exists for the cloud service.
  bool haveToken = false;
  OcrEngine& cloud;
  // Null when the program has no local engine.
  LocalOcr* local = nullptr;
};

OcrReading ReadQuestionArea(const OcrEngines& engines, const Bytes& image);

}  // namespace qa
