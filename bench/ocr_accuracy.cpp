// How well the local engine reads quiz cards: generated phone cards (seeded,
// the same every run) shown by a receiver window, cut out two ways (from
// 图片框1's scaled-down picture, and from the receiver's picture at its own
// resolution), read, and compared with what the card says.
//
//   ocr_accuracy [--cards N] [--seed S] [--receiver-width W] [--steps N] [--dump DIR]
//                [--languages chi_sim+eng] [--receiver-only] [--padding F] [--heights 40,30]
//                [--engines 2] [--single]
//
// The rows are read as the program reads them: by the engine on the best
// Chinese model installed, checked against a second engine on another one
// where there is one; --single reads with the first engine alone.
// --engines 2 also times each card's rows shared out between two engines on
// two threads against one engine. --steps N also reads the first N cards with each preparation step
// switched off or changed in turn, to show what each step buys. --dump writes the cuts and what was
// read for the cards read wrongly.
#include <unistd.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "capture/make_bitmap.h"
#include "capture/picture_crop.h"
#include "capture/picture_fit.h"
#include "ocr/tesseract_reader.h"
#include "phone_card.h"

namespace {

using qa::Bytes;
using qa::LinePreparation;

constexpr qa::PictureSize kBox{248, 392};
constexpr int kFrameLeft = 8, kFrameTop = 98, kFrameWidth = 224, kFrameHeight = 166;

Bytes ToBitmap(const QImage& image) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  return qa::MakeBitmap32(rgb.width(), rgb.height(), rgb.constBits(),
                          static_cast<std::size_t>(rgb.bytesPerLine()));
}

// What the capture of 图片框1 gives under the frame: the picture scaled into
// the box the way the box draws it, on the box's background.
Bytes BoxCrop(const QImage& picture) {
  QImage box(kBox.width, kBox.height, QImage::Format_RGB32);
  box.fill(QColor(0xEF, 0xEF, 0xEF));
  const qa::PictureSize fitted = qa::FitPicture({picture.width(), picture.height()}, kBox);
  QPainter painter(&box);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRect(0, 0, fitted.width, fitted.height), picture);
  painter.end();
  return ToBitmap(box.copy(kFrameLeft, kFrameTop, kFrameWidth, kFrameHeight));
}

std::u32string Chars(const std::string& utf8) {
  const QString s = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  std::u32string out;
  for (char32_t c : s.toUcs4()) out.push_back(c);
  return out;
}

int EditDistance(const std::u32string& a, const std::u32string& b) {
  std::vector<int> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    int diagonal = row[0];
    row[0] = static_cast<int>(i);
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const int next = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
      diagonal = row[j];
      row[j] = next;
    }
  }
  return row[b.size()];
}

// The resident memory of this process, in KiB.
long ResidentKib() {
  long pages = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

struct Sample {
  std::string look;                // font and theme
  std::vector<std::string> truth;  // question lines, then three options
  Bytes boxCrop, receiverCrop;
};

struct Tally {
  int cards = 0, cardsExact = 0, options = 0, optionsExact = 0;
  long long questionChars = 0, questionErrors = 0;
  std::vector<double> ms;

  void Add(const std::vector<std::string>& truth, const std::vector<std::string>& read, double t) {
    ++cards;
    ms.push_back(t);
    if (read == truth) ++cardsExact;
    const std::size_t questionLines = truth.size() - 3;
    for (std::size_t i = 0; i < 3; ++i) {
      ++options;
      if (read.size() >= 3 - i && read[read.size() - 3 + i] == truth[questionLines + i]) {
        ++optionsExact;
      }
    }
    std::string question, readQuestion;
    for (std::size_t i = 0; i < questionLines; ++i) question += truth[i];
    for (std::size_t i = 0; i + 3 < read.size(); ++i) readQuestion += read[i];
    const std::u32string expected = Chars(question);
    questionChars += static_cast<long long>(expected.size());
    questionErrors += std::min<long long>(EditDistance(expected, Chars(readQuestion)),
                                          static_cast<long long>(expected.size()));
  }

  double Percentile(double p) const {
    if (ms.empty()) return 0;
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(p * sorted.size()))];
  }

  void Print(const char* name) const {
    std::printf(
        "%-34s cards exact %5.1f %%  options exact %5.1f %%  question chars %6.2f %%  "
        "median %4.0f ms  p95 %4.0f ms\n",
        name, 100.0 * cardsExact / std::max(cards, 1), 100.0 * optionsExact / std::max(options, 1),
        100.0 * (1.0 - static_cast<double>(questionErrors) /
                           static_cast<double>(std::max(questionChars, 1LL))),
        Percentile(0.5), Percentile(0.95));
  }
};

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + " | ";
  return out;
}

