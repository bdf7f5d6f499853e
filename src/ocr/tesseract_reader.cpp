#include "ocr/tesseract_reader.h"

#include <tesseract/baseapi.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <tuple>

// Debian's Tesseract runs parts of its recogniser on an OpenMP team of
// threads (libgomp). On this kind of machine, with other work going on, the
// team costs far more than it gains (a card read in 400 ms instead of
// 100 ms): parallel regions run on the calling thread alone.
extern "C" void omp_set_max_active_levels(int levels);

namespace qa {

namespace {

// Where the language data is looked for, best first: the larger Chinese
// model that scripts/install-deps puts beside the program's own data (it
// reads about half as many characters wrong as Debian's small fast one),
// then Debian's.
constexpr const char* kDataFolders[] = {
    "/usr/local/share/quizassist/tessdata",
    "/usr/share/tesseract-ocr/5/tessdata",
};

struct TextDeleter {
  void operator()(char* text) const { delete[] text; }
};

}  // namespace

std::string TesseractReader::DefaultDataFolder() {
  if (const char* prefix = std::getenv("TESSDATA_PREFIX"); prefix && *prefix) return prefix;
  const std::string file = std::string(kLanguages) + ".traineddata";
  for (const char* folder : kDataFolders) {
    std::error_code ignored;
    if (std::filesystem::is_regular_file(std::filesystem::path(folder) / file, ignored)) {
      return folder;
    }
  }
  return kDataFolders[std::size(kDataFolders) - 1];
}

std::string TesseractReader::SecondDataFolder(const std::string& primary) {
  namespace fs = std::filesystem;
  const std::string file = std::string(kLanguages) + ".traineddata";
  const fs::path primaryModel = fs::path(primary) / file;
  std::error_code error;
  const auto primarySize = fs::file_size(primaryModel, error);
  if (error) return {};
  for (const char* folder : kDataFolders) {
    const fs::path model = fs::path(folder) / file;
    // Another model: not the primary's file under another name, nor a copy.
    if (!fs::is_regular_file(model, error) || fs::equivalent(model, primaryModel, error) ||
        fs::file_size(model, error) == primarySize || error) {
      continue;
    }
    return folder;
  }
  return {};
}

TesseractReader::TesseractReader() = default;
TesseractReader::~TesseractReader() = default;

bool TesseractReader::Start(const std::string& dataFolder, std::string& error,
                            std::string_view languages) {
  namespace fs = std::filesystem;
  // Tesseract prints its own complaints about missing files and goes on with
  // what it found; look first, so a missing language is one clear failure.
  for (std::size_t start = 0; start <= languages.size();) {
    const std::size_t end = std::min(languages.find('+', start), languages.size());
    const std::string file = std::string(languages.substr(start, end - start)) + ".traineddata";
    std::error_code ignored;
    if (!fs::is_regular_file(fs::path(dataFolder) / file, ignored)) {
      error = "找不到 " + (fs::path(dataFolder) / file).string();
      return false;
    }
    start = end + 1;
  }
  omp_set_max_active_levels(0);
  auto api = std::make_unique<tesseract::TessBaseAPI>();
  if (api->Init(dataFolder.c_str(), std::string(languages).c_str(), tesseract::OEM_LSTM_ONLY) !=
      0) {
    error = dataFolder + " 中的语言数据无法加载";
    return false;
  }
  api->SetVariable("debug_file", "/dev/null");
  api_ = std::move(api);
  return true;
}

std::string TesseractReader::Read(PIX* image, bool singleLine, int* confidence) {
  return ReadIn(image, singleLine ? tesseract::PSM_SINGLE_LINE : tesseract::PSM_SINGLE_BLOCK,
                confidence);
}

std::string TesseractReader::ReadRawLine(PIX* image, int* confidence) {
  return ReadIn(image, tesseract::PSM_RAW_LINE, confidence);
}

std::string TesseractReader::ReadIn(PIX* image, int pageSegMode, int* confidence) {
  if (!api_ || !image) return {};
  api_->SetPageSegMode(static_cast<tesseract::PageSegMode>(pageSegMode));
  api_->SetImage(image);
  const std::unique_ptr<char[], TextDeleter> text(api_->GetUTF8Text());
  if (confidence) *confidence = api_->MeanTextConf();
  api_->Clear();
  return text ? std::string(text.get()) : std::string();
}

}  // namespace qa
