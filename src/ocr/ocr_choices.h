// What the player chooses about reading the question area (Key.ini [OCR]):
// which engine reads it, and what reads the rows inside the local engine.
// Header only, so the settings name them without linking the engines.
#pragma once

#include <string_view>

namespace qa {

// Which engine turns the question area into lines ([OCR] engine).
enum class OcrEngineChoice {
  kAuto,   // the cloud service when a token exists, else (and when it fails) the local engine
  kCloud,  // the cloud service only
  kLocal,  // the local engine only
};

// Which backend the local engine reads rows with ([OCR] recogniser).
enum class RecogniserChoice {
  kAuto,       // the neural recogniser where it is installed and loads, else Tesseract
  kNeural,     // the neural recogniser; Tesseract, with a message, when it cannot start
  kTesseract,  // Tesseract
};

// "auto", "cloud" or "local".
constexpr std::string_view OcrEngineName(OcrEngineChoice choice) {
  switch (choice) {
    case OcrEngineChoice::kCloud:
      return "cloud";
    case OcrEngineChoice::kLocal:
      return "local";
    case OcrEngineChoice::kAuto:
      break;
  }
  return "auto";
}

// "auto", "neural" or "tesseract".
constexpr std::string_view RecogniserName(RecogniserChoice choice) {
  switch (choice) {
    case RecogniserChoice::kNeural:
      return "neural";
    case RecogniserChoice::kTesseract:
      return "tesseract";
    case RecogniserChoice::kAuto:
      break;
  }
  return "auto";
}

// The choice of that name; false, leaving `choice` alone, for an unknown name.
inline bool ParseOcrEngine(std::string_view name, OcrEngineChoice& choice) {
  for (OcrEngineChoice c :
       {OcrEngineChoice::kAuto, OcrEngineChoice::kCloud, OcrEngineChoice::kLocal}) {
    if (name == OcrEngineName(c)) {
      choice = c;
      return true;
    }
  }
  return false;
}

inline bool ParseRecogniser(std::string_view name, RecogniserChoice& choice) {
  for (RecogniserChoice c :
       {RecogniserChoice::kAuto, RecogniserChoice::kNeural, RecogniserChoice::kTesseract}) {
    if (name == RecogniserName(c)) {
      choice = c;
      return true;
    }
  }
  return false;
}

}  // namespace qa
