#include "ocr/tesseract_reader.h"

#include <tesseract/baseapi.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <tuple>

#include "ocr/recognised_line.h"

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

std::string WithoutSpaces(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c != ' ' && c != '\n') out.push_back(c);
  }
  return out;
}

// The reading's last character as the row's last mark shows it: the fast
// Chinese model reads a narrow question mark after digits or Latin letters
// as "9" ("第2？" as "第29", or as "？9"), and a middle dot that ends a wrapped
// line (达·) as "。".
std::string WithLastMark(std::string text, LastMark mark) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  constexpr std::string_view kQuestionMark = "\xEF\xBC\x9F";  // ？
  constexpr std::string_view kFullStop = "\xE3\x80\x82";      // 。
  constexpr std::string_view kMiddleDot = "\xC2\xB7";         // ·
  if (mark == LastMark::kStrokeOverDot && text.ends_with('9')) {
    text.pop_back();
    if (!text.ends_with(kQuestionMark) && !text.ends_with('?')) text += kQuestionMark;
  } else if (mark == LastMark::kMiddleDot && text.ends_with(kFullStop)) {
    text.resize(text.size() - kFullStop.size());
    text += kMiddleDot;
  }
  return text;
}

// The reading's curly double quotation marks turned the way the row's image
// draws them, when the reading has as many marks as the image shows;
// otherwise the reading is kept as it is, since which mark is which is then
// unknown. A straight mark read as one stays: fonts draw it tapered too, so
// its shape does not tell which way it faces.
std::string WithQuoteShapes(const std::string& text, const std::vector<QuoteMark>& quotes) {
  constexpr std::string_view kOpening = "\xE2\x80\x9C";    // “
  constexpr std::string_view kClosing = "\xE2\x80\x9D";    // ”
  std::vector<std::pair<std::size_t, std::size_t>> found;  // where, how long
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::string_view rest = std::string_view(text).substr(i);
    if (rest.starts_with(kOpening) || rest.starts_with(kClosing)) {
      found.emplace_back(i, kOpening.size());
    } else if (text[i] == '"') {
      found.emplace_back(i, 1);
    }
  }
  if (found.empty() || found.size() != quotes.size()) return text;
  std::string out;
  std::size_t from = 0;
  for (std::size_t k = 0; k < found.size(); ++k) {
    const auto [at, length] = found[k];
    out.append(text, from, at - from);
    const bool curly = length != 1;
    switch (curly ? quotes[k].shape : QuoteMark::kStraight) {
      case QuoteMark::kOpening:
        out += kOpening;
        break;
      case QuoteMark::kClosing:
        out += kClosing;
        break;
      case QuoteMark::kStraight:
        out.append(text, at, length);
        break;
    }
    from = at + length;
  }
  out.append(text, from);
  return out;
}

// The reading's zeros that the row's image draws as wide rings made capital
// Os: the Chinese models read the O of H2O as a zero. Only when the reading
// has as many ring-shaped characters as the image has rings, so each ring is
// known to be its character's. A narrow ring read as O stays: some fonts
// draw O hardly wider than 0.
std::string WithRingShapes(std::string text, const std::vector<RingMark>& rings) {
  constexpr std::string_view kSquare = "\xE5\x8F\xA3";  // 口
  std::vector<std::size_t> found;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (std::string_view("0OoDQ").find(text[i]) != std::string_view::npos ||
        std::string_view(text).substr(i).starts_with(kSquare)) {
      found.push_back(i);
    }
  }
  if (found.empty() || found.size() != rings.size()) return text;
  for (std::size_t k = 0; k < found.size(); ++k) {
    if (text[found[k]] == '0' && rings[k].wide) text[found[k]] = 'O';
  }
  return text;
}

// A reading of a row with its marks as the row's image shows them, so that
// readings which differ only in those agree.
std::string AsShown(std::string text, const LineImage& row) {
  return WithRingShapes(
      WithQuoteShapes(WithLastMark(std::move(text), row.lastMark), row.doubleQuotes), row.rings);
}

struct Reading {
  std::string text;
  int confidence = 0;
  const TesseractReader* engine = nullptr;
};

// The reading to keep of readings that did not settle a row: some text over
// none, then the text read most often (one model can read a row the same way
// at every size, the other differently each time), then the reading the
// engine is surest of.
const Reading& Likeliest(const std::vector<Reading>& readings) {
  std::vector<std::string> texts;
  for (const Reading& r : readings) texts.push_back(WithoutSpaces(r.text));
  auto rank = [&](std::size_t i) {
    const auto times = std::count(texts.begin(), texts.end(), texts[i]);
    return std::tuple(!texts[i].empty(), times, readings[i].confidence);
  };
  std::size_t best = 0;
  for (std::size_t i = 1; i < readings.size(); ++i) {
    if (rank(i) > rank(best)) best = i;
  }
  return readings[best];
}

