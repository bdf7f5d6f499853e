/*
 * Chooses the engine that reads one question-area picture, following the configured choice. Under
 * auto it falls back from cloud to local, or from local to cloud. When the local engine is wanted
 * but not working, the reading carries that engine's message.
 */
#include "ocr/read_question_area.h"

namespace qa {

namespace {

// The local engine, when it runs (or may still start); null otherwise.
LocalOcr* WorkingLocal(LocalOcr* local) {
  if (!local) return nullptr;
  return local->WaitUntilStarted() ? local : nullptr;
}

}  // namespace

OcrReading ReadQuestionArea(const OcrEngines& engines, const Bytes& image) {
  switch (engines.choice) {
    case OcrEngineChoice::kCloud:
      return engines.cloud.Read(image);
    case OcrEngineChoice::kLocal: {
      // With no local engine, the local choice gives an empty reading with no source.
      if (!engines.local) return {{}, OcrSource::kNone, 0, true, {}};
      OcrReading reading = engines.local->Read(image);
      if (reading.failed) reading.notice = engines.local->FailureMessage();
      return reading;
    }
    case OcrEngineChoice::kAuto:
      break;
  }
  if (engines.haveToken) {
    OcrReading reading = engines.cloud.Read(image);
    // A cloud answer is kept, and so is a failed one when there is no local engine to try.
    if (!reading.failed || !engines.local) return reading;
    if (LocalOcr* local = WorkingLocal(engines.local)) return local->Read(image);
    // The local engine does not work either, so the failed cloud reading goes back with the
    // once-only message.
    reading.notice = engines.local->FailureMessageOnce();
    return reading;
  }
  // Without a token the local engine goes first; the cloud is tried only when the local engine
  // does not work.
  if (LocalOcr* local = WorkingLocal(engines.local)) return local->Read(image);
  OcrReading reading = engines.cloud.Read(image);
  if (engines.local) reading.notice = engines.local->FailureMessageOnce();
  return reading;
}

}  // namespace qa
