#include "ocr/tesseract_recogniser.h"

#include <algorithm>
#include <optional>
#include <tuple>

namespace qa {

namespace {

std::string WithoutSpaces(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c != ' ' && c != '\n') out.push_back(c);
  }
  return out;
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
Reading ReadRow(TesseractReader& reader, const LineImage& row) {
  Reading reading;
  PIX* image = row.image.get();
  if (row.marks.middleDots.empty() || !image) {
    reading.text = reader.Read(image, true, &reading.confidence);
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
  for (const auto& [x0, x1] : row.marks.middleDots) {
    reading.text += readPiece(from, x0) + "\xC2\xB7";  // ·
    from = x1;
  }
  reading.text += readPiece(from, pixGetWidth(image));
  return reading;
}

}  // namespace

TesseractRecogniser::TesseractRecogniser(LinePreparation preparation)
    : preparation_(std::move(preparation)) {}

bool TesseractRecogniser::Start(const std::string& dataFolder, const std::string& secondFolder,
                                std::string& error, std::string_view languages) {
  if (!first_.Start(dataFolder, error, languages)) return false;
  // The second model only checks the first one's readings: without it the
  // engine reads on alone.
  std::string ignored;
  haveSecond_ = !secondFolder.empty() && second_.Start(secondFolder, ignored, languages);
  return true;
}

std::vector<std::string> TesseractRecogniser::ReadRows(const std::vector<TextRow>& rows) {
  std::vector<std::string> texts;
  // The engines that read each row, in turn at each height.
  std::vector<TesseractReader*> engines{&first_};
  if (haveSecond_) engines.push_back(&second_);
  for (const TextRow& row : rows) {
    // Two readings that agree settle the row; else the next engine or the
    // next height reads it, and without agreement the likeliest wins.
    // With two engines the two readings must come from both: one model can
    // misread a character the same way at every height (the larger one reads
    // 哪 as 郧 in AR PL UMing).
    // Two empty readings do not agree: the engine gives up on a row at some
    // heights and reads it well at others.
    std::vector<Reading> readings;
    // The reading another one agreed with, by its place in `readings`.
    std::optional<std::size_t> agreed;
    auto readWithEach = [&](const LineImage& image) {
      for (TesseractReader* engine : engines) {
        if (agreed) return;
        readings.push_back(ReadRow(*engine, image));
        readings.back().engine = engine;
        readings.back().text = MendedByMarks(readings.back().text, image.marks);
        const std::string latest = WithoutSpaces(readings.back().text);
        for (std::size_t k = 0; k + 1 < readings.size() && !latest.empty() && !agreed; ++k) {
          const bool byBoth = engines.size() == 1 || readings[k].engine != engine;
          if (byBoth && WithoutSpaces(readings[k].text) == latest) agreed = k;
        }
      }
    };
    const LineImage image = PrepareRowImage(row, preparation_);
    readWithEach(image);
    for (std::size_t r = 0; r < preparation_.retryHeights.size() && !agreed; ++r) {
      LinePreparation other = preparation_;
      other.textHeight = preparation_.retryHeights[r];
      readWithEach(PrepareRowImage(row, other));
    }
    const bool nothingRead = std::none_of(readings.begin(), readings.end(), [](const Reading& r) {
      return !WithoutSpaces(r.text).empty();
    });
    if (nothingRead) {
      Reading raw;
      raw.text = MendedByMarks(first_.ReadRawLine(image.image.get(), &raw.confidence), image.marks);
      readings.push_back(std::move(raw));
    }
    texts.push_back(agreed ? readings[*agreed].text : Likeliest(readings).text);
  }
  return texts;
}

}  // namespace qa