// A row read as a whole, or, where its image shows middle dots, piece by
// piece between them, the pieces joined by "·": the fast Chinese model drops
// the small dot of a transliterated name (威廉·莎士比亚 read as 威廉莎士比亚)
// or reads it as a comma or quote marks, and the boxes it gives for the
// characters it read are too rough to tell where a dropped dot belongs.
Reading ReadRow(TesseractReader& reader, const LineImage& row, bool singleLine) {
  Reading reading;
  PIX* image = row.image.get();
  if (!singleLine || row.middleDots.empty() || !image) {
    reading.text = reader.Read(image, singleLine, &reading.confidence);
    return reading;
  }
  const int height = pixGetHeight(image);
  const int margin = std::max(4, height / 4);
  const int white = pixGetDepth(image) == 1 ? 0 : 255;
  reading.confidence = 100;
  auto readPiece = [&](int x0, int x1) {
    std::string text;
    if (x1 - x0 < 2) return text;
    BOX* box = boxCreate(x0, 0, x1 - x0, height);
    PixPtr piece(pixClipRectangle(image, box, nullptr));
    boxDestroy(&box);
    if (!piece) return text;
    if (PIX* padded = pixAddBorderGeneral(piece.get(), margin, margin, 0, 0, white)) {
      piece.reset(padded);
    }
    pixSetResolution(piece.get(), 300, 300);
    int confidence = 0;
    text = reader.Read(piece.get(), true, &confidence);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    if (!WithoutSpaces(text).empty()) reading.confidence = std::min(reading.confidence, confidence);
    return text;
  };
  int from = 0;
  for (const auto& [x0, x1] : row.middleDots) {
    reading.text += readPiece(from, x0) + "\xC2\xB7";  // ·
    from = x1;
  }
  reading.text += readPiece(from, pixGetWidth(image));
  return reading;
}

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

std::vector<std::string> ReadTextLines(TesseractReader& reader, const Bytes& picture,
                                       const LinePreparation& preparation,
                                       TesseractReader* second) {
  std::vector<std::string> raw;
  const std::vector<LineImage> images = PrepareLineImages(picture, preparation);
  // The same rows at the other heights, made when first needed.
  std::vector<std::vector<LineImage>> retries(preparation.retryHeights.size());
  // The engines that read each row, in turn at each height.
  std::vector<TesseractReader*> engines{&reader};
  if (second && preparation.perLine) engines.push_back(second);
  for (std::size_t i = 0; i < images.size(); ++i) {
    // Two readings that agree settle the row; else the next engine or the
    // next height reads it, and without agreement the likeliest wins.
    // With two engines the two readings must come from both: one model can
    // misread a character the same way at every height (the larger one reads
    // 哪 as 郧 in AR PL UMing).
    // Two empty readings do not agree: the engine gives up on a row at some
    // heights and reads it well at others.
    std::vector<Reading> readings;
    readings.reserve(engines.size() * (retries.size() + 1) + 1);  // `agreed` points into it
    const Reading* agreed = nullptr;
    auto readWithEach = [&](const LineImage& row, bool singleLine) {
      for (TesseractReader* engine : engines) {
        if (agreed) return;
        readings.push_back(ReadRow(*engine, row, singleLine));
        readings.back().engine = engine;
        if (preparation.perLine) readings.back().text = AsShown(readings.back().text, row);
        const std::string latest = WithoutSpaces(readings.back().text);
        for (std::size_t k = 0; k + 1 < readings.size() && !latest.empty() && !agreed; ++k) {
          const bool byBoth = engines.size() == 1 || readings[k].engine != engine;
          if (byBoth && WithoutSpaces(readings[k].text) == latest) agreed = &readings[k];
        }
      }
    };
    readWithEach(images[i], preparation.perLine);
    for (std::size_t r = 0; r < retries.size() && preparation.perLine && !agreed; ++r) {
      if (retries[r].empty()) {
        LinePreparation other = preparation;
        other.textHeight = preparation.retryHeights[r];
        retries[r] = PrepareLineImages(picture, other);
      }
      if (retries[r].size() != images.size()) continue;
      readWithEach(retries[r][i], true);
    }
    const bool nothingRead = std::none_of(readings.begin(), readings.end(), [](const Reading& r) {
      return !WithoutSpaces(r.text).empty();
    });
    if (preparation.perLine && nothingRead) {
      Reading raw;
      raw.text = AsShown(reader.ReadRawLine(images[i].image.get(), &raw.confidence), images[i]);
      readings.push_back(std::move(raw));
    }
    const std::string& text = agreed ? agreed->text : Likeliest(readings).text;
    for (std::size_t start = 0; start < text.size();) {
      const std::size_t end = std::min(text.find('\n', start), text.size());
      raw.push_back(text.substr(start, end - start));
      start = end + 1;
    }
  }
  // One Chinese line makes the card Chinese: its other lines ("NBA?") are
  // parts of Chinese text too.
  const bool chinese = std::any_of(raw.begin(), raw.end(),
                                   [](const std::string& line) { return HasChineseText(line); });
  std::vector<std::string> lines;
  for (const std::string& text : raw) {
    std::string line = CleanRecognisedLine(text, chinese);
    if (!line.empty()) lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace qa