Tally Measure(qa::TesseractReader& reader, qa::TesseractReader* second,
              const std::vector<Sample>& samples, std::size_t count, bool receiver,
              const LinePreparation& preparation, const QString& dump) {
  Tally tally;
  for (std::size_t i = 0; i < count && i < samples.size(); ++i) {
    const Bytes& crop = receiver ? samples[i].receiverCrop : samples[i].boxCrop;
    const auto start = std::chrono::steady_clock::now();
    const std::vector<std::string> read = qa::ReadTextLines(reader, crop, preparation, second);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    tally.Add(samples[i].truth, read, ms);
    if (!dump.isEmpty() && read != samples[i].truth) {
      const QString base = dump + QStringLiteral("/card%1_%2").arg(i).arg(receiver ? "rx" : "box");
      QImage::fromData(crop.data(), static_cast<int>(crop.size())).save(base + ".png");
      int n = 0;
      for (const qa::LineImage& line : qa::PrepareLineImages(crop, preparation)) {
        pixWrite((base + QStringLiteral("_line%1.png").arg(n++)).toLocal8Bit().constData(),
                 line.image.get(), IFF_PNG);
      }
      std::printf("card %zu (%s) %s\n  want %s\n  read %s\n", i, receiver ? "receiver" : "box",
                  samples[i].look.c_str(), Joined(samples[i].truth).c_str(), Joined(read).c_str());
    }
  }
  return tally;
}

