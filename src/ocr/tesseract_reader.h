// One Tesseract engine (LSTM, Chinese and English) that reads prepared line
// images. Not safe to share between threads: one thread owns it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ocr/pix_handles.h"

namespace tesseract {
class TessBaseAPI;
}

namespace qa {

// The Debian package whose language data the engine needs.
inline constexpr std::string_view kChineseDataPackage = "tesseract-ocr-chi-sim";

class TesseractReader {
 public:
  // Where the language data is looked for when no folder is given: the
  // TESSDATA_PREFIX environment variable, else the first folder holding the
  // Chinese model of /usr/local/share/quizassist/tessdata (the larger model
  // that scripts/install-deps fetches) and Debian's folder, else Debian's.
  static std::string DefaultDataFolder();

  // A folder among those two holding another Chinese model than `primary`
  // does, to check the primary model's readings against; empty when there
  // is none.
  static std::string SecondDataFolder(const std::string& primary);

  TesseractReader();
  ~TesseractReader();
  TesseractReader(const TesseractReader&) = delete;
  TesseractReader& operator=(const TesseractReader&) = delete;

  // The languages the engine reads with unless told otherwise.
  static constexpr std::string_view kLanguages = "chi_sim";

  // Loads the languages ("a+b") from `dataFolder`; false, with `error`
  // (UTF-8, for the player) saying what is missing, when they are not there
  // or do not load.
  bool Start(const std::string& dataFolder, std::string& error,
             std::string_view languages = kLanguages);

  // The UTF-8 text of one line image (single-line mode), or of a whole page
  // image (`singleLine` false), as the engine gives it; with `confidence`,
  // also the engine's mean confidence in it (0 to 100).
  std::string Read(PIX* image, bool singleLine = true, int* confidence = nullptr);

  // The same for a line image read as one raw line, without the engine's own
  // search for the line in the image: it reads some short rows (徐志摩 on an
  // outlined button) that the single-line mode gives up on at every size,
  // but reads most rows worse.
  std::string ReadRawLine(PIX* image, int* confidence = nullptr);

 private:
  std::string ReadIn(PIX* image, int pageSegMode, int* confidence);

  std::unique_ptr<tesseract::TessBaseAPI> api_;
};

}  // namespace qa
