// The recognition stage of a search: the cut-out question area goes to the
// OCR service, and the recognised lines become the question (shown, cleaned
// and searched in the browser) and the three options (the list rows).
#pragma once

#include "commands/process_state.h"
#include "controls/control_operations.h"
#include "ocr/local_ocr.h"
#include "ocr/ocr_choices.h"
#include "ocr/ocr_engine.h"
#include "services/endpoints.h"

namespace qa {

// Which engine reads the question area (see ReadQuestionArea). Without a
// local engine, auto is the cloud service.
struct RecognitionEngines {
  OcrEngineChoice choice = OcrEngineChoice::kAuto;
  LocalOcr* local = nullptr;
};

// `image` holds the question area (a BMP file) and is replaced by its JPEG
// form. With 4, 5 or 6 recognised lines the question goes to QuestionText,
// 识别编辑框 (below any advice line) and the browser, and the three options to
// the list; with fewer lines the user is told that nothing was found; with 7
// or more nothing happens. A message about the engines (a local engine that
// cannot start) is shown first, and then stands for the nothing-found
// message when no engine answered. Returns what was read, and by which
// engine.
OcrReading RecognitionStage(ControlOperations& controls, ProcessState& state,
                            const Endpoints& endpoints, Bytes& image,
                            const RecognitionEngines& engines = {});

// The question and the options made of the recognised lines: false, leaving
// both alone, unless there are 4, 5 or 6 lines. The question is not cleaned
// yet.
bool SplitQuestionAndOptions(const TextArray& lines, Text& question, TextArray& options);

}  // namespace qa