// Milliseconds per card, median, when the rows of each card are read once at
// `preparation`'s height by one engine, or shared out between two engines
// on two threads (each thread owning its engine).
double RowsSharedMedianMs(qa::TesseractReader& first, qa::TesseractReader* second,
                          const std::vector<Sample>& samples, std::size_t count,
                          const LinePreparation& preparation) {
  std::vector<double> ms;
  for (std::size_t i = 0; i < count && i < samples.size(); ++i) {
    const auto start = std::chrono::steady_clock::now();
    const std::vector<qa::LineImage> rows =
        qa::PrepareLineImages(samples[i].receiverCrop, preparation);
    auto readEvery = [&rows](qa::TesseractReader& reader, std::size_t from, std::size_t step) {
      for (std::size_t r = from; r < rows.size(); r += step) (void)reader.Read(rows[r].image.get());
    };
    if (second) {
      std::thread other([&] { readEvery(*second, 1, 2); });
      readEvery(first, 0, 2);
      other.join();
    } else {
      readEvery(first, 0, 1);
    }
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
  }
  std::sort(ms.begin(), ms.end());
  return ms.empty() ? 0 : ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  int cards = 200, receiverWidth = 540, steps = 0, engines = 1;
  bool receiverOnly = false, single = false;
  LinePreparation best;
  std::string languages(qa::TesseractReader::kLanguages);
  unsigned seed = 13;
  QString dump;
  for (int i = 1; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    if (!std::strcmp(argv[i], "--receiver-only")) {
      receiverOnly = true;
    } else if (!std::strcmp(argv[i], "--single")) {
      single = true;
    } else if (hasValue && !std::strcmp(argv[i], "--cards")) {
      cards = std::max(1, std::atoi(argv[++i]));
    } else if (hasValue && !std::strcmp(argv[i], "--seed")) {
      seed = static_cast<unsigned>(std::atol(argv[++i]));
    } else if (hasValue && !std::strcmp(argv[i], "--receiver-width")) {
      receiverWidth = std::atoi(argv[++i]);
    } else if (hasValue && !std::strcmp(argv[i], "--steps")) {
      steps = std::atoi(argv[++i]);
    } else if (hasValue && !std::strcmp(argv[i], "--dump")) {
      dump = QString::fromLocal8Bit(argv[++i]);
    } else if (hasValue && !std::strcmp(argv[i], "--engines")) {
      engines = std::atoi(argv[++i]);
    } else if (hasValue && !std::strcmp(argv[i], "--padding")) {
      best.padding = std::atof(argv[++i]);
    } else if (hasValue && !std::strcmp(argv[i], "--heights")) {
      // The first height, then those each row is read again at.
      const QStringList heights = QString::fromLocal8Bit(argv[++i]).split(',');
      best.textHeight = heights.front().toInt();
      best.retryHeights.clear();
      for (qsizetype h = 1; h < heights.size(); ++h)
        best.retryHeights.push_back(heights[h].toInt());
    } else if (hasValue && !std::strcmp(argv[i], "--languages")) {
      languages = argv[++i];
    } else {
      std::fprintf(stderr, "ocr_accuracy: unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  if (!dump.isEmpty()) QDir().mkpath(dump);

  qa::TesseractReader reader;
  std::string error;
  const long residentBefore = ResidentKib();
  const auto loadStart = std::chrono::steady_clock::now();
  const std::string dataFolder = qa::TesseractReader::DefaultDataFolder();
  if (!reader.Start(dataFolder, error, languages)) {
    std::fprintf(stderr, "ocr_accuracy: %s (install %s)\n", error.c_str(),
                 std::string(qa::kChineseDataPackage).c_str());
    return 1;
  }
  const double loadMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - loadStart)
          .count();
  const long engineKib = ResidentKib() - residentBefore;
  qa::TesseractReader secondReader;
  const std::string secondFolder =
      single ? std::string() : qa::TesseractReader::SecondDataFolder(dataFolder);
  const long secondBefore = ResidentKib();
  qa::TesseractReader* second =
      !secondFolder.empty() && secondReader.Start(secondFolder, error, languages) ? &secondReader
                                                                                  : nullptr;
  const long secondKib = ResidentKib() - secondBefore;

  qa::test::PhoneCardMaker maker(seed);
  std::vector<Sample> samples;
  for (int i = 0; i < cards; ++i) {
    const qa::test::PhoneCard card = maker.Next();
    Sample sample;
    sample.look = card.font.toStdString() + (card.dark ? ", dark" : ", light") + ", buttons " +
                  std::to_string(static_cast<int>(card.buttons));
    for (const QString& line : qa::test::PhoneCardLines(card)) {
      sample.truth.push_back(line.toStdString());
    }
    const QImage receiver =
        qa::test::ShownByReceiver(qa::test::RenderPhoneCard(card), receiverWidth);
    sample.boxCrop = BoxCrop(receiver);
    sample.receiverCrop = qa::CropAtPictureResolution(ToBitmap(receiver), kBox, kFrameLeft,
                                                      kFrameTop, kFrameWidth, kFrameHeight)
                              .value_or(Bytes());
    samples.push_back(std::move(sample));
  }
  std::printf(
      "%d cards (seed %u), phone 1080 x 1920 shown %d px wide by the receiver; "
      "engine (%s from %s) loaded in %.0f ms, %ld MiB resident\n",
      cards, seed, receiverWidth, languages.c_str(), dataFolder.c_str(), loadMs, engineKib / 1024);
  if (second) {
    std::printf("second engine (%s from %s), %ld MiB resident\n", languages.c_str(),
                secondFolder.c_str(), secondKib / 1024);
  }
  // Warm the engines before anything is timed.
  (void)qa::ReadTextLines(reader, samples.front().receiverCrop, best, second);

  if (!receiverOnly) {
    Measure(reader, second, samples, samples.size(), false, best, dump)
        .Print("box crop (224 x 166)");
  }
  Measure(reader, second, samples, samples.size(), true, best, dump)
      .Print("crop at the receiver's resolution");

  if (engines > 1) {
    // One engine for the searches, used from one thread, or one more on a
    // second thread sharing out each card's rows.
    qa::TesseractReader parallel;
    const long before = ResidentKib();
    if (!parallel.Start(dataFolder, error, languages)) return 1;
    const long parallelKib = ResidentKib() - before;
    LinePreparation once = best;
    once.retryHeights.clear();
    const std::size_t count = std::min<std::size_t>(samples.size(), 60);
    (void)RowsSharedMedianMs(parallel, nullptr, samples, 1, once);
    std::printf(
        "\nEach row read once, first %zu cards: one engine %.0f ms per card (median); "
        "two engines on two threads %.0f ms; the second engine costs %ld MiB\n",
        count, RowsSharedMedianMs(reader, nullptr, samples, count, once),
        RowsSharedMedianMs(reader, &parallel, samples, count, once), parallelKib / 1024);
  }

  if (steps > 0) {
    std::printf("\nWhat each step buys, on the first %d cards:\n", steps);
    struct Variant {
      const char* name;
      LinePreparation preparation;
    };
    std::vector<Variant> variants;
    variants.push_back({"all steps", best});
    LinePreparation v = best;
    v.retryHeights.clear();
    variants.push_back({"one reading per row (40 px)", v});
    for (int height : {30, 50}) {
      v = best;
      v.textHeight = height;
      v.retryHeights.clear();
      variants.push_back(
          {height == 30 ? "one reading per row (30 px)" : "one reading per row (50 px)", v});
    }
    v = best;
    v.perLine = false;
    variants.push_back({"whole card, block mode", v});
    v = best;
    v.normaliseColour = false;
    variants.push_back({"luminance instead of colour distance", v});
    v = best;
    v.scale = false;
    v.retryHeights.clear();
    variants.push_back({"no scaling", v});
    v = best;
    v.padding = 0;
    variants.push_back({"no padding", v});
    v = best;
    v.binarisation = qa::Binarisation::kOtsu;
    variants.push_back({"binarised, Otsu", v});
    v = best;
    v.binarisation = qa::Binarisation::kSauvola;
    variants.push_back({"binarised, Sauvola", v});
    for (const Variant& variant : variants) {
      for (bool receiver : {false, true}) {
        const std::string name = std::string(variant.name) + (receiver ? " (receiver)" : " (box)");
        Measure(reader, second, samples, static_cast<std::size_t>(steps), receiver,
                variant.preparation, {})
            .Print(name.c_str());
      }
    }
  }
  return 0;
}
